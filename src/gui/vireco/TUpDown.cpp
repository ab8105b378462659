/*
 * Makes a focusable widget of two stacked, auto-repeating arrow buttons. Each arrow click, or an
 * Up or Down key press, moves the position by the increment, clamps it to the bounds and then
 * emits clicked. setRange clamps the current position again, so the position stays within the
 * bounds.
 */
#include "TUpDown.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TUpDown::TUpDown(QWidget *parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    // The widget itself takes focus while the arrows never do, so arrow keys always reach this
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton *arrow : {up_, down_}) {
        arrow->setAutoRepeat(true);
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    up_->setAccessibleName(QStringLiteral("up"));
    down_->setAccessibleName(QStringLiteral("down"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(up_);
    column->addWidget(down_);
    connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

void TUpDown::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    // Clamps the existing position to the new bounds: position 80 under a new range of 0 to 50
    // becomes 50.
    setPosition(position_);
}

void TUpDown::setPosition(int position) {
    position_ = std::clamp(position, minimum_, maximum_);
}

void TUpDown::step(int direction) {
    // With increment 5 and maximum 100, position 98 steps to 103 and is clamped to 100. A further
    // up-step stays at 100 but still emits clicked.
    setPosition(position_ + direction * increment_);
    emit clicked();
}

void TUpDown::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Up)
        step(+1);
    else if (event->key() == Qt::Key_Down)
        step(-1);
    else
        QWidget::keyPressEvent(event);
}
