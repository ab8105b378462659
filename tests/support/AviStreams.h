#pragma once

#include <QString>

#include <optional>

// The durations of a written AVI file's streams as GStreamer's own demuxer reads them: an
// independent reader for tests of what the recorder writes. Empty when the file will not demux.
struct AviStreamDurations {
    double videoSeconds = 0; // 0 when the file holds no such stream
    double audioSeconds = 0;
    qint64 videoFrames = 0;
};
std::optional<AviStreamDurations> readAviStreamDurations(const QString &path);
