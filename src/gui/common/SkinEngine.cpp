/*
 * Applies skin style sheets to the whole application and fits hand-placed button captions to the
 * style in force. SkinEngine keeps the last sheet it read and that sheet's file. The sheet reaches
 * the application only while the engine is active; turning the engine off installs an empty sheet.
 * Caption fitting measures each button's text against the content rectangle its style gives it.
 */
#include "SkinEngine.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

#include <QApplication>
#include <QFile>
#include <QFileInfo>

bool SkinEngine::loadFromFile(const QString &fileName) {
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // The sheet and the file name are replaced only after a successful read, so a failed load
    // keeps the skin in force.
    styleSheet_ = QString::fromUtf8(file.readAll());
    skinFile_ = fileName;
    apply();
    return true;
}

void SkinEngine::setActive(bool active) {
    if (active_ == active)
        return;
    active_ = active;
    apply();
}

void SkinEngine::apply() const {
    // Without a QApplication there is no style sheet to set, so nothing happens.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setStyleSheet(active_ ? styleSheet_ : QString());
}

int captionShortfall(const QWidget *widget) {
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    if (!button || button->text().isEmpty())
        return 0;
    QStyle::SubElement contents;
    if (qobject_cast<const QPushButton *>(button))
        contents = QStyle::SE_PushButtonContents;
    else if (qobject_cast<const QCheckBox *>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(button))
        contents = QStyle::SE_RadioButtonContents;
    else
        return 0;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QRect room = button->style()->subElementRect(contents, &option, button);
    QString caption = button->text();
    // Mnemonic ampersands are not drawn: "&Open" is measured as "Open", and "A&&B" as "A&B".
    caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    int needed = button->fontMetrics().horizontalAdvance(caption.trimmed());
    // A push button draws its icon beside the caption, which costs the icon's width plus a 4-pixel
    // gap. For example, a caption of 60, an icon of 16 and room of 70 give a shortfall of 10.
    if (!button->icon().isNull() && qobject_cast<const QPushButton *>(button))
        needed += button->iconSize().width() + 4;
    return std::max(0, needed - room.width());
}

void fitCaptions(QWidget *root) {
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        const QWidget *parent = button->parentWidget();
        // A layout sizes its own buttons, so these are left to it.
        if (parent && parent->layout() && parent->layout()->indexOf(button) >= 0)
            continue;
        button->ensurePolished();
        if (captionShortfall(button) > 0 && qobject_cast<QPushButton *>(button) &&
            !button->styleSheet().contains(QLatin1String("padding-left"))) {
            // A button's place is kept where it can be: first the skin's side padding goes.
            button->setStyleSheet(button->styleSheet() +
                                  QStringLiteral(" QPushButton { padding-left: 1px; padding-right: 1px; }"));
            button->ensurePolished();
        }
        if (const int lacking = captionShortfall(button); lacking > 0)
            button->resize(button->width() + lacking, button->height());
    }
}
