/*
 * Draws a layer of marks over a TImage from a transparent child widget that stays the control's
 * size, and lets the user add and erase marks. Input from the mouse or a pen tablet goes through
 * pointerDown, pointerMoved and pointerUp. These build a draft stroke, an eraser sweep, a stamp or
 * a text mark, which MarkEditing stores with undo and redo; each change emits edited. Marks are
 * painted from a LayerCache drawn on a worker thread, and a generation counter drops any drawing
 * that is older than the layer. A layer belongs to one picture, matched by its cacheKey, and
 * nothing is drawn or taken while the control shows another picture.
 */
#include "AnnotationOverlay.h"

#include "AnnotationPainter.h"
#include "PictureControl.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

using annotations::Layer;
using annotations::Mark;
using annotations::MarkKind;

AnnotationOverlay::AnnotationOverlay(TImage *image) : QWidget(image), image_(image) {
    setObjectName(QStringLiteral("MarkOverlay"));
    setAccessibleName(QStringLiteral("标注"));
    // The mouse passes through to the picture until setMarking(true) turns this off.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(image_->rect());
    // The filter follows the control's resizes; the text editor is added to it later for its
    // Escape key.
    image_->installEventFilter(this);
    // Made after its control was shown, it would stay hidden otherwise.
    show();
}

bool AnnotationOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == image_ && event->type() == QEvent::Resize) {
        setGeometry(image_->rect());
        if (textEditor_)
            textEditor_->move(pictureToControl().map(textAt_).toPoint());
    }
    if (watched == textEditor_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        closeTextEditor();
        // Escape drops the text without storing it, and the editor never sees the key.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AnnotationOverlay::showLayer(Layer layer) {
    closeTextEditor();
    draft_.reset();
    sweep_.reset();
    editing_.reset(std::move(layer));
    // With no picture the key is 0, which makes hasLayer false, so undo and redo do nothing.
    pictureKey_ = image_->hasPicture() ? image_->picture().cacheKey() : 0;
    layerChanged();
}

void AnnotationOverlay::clearLayer() {
    closeTextEditor();
    draft_.reset();
    sweep_.reset();
    editing_.reset();
    // A zero key makes showsItsPicture false, so nothing is painted and pointer presses are
    // ignored.
    pictureKey_ = 0;
    layerChanged();
}

void AnnotationOverlay::setMarksShown(bool shown) {
    shown_ = shown;
    update();
}

void AnnotationOverlay::setMarking(bool on) {
    if (!on) {
        // The text being written is stored, and a stroke or sweep under way ends as if released,
        // so turning the mode off loses neither.
        storeText();
        if (draft_ || sweep_)
            pointerUp();
    }
    marking_ = on;
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
    setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    if (on)
        raise();
}

void AnnotationOverlay::setTool(const MarkTool &tool) {
    // Leaving the text tool keeps what was typed.
    if (tool_.kind == MarkTool::Kind::Text && tool.kind != MarkTool::Kind::Text)
        storeText();
    tool_ = tool;
}

bool AnnotationOverlay::undo() {
    // The open editor's text is dropped, not stored, before the layer steps back.
    closeTextEditor();
    if (!hasLayer() || !editing_.undo())
        return false;
    layerChanged();
    emit edited();
    return true;
}

bool AnnotationOverlay::redo() {
    closeTextEditor();
    if (!hasLayer() || !editing_.redo())
        return false;
    layerChanged();
    emit edited();
    return true;
}

QTransform AnnotationOverlay::pictureToControl() const {
    if (!image_->hasPicture())
        return {};
    const QSize picture = image_->picture().size();
    if (image_->stretch())
        return QTransform::fromScale(qreal(image_->width()) / picture.width(),
                                     qreal(image_->height()) / picture.height());
    // At its own size the picture is centred in the control.
    QRect target(QPoint(0, 0), picture);
    target.moveCenter(image_->rect().center());
    // Example: an 800×600 picture in a 1000×700 control gives a translation of (100, 50); a
    // control smaller than its picture gives a negative one.
    return QTransform::fromTranslate(target.x(), target.y());
}

qreal AnnotationOverlay::scale() const {
    const qreal scale = pictureToControl().m11();
    // A zero x scale, as from a stretched control of no width, counts as 1, so the widths and
    // sizes divided by it stay finite.
    return scale > 0 ? scale : 1;
}

QRect AnnotationOverlay::deviceRectOf(const QRectF &pictureRect) const {
    // The 2-pixel margin covers antialiasing and rounding at the edges of a repainted area.
    return pictureToControl().mapRect(pictureRect).toAlignedRect().adjusted(-2, -2, 2, 2);
}

bool AnnotationOverlay::showsItsPicture() const {
    return pictureKey_ != 0 && image_->hasPicture() && image_->picture().cacheKey() == pictureKey_;
}

void AnnotationOverlay::layerChanged() {
    // The new generation makes any drawing already running be dropped when it returns.
    ++generation_;
    cacheStale_ = true;
    refreshCache();
    update();
}

bool AnnotationOverlay::cacheFits() const {
    if (cacheStale_ || cache_.isEmpty())
        return false;
    // The scale it would be drawn at now, kept to the cache's size limit as render keeps it.
    const QSize picture = image_->picture().size();
    double wanted = annotations::LayerCache::scaleOf(pictureToControl());
    const double pixels = double(picture.width()) * picture.height() * wanted * wanted;
    if (pixels > double(annotations::LayerCache::largestPixels))
        wanted = std::sqrt(double(annotations::LayerCache::largestPixels) /
                           (double(picture.width()) * picture.height()));
    // Within 1% counts as fitting: for a wanted scale of 0.5, a cache at 0.495 to 0.505 is kept.
    return std::abs(cache_.scale() - wanted) <= 0.01 * wanted;
}

void AnnotationOverlay::refreshCache() {
    // One drawing at a time: a running one calls this again when it returns, and so picks up the
    // latest need.
    if (rendering_ || !showsItsPicture() || cacheFits())
        return;
    // An empty layer needs no worker: the cleared cache is current at once.
    if (layer().marks.empty()) {
        cache_.clear();
        cacheStale_ = false;
        return;
    }
    // Drawn on a worker from a copy; the window goes on with the stale drawing (or, when there is
    // none for this layer, with the marks drawn directly) until it is back.
    rendering_ = true;
    const QSize picture = image_->picture().size();
    const double scale = annotations::LayerCache::scaleOf(pictureToControl());
    // The worker gets a copy of the layer, so edits made while it draws don't reach its data.
    QtConcurrent::run([layer = layer(), picture, scale] {
        annotations::LayerCache drawn;
        drawn.render(layer, picture, scale);
        return drawn;
    }).then(this, [this, generation = generation_, picture](annotations::LayerCache drawn) {
        rendering_ = false;
        // The result is kept only for the same layer generation, the same picture and the same
        // size.
        if (generation == generation_ && showsItsPicture() && image_->picture().size() == picture) {
            cache_ = std::move(drawn);
            cacheStale_ = false;
            update();
        }
        // Called either way, so a change or a new scale that came during the drawing gets a
        // drawing of its own.
        refreshCache();
    });
}

void AnnotationOverlay::paintEvent(QPaintEvent *event) {
    if (!shown_ || !showsItsPicture())
        return;
    QPainter painter(this);
    const QTransform transform = pictureToControl();
    if (sweep_ && !sweep_->empty()) {
        // The marks the eraser has touched are gone from the screen before the sweep ends.
        Layer left;
        // Each touched index is found by a linear search of the sweep.
        for (size_t i = 0; i < layer().marks.size(); ++i)
            if (std::find(sweep_->begin(), sweep_->end(), int(i)) == sweep_->end())
                left.marks.push_back(layer().marks[i]);
        annotations::paintLayer(painter, left, transform, event->rect());
    } else if (!cacheStale_ && !cache_.isEmpty()) {
        // The drawn layer laid on, scaled while it is drawn again at a new scale.
        cache_.paint(painter, transform, event->rect());
        if (!cacheFits())
            QMetaObject::invokeMethod(
                this, [this] { refreshCache(); }, Qt::QueuedConnection);
    } else {
        annotations::paintLayer(painter, layer(), transform, event->rect());
    }
    // The draft is not in the layer yet, so it is painted on top of whatever the layer was drawn
    // from.
    if (draft_)
        annotations::paintLayer(painter, Layer{{*draft_}}, transform, event->rect());
}

void AnnotationOverlay::pointerDown(QPointF at, float pressure) {
    if (!showsItsPicture() || !shown_)
        return;
    // The control's point goes back to picture pixels through the inverse transform.
    const QPointF pictureAt = pictureToControl().inverted().map(at);
    switch (tool_.kind) {
    case MarkTool::Kind::Pen:
    case MarkTool::Kind::Highlighter: {
        const bool highlighter = tool_.kind == MarkTool::Kind::Highlighter;
        Mark mark;
        mark.kind = highlighter ? MarkKind::Highlighter : MarkKind::Pen;
        mark.colour = highlighter ? highlighterColour : tool_.colour;
        // The width is kept in picture pixels so that it shows at the tool's screen width now: 4
        // screen pixels at scale 2 become 2.
        mark.width = float((highlighter ? highlighterScreenWidth : tool_.screenWidth) / scale());
        mark.points.push_back(pictureAt);
        // A pressure of -1 comes from the mouse or a pen without pressure, and the stroke then
        // gets no pressures.
        if (pressure >= 0)
            mark.pressures.push_back(pressure);
        draft_ = std::move(mark);
        update(deviceRectOf(annotations::markBounds(*draft_)));
        break;
    }
    case MarkTool::Kind::Eraser:
        sweep_.emplace();
        // With no last position, the sweep's first segment is a single point.
        eraserAt_.reset();
        eraseAt(pictureAt);
        break;
    case MarkTool::Kind::Text:
        storeText();
        openTextEditor(pictureAt);
        break;
    case MarkTool::Kind::Stamp: {
        Mark mark;
        mark.kind = MarkKind::Stamp;
        mark.colour = tool_.colour;
        mark.size = float(stampScreenHeight / scale());
        mark.text = tool_.stamp;
        // The stamp's ring stands centred on the point clicked.
        mark.position = pictureAt - QPointF(mark.size / 2, mark.size / 2);
        addMark(std::move(mark));
        break;
    }
    }
}

void AnnotationOverlay::pointerMoved(QPointF at, float pressure) {
    const QPointF pictureAt = pictureToControl().inverted().map(at);
    if (sweep_) {
        eraseAt(pictureAt);
        return;
    }
    // A repeated point adds nothing, and a move with no stroke under way is ignored.
    if (!draft_ || draft_->points.back() == pictureAt)
        return;
    const QPointF from = draft_->points.back();
    draft_->points.push_back(pictureAt);
    // A pressure is added only while the list is exactly one behind the points, so the two stay
    // index-aligned; once a point comes without one, the list stays short.
    if (pressure >= 0 && draft_->pressures.size() + 1 == draft_->points.size())
        draft_->pressures.push_back(pressure);
    // Only the new piece of the line is painted again.
    const qreal half = draft_->width / 2 + 1;
    update(deviceRectOf(QRectF(from, pictureAt).normalized().adjusted(-half, -half, half, half)));
}

void AnnotationOverlay::pointerUp() {
    if (sweep_) {
        std::vector<int> touched = std::move(*sweep_);
        sweep_.reset();
        // The whole sweep is one change, so one undo brings it all back.
        if (editing_.erase(std::move(touched))) {
            layerChanged();
            emit edited();
        }
        // Repainted even when nothing was erased, so marks hidden during the sweep show again.
        update();
        return;
    }
    if (!draft_)
        return;
    Mark mark = std::move(*draft_);
    draft_.reset();
    // Pressures are kept only when each point has one.
    if (mark.pressures.size() != mark.points.size())
        mark.pressures.clear();
    addMark(std::move(mark));
}

void AnnotationOverlay::addMark(Mark mark) {
    const QRect dirty = deviceRectOf(annotations::markBounds(mark));
    // Drawn into the drawn layer at once; a drawing under way is of the layer without it.
    if (!cacheStale_ && !cache_.isEmpty() && !rendering_) {
        cache_.add(mark);
    } else {
        ++generation_;
        cacheStale_ = true;
    }
    editing_.add(std::move(mark));
    if (cacheStale_)
        refreshCache();
    update(dirty);
    emit edited();
}

void AnnotationOverlay::eraseAt(QPointF pictureAt) {
    const QPointF from = eraserAt_.value_or(pictureAt);
    eraserAt_ = pictureAt;
    // The segment from the last position to this one catches marks crossed between two move
    // events; each index is recorded once.
    for (const int index : marksTouched(layer(), from, pictureAt, eraserScreenRadius / scale()))
        if (std::find(sweep_->begin(), sweep_->end(), index) == sweep_->end()) {
            sweep_->push_back(index);
            update(deviceRectOf(annotations::markBounds(layer().marks[index])));
        }
}

void AnnotationOverlay::openTextEditor(QPointF pictureAt) {
    textAt_ = pictureAt;
    auto *editor = new QLineEdit(this);
    editor->setObjectName(QStringLiteral("MarkTextEdit"));
    editor->setAccessibleName(QStringLiteral("标注文字"));
    editor->setAttribute(Qt::WA_InputMethodEnabled);
    QFont font = editor->font();
    // The editor's font is set in screen pixels, while storeText keeps the mark's size in picture
    // pixels, both from textScreenHeight.
    font.setPixelSize(int(textScreenHeight));
    editor->setFont(font);
    editor->setMinimumWidth(160);
    editor->adjustSize();
    editor->move(pictureToControl().map(pictureAt).toPoint());
    editor->installEventFilter(this);
    // Enter stores the text; Escape drops it through the event filter.
    connect(editor, &QLineEdit::returnPressed, this, [this] { storeText(); });
    textEditor_ = editor;
    editor->show();
    editor->setFocus(Qt::MouseFocusReason);
}

void AnnotationOverlay::storeText() {
    if (!textEditor_)
        return;
    const QString text = textEditor_->text().trimmed();
    closeTextEditor();
    // Blank text adds nothing, and neither does text whose picture was replaced while it was
    // typed.
    if (text.isEmpty() || !showsItsPicture())
        return;
    Mark mark;
    mark.kind = MarkKind::Text;
    mark.colour = tool_.colour;
    mark.size = float(textScreenHeight / scale());
    mark.position = textAt_;
    mark.text = text;
    addMark(std::move(mark));
}

void AnnotationOverlay::closeTextEditor() {
    if (QLineEdit *editor = textEditor_) {
        // Cleared first so that anything this closing calls finds no editor; deleteLater, because
        // this can run from the editor's own signal or event filter.
        textEditor_ = nullptr;
        editor->removeEventFilter(this);
        editor->hide();
        editor->deleteLater();
    }
}

void AnnotationOverlay::mousePressEvent(QMouseEvent *event) {
    // Mouse events that arrive while the pen is down are ignored, so the pen's stroke is not drawn
    // twice; ignored presses go on to the parent.
    if (!marking_ || event->button() != Qt::LeftButton || tabletDown_) {
        event->ignore();
        return;
    }
    event->accept();
    pointerDown(event->position(), -1);
}

void AnnotationOverlay::mouseMoveEvent(QMouseEvent *event) {
    if (!marking_ || tabletDown_ || !(event->buttons() & Qt::LeftButton))
        return;
    pointerMoved(event->position(), -1);
}

void AnnotationOverlay::mouseReleaseEvent(QMouseEvent *event) {
    if (!marking_ || tabletDown_ || event->button() != Qt::LeftButton)
        return;
    pointerUp();
}

void AnnotationOverlay::mouseDoubleClickEvent(QMouseEvent *event) {
    // In the mode a double click is two presses of the pen, never the picture's own command.
    if (marking_)
        mousePressEvent(event);
    else
        event->ignore();
}

void AnnotationOverlay::tabletEvent(QTabletEvent *event) {
    if (!marking_) {
        event->ignore();
        return;
    }
    // Accepted, so that no mouse event made from it draws the stroke a second time.
    event->accept();
    const QPointingDevice *device = event->pointingDevice();
    // A device without pressure gives -1, the same as the mouse.
    const bool hasPressure = device && device->capabilities().testFlag(QInputDevice::Capability::Pressure);
    const float pressure = hasPressure ? float(event->pressure()) : -1.0f;
    switch (event->type()) {
    case QEvent::TabletPress:
        tabletDown_ = true;
        pointerDown(event->position(), pressure);
        break;
    case QEvent::TabletMove:
        if (tabletDown_)
            pointerMoved(event->position(), pressure);
        break;
    case QEvent::TabletRelease:
        if (tabletDown_) {
            tabletDown_ = false;
            pointerUp();
        }
        break;
    default:
        break;
    }
}
