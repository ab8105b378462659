#pragma once

#include <QWidget>

class QLabel;

// A plain window, staying on top, showing one captured frame at its own size.
class FrameWindow : public QWidget {
    Q_OBJECT
public:
    FrameWindow();
    // Frees the picture control shown so far and shows the picture in a new one.
    void showPicture(const QImage &picture);
    QLabel *picture() const { return picture_; }

private:
    QLabel *picture_ = nullptr;
};
