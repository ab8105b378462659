#pragma once

#include <QWidget>

class QToolButton;

// A pair of small arrow buttons beside a read-only edit, stepping a whole-number position between
// its bounds; clicked() tells of each step, even one held at a bound.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget *parent = nullptr);

    void setRange(int minimum, int maximum);
    void setIncrement(int step) { increment_ = step; }
    int position() const { return position_; }
    // Sets the position without telling; held within the bounds.
    void setPosition(int position);
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }

    QToolButton *upButton() const { return up_; }
    QToolButton *downButton() const { return down_; }

signals:
    void clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void step(int direction);

    QToolButton *up_;
    QToolButton *down_;
    int minimum_ = 0, maximum_ = 100, increment_ = 1, position_ = 0;
};
