#pragma once

#include <QString>

// Makes a whole AVI file of one a recorder left unfinished (killed, or its disk full before the
// end): the chunks already on disk are kept up to the last whole one, the headers get their counts
// and sizes, and an index is appended. A file that is already whole only loses what lies past its
// end (the unused part of a preallocated file). Works in place, without a copy.
struct AviRepairResult {
    bool ok = false;
    bool rebuilt = false;         // false: the file was already whole
    qint64 videoFrames = 0;       // of the first video stream
    bool nothingRecorded = false; // the headers are whole but no frame follows them
    QString error;                // why it could not be made whole
};
AviRepairResult repairUnfinishedAvi(const QString &path);
