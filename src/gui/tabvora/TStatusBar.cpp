/*
 * Shows a row of labelled panels in a frame, each panel a QLabel reached by its index in the order
 * it was added. Panels are inserted before a trailing stretch, so they line up from the left.
 * widthFor measures a text the way the label sizes itself, so a caller can hand its result to
 * setPanelWidth.
 */
#include "TStatusBar.h"

#include "Accessibility.h"

#include <QHBoxLayout>
#include <QLabel>

TStatusBar::TStatusBar(QWidget *parent) : QFrame(parent) {
    // A function-local static is initialised once, so only the first status bar made registers the
    // accessible role.
    static const bool registered = (registerAccessibleRole("TStatusBar", QAccessible::StatusBar), true);
    Q_UNUSED(registered);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->setSpacing(0);
    // The stretch stays the last item in the row, and addPanel inserts before it.
    layout->addStretch(1);
}

void TStatusBar::addPanel(Bevel bevel, const QString &text) {
    auto *label = new QLabel(text, this);
    // The count is read before the append, so the first panel is "Panel0" and the next "Panel1".
    label->setObjectName(QStringLiteral("Panel%1").arg(panels_.size()));
    label->setFrameStyle(QFrame::Panel | (bevel == Bevel::Lowered ? QFrame::Sunken : QFrame::Raised));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->insertWidget(row->count() - 1, label);
    panels_.append(label);
}

// Any index must lie within 0 to panelCount() - 1.
QString TStatusBar::panelText(int index) const {
    return panels_.at(index)->text();
}

void TStatusBar::setPanelText(int index, const QString &text) {
    panels_.at(index)->setText(text);
}

// setFixedWidth also sets the minimum width, so this reports the last width set, or 0 for a panel
// never given one.
int TStatusBar::panelWidth(int index) const {
    return panels_.at(index)->minimumWidth();
}

void TStatusBar::setPanelWidth(int index, int width) {
    panels_.at(index)->setFixedWidth(std::max(0, width));
}

int TStatusBar::widthFor(int index, const QString &text) const {
    // As the label measures its own size: a framed label without an indent of its own keeps an "x"
    // free beside its text.
    const QLabel *label = panels_.at(index);
    const QFontMetrics metrics = label->fontMetrics();
    int indent = label->indent();
    if (indent < 0)
        indent =
            label->frameWidth() > 0 ? metrics.horizontalAdvance(QLatin1Char('x')) - 2 * label->margin() : 0;
    // A 2000 by 2000 box with a single line keeps the text from wrapping.
    const int textWidth =
        metrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::TextSingleLine, text).width();
    // Sides are the frame and the contents margins, taken from the label's present geometry.
    const int sides = label->width() - label->contentsRect().width();
    return textWidth + sides + 2 * label->margin() + std::max(0, indent);
}
