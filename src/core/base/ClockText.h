#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The clock of the status bar: the locale's short date and its long time without a time zone.
QString clockText(const QDateTime &moment, const QLocale &locale = QLocale::system());
