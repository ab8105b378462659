#pragma once

#include <QString>

// What a written AVI file says of itself in its headers: its streams, frames and duration. A
// reader of the tests' own, apart from the code that writes the files.
struct AviSummary {
    bool valid = false;
    int streams = 0;
    qint64 totalFrames = 0;
    qint64 microsecondsPerFrame = 0;
    bool openDml = false;
    qint64 indexEntries = 0; // of the idx1 index closing the first RIFF chunk; 0 without one
};
AviSummary readAviSummary(const QString &path);
