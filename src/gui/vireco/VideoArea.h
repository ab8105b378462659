#pragma once

#include <QImage>
#include <QWidget>

// The area the engine draws its video into: the latest frame, scaled to fit with its proportions,
// then zoomed (100: fitted; above, the centre is enlarged and the rest cut off).
class VideoArea : public QWidget {
    Q_OBJECT
public:
    explicit VideoArea(QWidget *parent = nullptr);
    void showFrame(const QImage &frame);
    const QImage &frame() const { return frame_; }

    void setZoom(int percent);
    int zoom() const { return zoom_; }
    // Quicker, coarser scaling, to spare the processor.
    void setFastScaling(bool fast);
    // Where the frame is drawn, in the area's coordinates (may reach beyond it when zoomed in).
    QRect pictureRect() const;

signals:
    // The mouse over the area, in the area's coordinates, for the engine to report.
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);
    void mouseMoved(Qt::KeyboardModifiers modifiers, QPoint position);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage frame_;
    int zoom_ = 100;
    bool fastScaling_ = false;
};
