/*
 * Installs one accessibility factory that builds interfaces for two cases. ReadingLabels get a
 * StaticText interface that joins what the reading is with the text shown. Classes registered by
 * name get a plain QAccessibleWidget with the registered role. A ReadingLabel is recognised by a
 * dynamic property set in its constructor, and its setText announces each new text as a name and
 * value change.
 */
#include "Accessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QWidget>

namespace {

// Marks a ReadingLabel, whose class name is QLabel's.
const char readingProperty[] = "readingLabel";

class ReadingAccessible : public QAccessibleWidget {
public:
    explicit ReadingAccessible(ReadingLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        const auto *label = static_cast<const ReadingLabel *>(object());
        // Rich text is reduced to plain text, so a screen reader is not given markup.
        const QString shown = Qt::mightBeRichText(label->text())
                                  ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                  : label->text();
        const QString what = label->what();
        switch (kind) {
        case QAccessible::Name:
            if (what.isEmpty())
                return shown;
            // E.g. what "音名" and shown "E4" give "音名：E4"; with nothing shown, just "音名".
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
    // Asked for every object, some half made or half gone: only the class name and the meta-object
    // are safe to look at before the object is known to be a reading.
    if (object && className == QLatin1String("QLabel") && object->property(readingProperty).toBool())
        return new ReadingAccessible(static_cast<ReadingLabel *>(object));
    const auto found = roles().constFind(className);
    // Returning null for unregistered classes and non-widgets leaves the object to Qt's other
    // factories.
    if (found == roles().constEnd() || !object || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), *found);
}

void installFactoryOnce() {
    // A function-local static, so the factory is installed once, on the first call, even from
    // several threads.
    static const bool installed = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(installed);
}

} // namespace

void registerAccessibleRole(const char *className, QAccessible::Role role) {
    installFactoryOnce();
    // A second registration of the same class name replaces its role.
    roles().insert(QLatin1String(className), role);
}

ReadingLabel::ReadingLabel(const QString &what, QWidget *parent) : QLabel(parent), what_(what) {
    installFactoryOnce();
    setProperty(readingProperty, true);
}

void ReadingLabel::setText(const QString &text) {
    // An unchanged text announces nothing.
    if (text == QLabel::text())
        return;
    QLabel::setText(text);
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleValueChangeEvent changed(this, text);
    QAccessible::updateAccessibility(&changed);
}
