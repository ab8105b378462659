/*
 * Keeps a title set at run time; while none, or an empty one, is set, the application's name
 * stands in.
 */
#include "ApplicationTitle.h"

#include <QCoreApplication>

namespace {
QString &storedTitle() {
    static QString title;
    return title;
}
} // namespace

QString applicationTitle() {
    const QString &title = storedTitle();
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

void setApplicationTitle(const QString &title) {
    storedTitle() = title;
}
