#include "Accessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QWidget>

namespace {

const char readingProperty[] = "accessibleReading";

class ReadingAccessible : public QAccessibleWidget {
public:
    explicit ReadingAccessible(QLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        const auto *label = static_cast<const QLabel *>(object());
        const QString shown = Qt::mightBeRichText(label->text())
                                  ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                  : label->text();
        const QString what = label->accessibleName();
        switch (kind) {
        case QAccessible::Name:
            if (what.isEmpty())
                return shown;
            return shown.isEmpty() ? what : what + QStringLiteral("：") + shown;
        case QAccessible::Value:
            return shown;
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

QHash<QString, QAccessible::Role> &roles() {
    static QHash<QString, QAccessible::Role> registered;
    return registered;
}

QAccessibleInterface *accessibleFor(const QString &className, QObject *object) {
    if (auto *label = qobject_cast<QLabel *>(object); label && label->property(readingProperty).toBool())
        return new ReadingAccessible(label);
    const auto found = roles().constFind(className);
    if (found == roles().constEnd() || !object || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), *found);
}

void installFactoryOnce() {
    static const bool installed = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(installed);
}

} // namespace

void registerAccessibleRole(const char *className, QAccessible::Role role) {
    installFactoryOnce();
    roles().insert(QLatin1String(className), role);
}

void exposeReading(QLabel *label) {
    installFactoryOnce();
    label->setProperty(readingProperty, true);
}
