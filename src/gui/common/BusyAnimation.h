#pragma once

#include <QTimer>
#include <QWidget>

// A small busy picture sequence in place of the system's file-copy and file-delete animations:
// pages flying from one folder to another, or into a bin.
class BusyAnimation : public QWidget {
    Q_OBJECT
public:
    enum class Kind { CopyFiles, DeleteFile };
    static constexpr int frameCount = 24;

    explicit BusyAnimation(QWidget *parent = nullptr);

    void setKind(Kind kind);
    Kind kind() const { return kind_; }
    void setActive(bool active);
    bool active() const { return timer_.isActive(); }
    int frame() const { return frame_; }

    // Shows the next frame; the timer calls it.
    void advance();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind kind_ = Kind::DeleteFile;
    int frame_ = 0;
    QTimer timer_;
};
