#include "ScaledLabel.h"

#include "Accessibility.h"
#include "ObjectNames.h"

#include <QLabel>

QLabel *scaledLabel(QWidget *parent, const char *name, double pointScale, bool bold) {
    auto *label = named(new QLabel(parent), name);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * pointScale);
    font.setBold(bold);
    label->setFont(font);
    // A reading changes as the tool is used; the bus must carry what is shown, not only its name.
    exposeReading(label);
    return label;
}
