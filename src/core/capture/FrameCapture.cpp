/*
 * Turns a captured frame into a file: it picks the format's extension, builds the path from the
 * typed name or from the recordings' numbering in a folder, scales the frame by a zoom percentage
 * and writes it as BMP or JPEG through a save file. The functions keep no state of their own;
 * FrameFileWriter calls them in the order zoom, name, write.
 */
#include "FrameCapture.h"

#include "CaptureFileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

QString frameCaptureExtension(TFrameCaptureDest dest) {
    switch (dest) {
    case fc_BmpFile:
        return QStringLiteral("bmp");
    case fc_JpegFile:
        return QStringLiteral("jpg");
    case fc_TBitmap:
        break;
    }
    return {};
}

QString frameCaptureFileName(const QString &typed, TFrameCaptureDest dest, const QString &folder,
                             TAutoFileName numbering, const QDateTime &now) {
    const QString extension = frameCaptureExtension(dest);
    const QString prefix = QStringLiteral("vg");
    // A name of blanks counts as none. The engine-made name is joined to the folder; the
    // sequential form is also given the folder to number against.
    if (typed.trimmed().isEmpty())
        return QDir(folder).filePath(numbering == fn_DateTime
                                         ? dateTimeCaptureName(prefix, now, extension)
                                         : sequentialCaptureName(folder, prefix, extension));
    // Backslashes become slashes before the path is made absolute, so "shots\a.jpg" typed on any
    // platform lands in the subfolder shots of the current directory.
    QString name = QDir::current().absoluteFilePath(
        QDir::fromNativeSeparators(QString(typed).replace(QLatin1Char('\\'), QLatin1Char('/'))));
    const QFileInfo file(name);
    const QString suffix = file.suffix();
    // Examples for JPEG: "a.JPG" is returned as typed, "a.png" loses ".png" and becomes "a.jpg",
    // and "a." loses its dot before ".jpg" is added.
    if (suffix.compare(extension, Qt::CaseInsensitive) == 0 && !suffix.isEmpty())
        return name;
    if (!suffix.isEmpty())
        name.chop(suffix.size() + 1);
    else if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name + QLatin1Char('.') + extension;
}

QImage zoomedFrame(const QImage &frame, int percent) {
    if (percent == 100 || frame.isNull())
        return frame;
    const auto scaled = [percent](int length) {
        // Negative percents count as 0 and each side keeps at least one pixel: 150 % of 641 is
        // 961.5, which rounds away from zero to 962.
        return std::max(1, int(std::lround(length * std::max(0, percent) / 100.0)));
    };
    return frame.scaled(scaled(frame.width()), scaled(frame.height()), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

bool writeFramePicture(const QImage &picture, const QString &path, TFrameCaptureDest dest, int jpegQuality,
                       bool progressive) {
    // Written to the side and renamed into place: a full disk or a kill leaves no half picture.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, dest == fc_JpegFile ? QByteArrayLiteral("jpeg") : QByteArrayLiteral("bmp"));
    if (dest == fc_JpegFile) {
        writer.setQuality(std::clamp(jpegQuality, 0, 100));
        writer.setOptimizedWrite(true);
        writer.setProgressiveScanWrite(progressive);
    }
    // The JPEG writer reports success even when the disk refused its bytes, and the save file's
    // commit does not look at the error either: the file's own error state is the judge.
    if (!writer.write(picture) || !file.flush() || file.error() != QFileDevice::NoError) {
        // cancelWriting discards the side file, so the target keeps whatever it held before.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
