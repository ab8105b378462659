#include "ClockText.h"

#include <QRegularExpression>

QString clockText(const QDateTime &moment, const QLocale &locale) {
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Qt's long format ends with the zone ("t"), which a clock does not show.
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?t+\\)?\\s*"));
    timeFormat.remove(zone);
    return locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(moment.time(), timeFormat.trimmed());
}

QStringList longestClockTexts(const QLocale &locale) {
    QStringList texts;
    // Every month, since a locale may name them; the hours that take two digits either way.
    for (int month = 1; month <= 12; ++month)
        for (int hour : {10, 11, 22, 23})
            texts << clockText(QDateTime(QDate(2000, month, 28), QTime(hour, 58, 58)), locale);
    return texts;
}
