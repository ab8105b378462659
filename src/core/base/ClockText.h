#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

// The clock of the status bar: the locale's short date and its long time without a time zone. The
// default locale is the system's unless the program chose another.
QString clockText(const QDateTime &moment, const QLocale &locale = QLocale());

// The clock's text at moments whose dates and times are written with the most characters (two-digit
// months, days and hours, morning and afternoon), so that a panel can be made wide enough for every
// text the clock will show.
QStringList longestClockTexts(const QLocale &locale = QLocale());
