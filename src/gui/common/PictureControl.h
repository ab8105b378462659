#pragma once

#include "ViewMode.h"
#include "Zoom.h"

#include <QImage>
#include <QWidget>

class QAbstractScrollArea;

// A picture control: the picture drawn centred at its own size, or scaled to the control when
// stretching is on. With automatic sizing on, the control takes the picture's size.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget *parent = nullptr);

    const QImage &picture() const { return picture_; }
    bool hasPicture() const { return !picture_.isNull(); }
    void setPicture(QImage picture);
    void clearPicture();

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool on);
    bool stretch() const { return stretch_; }
    void setStretch(bool on);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage picture_;
    // The picture made smaller once, smoothly, for a control smaller than it: drawn at each paint,
    // it keeps the thin lines of a score that scaling pixel by pixel would lose.
    QImage shrunk_;
    bool autoSize_ = true;
    bool stretch_ = false;
};

enum class ZoomStep { Enlarge, Shrink };

// One zoom step: automatic sizing off, stretching on, height and width × 5/4 or × 4/5. Does
// nothing and answers false without a picture or when the limits stop that step.
bool zoomPicture(TImage &image, ZoomLimits &limits, ZoomStep step);
// The picture at its own size again: automatic sizing on, stretching off, both steps available.
void showNaturalSize(TImage &image, ZoomLimits &limits);

// Sizes the picture for a fitting mode (automatic sizing off, stretching on) in the visible area of
// the scroll area, both zoom steps available again; other modes leave it as it is. Answers
// whether it sized it.
bool fitPicture(TImage &image, const QAbstractScrollArea &area, ViewMode mode, ZoomLimits &limits);
// The size fitPicture gives a picture of that size.
QSize fittedPictureSize(QSize picture, const QAbstractScrollArea &area, ViewMode mode);
