/*
 * Builds the names and status texts of a recording. A sequential name comes from scanning the
 * folder for the highest number already used, and a date-time name from a timestamp. The two
 * status lines zero-pad each time field to two digits.
 */
#include "CaptureFileNames.h"

#include "RecordingFile.h"

#include <QDir>
#include <QRegularExpression>

QString sequentialCaptureName(const QString &folder, const QString &prefix, const QString &extension) {
    // A recording still being written, or left unfinished, holds its number too.
    const QRegularExpression pattern(QStringLiteral("^%1(\\d{6,})\\.%2(%3)?$")
                                         .arg(QRegularExpression::escape(prefix),
                                              QRegularExpression::escape(extension),
                                              QRegularExpression::escape(RecordingFile::kUnfinishedSuffix)),
                                     QRegularExpression::CaseInsensitiveOption);
    // Starting at 0 means an empty or unreadable folder yields number 1, as in "cap000001.avi".
    qint64 highest = 0;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch())
            highest = std::max(highest, match.captured(1).toLongLong());
    }
    // A width of 6 is a minimum: "cap000012.avi" and "cap000007.avi.<suffix>" give
    // "cap000013.avi", while 999999 gives "cap1000000.avi".
    return prefix + QStringLiteral("%1").arg(highest + 1, 6, 10, QLatin1Char('0')) + QLatin1Char('.') +
           extension;
}

QString dateTimeCaptureName(const QString &prefix, const QDateTime &moment, const QString &extension) {
    return prefix + moment.toString(QStringLiteral("yyMMdd_HHmmss_zzz")) + QLatin1Char('.') + extension;
}

QString frameStatusLine(qint64 frameNumber, qint64 droppedFrames, qint64 elapsedHundredths) {
    // For 367512 hundredths: 12 hundredths and 3675 seconds, shown as 01:01:15 12. Hours are not
    // wrapped, so they may pass two digits.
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
    // A seconds value of -1 means no time code, and the other three arguments are ignored.
    if (seconds == -1)
        return indent + QStringLiteral("- - : - - : - -   - -");
    return indent + QStringLiteral("%1:%2:%3 %4")
                        .arg(hours, 2, 10, QLatin1Char('0'))
                        .arg(minutes, 2, 10, QLatin1Char('0'))
                        .arg(seconds, 2, 10, QLatin1Char('0'))
                        .arg(frames, 2, 10, QLatin1Char('0'));
}
