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
