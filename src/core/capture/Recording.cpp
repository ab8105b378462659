/*
 * Builds capture file names and status text, and reads the main AVI header. Sequential names scan
 * a folder for the highest number already used with the same prefix and extension. Date names come
 * from a timestamp alone. readAviSummary reads only the first 64 KiB and returns an invalid
 * summary on any shortfall.
 */
#include "Recording.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

// Numbers need six or more digits and the match ignores case, so "CAP000003.AVI" counts for prefix
// "cap". Escaping keeps dots in the prefix or extension literal. Example: cap000007.avi and
// cap1234567.avi give cap1234568.avi, and an empty or missing folder gives cap000001.avi.
QString sequentialCaptureName(const QString &folder, const QString &prefix, const QString &extension) {
    const QRegularExpression pattern(
        QStringLiteral("^%1(\\d{6,})\\.%2$")
            .arg(QRegularExpression::escape(prefix), QRegularExpression::escape(extension)),
        QRegularExpression::CaseInsensitiveOption);
    qint64 highest = 0;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch())
            highest = std::max(highest, match.captured(1).toLongLong());
    }
    return prefix + QStringLiteral("%1").arg(highest + 1, 6, 10, QLatin1Char('0')) + QLatin1Char('.') +
           extension;
}

QString dateTimeCaptureName(const QDateTime &moment, const QString &extension) {
    // The name is a two-digit year, then month, day, hours, minutes, seconds and milliseconds, so
    // names from one century sort in time order.
    return moment.toString(QStringLiteral("yyMMdd_HHmmss_zzz")) + QLatin1Char('.') + extension;
}

// Example: 366123 hundredths gives 23 hundredths and 3661 seconds, shown as 01:01:01 23. Hours are
// not wrapped, so past 99 they take more digits.
QString frameStatusLine(qint64 frameNumber, qint64 droppedFrames, qint64 elapsedHundredths) {
    const qint64 hundredths = elapsedHundredths % 100;
    const qint64 totalSeconds = elapsedHundredths / 100;
    return QStringLiteral("frame: %1dropped:%2time:%3:%4:%5 %6")
        .arg(frameNumber)
        .arg(droppedFrames)
        .arg(totalSeconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(totalSeconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(totalSeconds % 60, 2, 10, QLatin1Char('0'))
        .arg(hundredths, 2, 10, QLatin1Char('0'));
}

QString timeCodeLine(int hours, int minutes, int seconds, int frames) {
    const QString indent(21, QLatin1Char(' '));
    // Seconds of -1 mark an unknown time code, which gets a dashed placeholder instead of digits.
    if (seconds == -1)
        return indent + QStringLiteral("- - : - - : - -   - -");
    return indent + QStringLiteral("%1:%2:%3 %4")
                        .arg(hours, 2, 10, QLatin1Char('0'))
                        .arg(minutes, 2, 10, QLatin1Char('0'))
                        .arg(seconds, 2, 10, QLatin1Char('0'))
                        .arg(frames, 2, 10, QLatin1Char('0'));
}

namespace {
// Reads 32 bits little-endian, so bytes 01 00 00 00 give 1. Callers check first that at+4 lies
// within bytes.
quint32 word(const QByteArray &bytes, qsizetype at) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<quint8>(bytes.at(at + i));
    return value;
}
} // namespace

AviSummary readAviSummary(const QString &path) {
    QFile file(path);
    AviSummary summary;
    if (!file.open(QIODevice::ReadOnly))
        return summary;
    const QByteArray head = file.read(64 * 1024);
    if (head.size() < 88 || !head.startsWith("RIFF") || head.mid(8, 4) != "AVI ")
        return summary;
    const qsizetype avih = head.indexOf("avih");
    if (avih < 0 || avih + 8 + 40 > head.size())
        return summary;
    const qsizetype data = avih + 8;
    summary.microsecondsPerFrame = word(head, data);
    summary.totalFrames = word(head, data + 16);
    summary.streams = static_cast<int>(word(head, data + 24));
    // OpenDML files count all their frames in the extended header.
    const qsizetype dmlh = head.indexOf("dmlh");
    if (dmlh >= 0 && dmlh + 12 <= head.size()) {
        summary.openDml = true;
        summary.totalFrames = std::max<qint64>(summary.totalFrames, word(head, dmlh + 8));
    }
    summary.valid = true;
    return summary;
}
