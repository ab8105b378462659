#pragma once

// What every skin must keep, checked on a window laid out under it: each caption whole, text that
// can be read (a contrast ratio of at least 4.5:1, as the web's accessibility guidelines count it)
// and disabled controls that look disabled.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>

namespace skinchecks {

// A list for a failure message, one entry a line.
inline std::string listed(const QStringList &entries) {
    return entries.join(QLatin1Char('\n')).toStdString();
}

inline double luminance(const QColor &colour) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

inline double contrast(const QColor &a, const QColor &b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The skin files shipped in data/Skin.
inline QStringList skinFiles() {
    QStringList files;
    for (const QString &name :
         QDir(QStringLiteral(SKIN_FOLDER)).entryList({QStringLiteral("*.skn")}, QDir::Files))
        files << QStringLiteral(SKIN_FOLDER "/") + name;
    return files;
}

inline QString readSkin(const QString &file) {
    QFile skin(file);
    return skin.open(QIODevice::ReadOnly) ? QString::fromUtf8(skin.readAll()) : QString();
}

// One rule of a style sheet: its selectors and its properties.
struct Rule {
    QString selector;
    QHash<QString, QString> properties;
};

inline QList<Rule> rulesOf(QString sheet) {
    sheet.remove(
        QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    QList<Rule> rules;
    for (const QRegularExpressionMatch &match :
         QRegularExpression(QStringLiteral("([^{}]+)\\{([^}]*)\\}")).globalMatch(sheet)) {
        Rule rule{match.captured(1).trimmed(), {}};
        for (const QString &declaration : match.captured(2).split(QLatin1Char(';'))) {
            const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
            if (colon > 0)
                rule.properties.insert(declaration.left(colon).trimmed(),
                                       declaration.mid(colon + 1).trimmed());
        }
        rules << rule;
    }
    return rules;
}

// The colours a background value paints with: one colour, or every stop of a gradient.
inline QList<QColor> coloursIn(const QString &value) {
    QList<QColor> colours;
    for (const QRegularExpressionMatch &match :
         QRegularExpression(QStringLiteral("#[0-9a-fA-F]{6}")).globalMatch(value))
        colours << QColor(match.captured(0));
    return colours;
}

// Every pair of text and background colour a skin sets, each rule's text against its own
// background, or the window's where it paints none: "selector: ratio" for those under 4.5.
// Disabled states are left to disabledLooksDiffer; a progress bar's chunk and an indicator carry
// no text.
inline QStringList unreadablePairs(const QString &sheet) {
    const QList<Rule> rules = rulesOf(sheet);
    QString baseText, baseBackground;
    for (const Rule &rule : rules)
        if (rule.selector == QLatin1String("QWidget")) {
            baseText = rule.properties.value(QStringLiteral("color"));
            baseBackground = rule.properties.value(QStringLiteral("background-color"));
        }
    QStringList failures;
    for (const Rule &rule : rules) {
        if (rule.selector.contains(QLatin1String(":disabled")) ||
            rule.selector.contains(QLatin1String("::chunk")) ||
            rule.selector.contains(QLatin1String("::indicator")))
            continue;
        const QString text = rule.properties.value(QStringLiteral("color"), baseText);
        QString background = rule.properties.value(QStringLiteral("background-color"));
        if (background.isEmpty() || background == QLatin1String("transparent"))
            background = baseBackground;
        if (!rule.properties.contains(QStringLiteral("color")) &&
            !rule.properties.contains(QStringLiteral("background-color")))
            continue;
        for (const QColor &back : coloursIn(background))
            for (const QColor &fore : coloursIn(text))
                if (contrast(fore, back) < 4.5)
                    failures << QStringLiteral("%1: %2 on %3 is %4:1")
                                    .arg(rule.selector, fore.name(), back.name())
                                    .arg(contrast(fore, back), 0, 'f', 2);
    }
    return failures;
}

// Whether the skin gives disabled buttons a text colour of their own, set apart from the enabled
// one.
inline bool disabledLooksDiffer(const QString &sheet) {
    const QList<Rule> rules = rulesOf(sheet);
    QString enabled, disabled;
    for (const Rule &rule : rules) {
        if (rule.selector == QLatin1String("QWidget") && enabled.isEmpty())
            enabled = rule.properties.value(QStringLiteral("color"));
        if (rule.selector.startsWith(QLatin1String("QPushButton, QToolButton")) &&
            rule.properties.contains(QStringLiteral("color")))
            enabled = rule.properties.value(QStringLiteral("color"));
        if (rule.selector.contains(QLatin1String("QPushButton:disabled")))
            disabled = rule.properties.value(QStringLiteral("color"));
    }
    const QList<QColor> on = coloursIn(enabled), off = coloursIn(disabled);
    return !on.isEmpty() && !off.isEmpty() && contrast(on.first(), off.first()) >= 1.5;
}

// The caption of each shown push button, check box and radio button under window that does not
// fit the room its style leaves it (its border and padding taken off), with its object name; those
// named in exempt are left out.
inline QStringList clippedCaptions(const QWidget *window, const QStringList &exempt = {}) {
    QStringList clipped;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(window) || button->text().isEmpty() || exempt.contains(button->objectName()))
            continue;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QStyle::SubElement contents;
        if (qobject_cast<QPushButton *>(button))
            contents = QStyle::SE_PushButtonContents;
        else if (qobject_cast<QCheckBox *>(button))
            contents = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<QRadioButton *>(button))
            contents = QStyle::SE_RadioButtonContents;
        else
            continue;
        const QRect room = button->style()->subElementRect(contents, &option, button);
        QString caption = button->text();
        caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        int needed = button->fontMetrics().horizontalAdvance(caption.trimmed());
        if (!button->icon().isNull() && qobject_cast<QPushButton *>(button))
            needed += button->iconSize().width() + 4;
        if (needed > room.width())
            clipped << QStringLiteral("%1 \"%2\" needs %3 of %4")
                           .arg(button->objectName(), caption)
                           .arg(needed)
                           .arg(room.width());
    }
    return clipped;
}

} // namespace skinchecks
