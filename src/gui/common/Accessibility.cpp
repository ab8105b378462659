#include "Accessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QWidget>

namespace {

QHash<QString, QAccessible::Role> &roles() {
    static QHash<QString, QAccessible::Role> registered;
    return registered;
}

QAccessibleInterface *accessibleFor(const QString &className, QObject *object) {
    const auto found = roles().constFind(className);
    if (found == roles().constEnd() || !object || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), *found);
}

} // namespace

void registerAccessibleRole(const char *className, QAccessible::Role role) {
    if (roles().isEmpty())
        QAccessible::installFactory(accessibleFor);
    roles().insert(QLatin1String(className), role);
}
