#pragma once

#include "LayerCache.h"
#include "MarkEditing.h"
#include "MarkTool.h"

#include <QLineEdit>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <optional>

class TImage;

// The marks of the picture a TImage shows, drawn over it by a transparent child that covers the
// control: picture coordinates are mapped through the control's present scale and centring, so
// the marks stay on the same notes through zoom steps and view modes. In the marking mode it takes
// the mouse and the pen tablet (with the pen's pressure where the device gives it); otherwise every
// click passes through to the picture.
class AnnotationOverlay : public QWidget {
    Q_OBJECT
public:
    explicit AnnotationOverlay(TImage *image);

    // The marks of the picture the control shows now; they are drawn while it shows that picture.
    void showLayer(annotations::Layer layer);
    void clearLayer();
    const annotations::Layer &layer() const { return editing_.layer(); }
    bool hasLayer() const { return pictureKey_ != 0; }

    void setMarksShown(bool shown);
    bool marksShown() const { return shown_; }
    void setMarking(bool on);
    bool marking() const { return marking_; }
    void setTool(const MarkTool &tool);
    const MarkTool &tool() const { return tool_; }

    bool undo();
    bool redo();
    bool canUndo() const { return editing_.canUndo(); }
    bool canRedo() const { return editing_.canRedo(); }

    // Picture pixels to the control's (and this widget's) pixels.
    QTransform pictureToControl() const;
    // The text being written, if any.
    QLineEdit *textEditor() const { return textEditor_; }

signals:
    // A mark was added or erased, or a change undone or redone: the layer is to be stored.
    void edited();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;

private:
    bool showsItsPicture() const;
    // The pointer's way in the mode, from the mouse or the tablet; pressure < 0 when none.
    void pointerDown(QPointF at, float pressure);
    void pointerMoved(QPointF at, float pressure);
    void pointerUp();
    void eraseAt(QPointF pictureAt);
    void addMark(annotations::Mark mark);
    void openTextEditor(QPointF at);
    void storeText();
    void closeTextEditor();
    qreal scale() const;
    // The drawn layer: stale after a change other than a mark added, or at another scale; it is
    // drawn again on a worker meanwhile, one drawing at a time.
    void layerChanged();
    void refreshCache();
    bool cacheFits() const;
    QRect deviceRectOf(const QRectF &pictureRect) const;

    TImage *image_;
    annotations::LayerCache cache_;
    bool cacheStale_ = true;
    bool rendering_ = false;
    quint64 generation_ = 0; // of the layer; a drawing of an older one is dropped
    MarkEditing editing_;
    qint64 pictureKey_ = 0; // the cacheKey of the picture the layer belongs to
    bool shown_ = true;
    bool marking_ = false;
    MarkTool tool_;
    // The stroke being drawn, not yet in the layer.
    std::optional<annotations::Mark> draft_;
    // The eraser's sweep: what it has touched so far, taken out at its end as one change.
    std::optional<std::vector<int>> sweep_;
    std::optional<QPointF> eraserAt_; // where the sweep was last
    bool tabletDown_ = false;
    QPointer<QLineEdit> textEditor_;
    QPointF textAt_; // in picture coordinates
};
