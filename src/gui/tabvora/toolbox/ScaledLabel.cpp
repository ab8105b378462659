/*
 * Makes a centred ReadingLabel with the given text, its font the widget's default scaled by
 * pointScale and bold when asked.
 */
#include "ScaledLabel.h"

#include "Accessibility.h"
#include "ObjectNames.h"

#include <QLabel>

ReadingLabel *scaledLabel(QWidget *parent, const char *name, double pointScale, bool bold,
                          const QString &what) {
    auto *label = named(new ReadingLabel(what, parent), name);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * pointScale);
    font.setBold(bold);
    label->setFont(font);
    return label;
}
