#pragma once

#include "CaptureTypes.h"

#include <QDateTime>
#include <QImage>
#include <QString>

// "bmp" or "jpg"; empty for fc_TBitmap.
QString frameCaptureExtension(TFrameCaptureDest dest);

// The file a captured frame goes into. A typed name (backslashes read as folder separators) is
// taken relative to the current directory, its extension set to the format's: appended when it
// has none, replaced when it has another (compared without regard to case). Without a typed name
// the file goes into the folder, named "vg" with the recordings' numbering (sequential, or the
// moment with fn_DateTime).
QString frameCaptureFileName(const QString &typed, TFrameCaptureDest dest, const QString &folder,
                             TAutoFileName numbering, const QDateTime &now);

// The frame scaled by percent, each side rounded and at least one pixel; the frame itself at 100.
QImage zoomedFrame(const QImage &frame, int percent);

// Writes the picture as BMP or JPEG (baseline, optimised, at that quality); false when the file
// cannot be written.
bool writeFramePicture(const QImage &picture, const QString &path, TFrameCaptureDest dest, int jpegQuality,
                       bool progressive);
