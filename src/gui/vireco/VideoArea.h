#pragma once

#include <QImage>
#include <QWidget>

// The area the engine draws its video into: the latest frame, scaled to fit with its proportions.
class VideoArea : public QWidget {
    Q_OBJECT
public:
    explicit VideoArea(QWidget *parent = nullptr);
    void showFrame(const QImage &frame);
    const QImage &frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage frame_;
};
