#include "TStatusBar.h"

#include "Accessibility.h"

#include <QHBoxLayout>
#include <QLabel>

TStatusBar::TStatusBar(QWidget *parent) : QFrame(parent) {
    static const bool registered = (registerAccessibleRole("TStatusBar", QAccessible::StatusBar), true);
    Q_UNUSED(registered);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->setSpacing(0);
    layout->addStretch(1);
}

void TStatusBar::addPanel(Bevel bevel, const QString &text) {
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("Panel%1").arg(panels_.size()));
    label->setFrameStyle(QFrame::Panel | (bevel == Bevel::Lowered ? QFrame::Sunken : QFrame::Raised));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->insertWidget(row->count() - 1, label);
    panels_.append(label);
}

QString TStatusBar::panelText(int index) const {
    return panels_.at(index)->text();
}

void TStatusBar::setPanelText(int index, const QString &text) {
    panels_.at(index)->setText(text);
}

int TStatusBar::panelWidth(int index) const {
    return panels_.at(index)->minimumWidth();
}

void TStatusBar::setPanelWidth(int index, int width) {
    panels_.at(index)->setFixedWidth(std::max(0, width));
}
