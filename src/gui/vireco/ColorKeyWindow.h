#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class VideoArea;

// A small window painted in the engine's colour key, on top of the others: where it lies over the
// video area's picture, the picture shows through it, as an overlay shows video wherever the key
// colour is drawn.
class ColorKeyWindow : public QWidget {
    Q_OBJECT
public:
    explicit ColorKeyWindow(VideoArea *video);
    void setKeyColour(const QColor &key);
    QColor keyColour() const { return key_; }
    // Whether the picture shows through the key colour.
    void setKeying(bool on);

    QLabel *Panel;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<VideoArea> video_;
    QColor key_;
    bool keying_ = false;
};
