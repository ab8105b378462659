#pragma once

#include <QDateTime>
#include <QString>

// File names of new recordings: the prefix, then at least six digits, one more than the highest
// such name already in the folder (fn_Sequential), or the moment as "yymmdd_hhmmss_zzz" (fn_DateTime).
QString sequentialCaptureName(const QString &folder, const QString &prefix, const QString &extension);
QString dateTimeCaptureName(const QString &prefix, const QDateTime &moment, const QString &extension);

// The status line of a running recording: "frame: " + n + "dropped:" + d + "time:" + hh:mm:ss cc.
QString frameStatusLine(qint64 frameNumber, qint64 droppedFrames, qint64 elapsedHundredths);
// The time-code line: 21 spaces, then the DV time code, or dashes when it has none (seconds -1).
QString timeCodeLine(int hours, int minutes, int seconds, int frames);
