// The main window's side of drawing over frames and frame capture: the two dialogs, the picture
// copy and mouse strokes it draws over every frame, and the windows and log lines of captured
// frames.

#include "TForm_MainDemo.h"

#include "FrameWindow.h"
#include "HandlerGuard.h"
#include "TForm_DrawOverFrames.h"
#include "TForm_FrameCapture.h"
#include "VideoArea.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>

// Both dialogs get the engine and this window at construction, and connectOverlayHandlers connects
// to Form_DrawOverFrames's signals, so this has to run first.
void TForm_MainDemo::createOverlayDialogs() {
    Form_DrawOverFrames = new TForm_DrawOverFrames(VideoGrabber1, this);
    Form_FrameCapture = new TForm_FrameCapture(VideoGrabber1, this);
}

void TForm_MainDemo::connectOverlayHandlers() {
    onClick(Button25, &TForm_MainDemo::Button25Click);
    onClick(Button5, &TForm_MainDemo::Button5Click);
    // Each change in the dialog re-reads its settings and either installs the draw handler or
    // removes it.
    connect(Form_DrawOverFrames, &TForm_DrawOverFrames::pictureChanged, this,
            guardedSlot(this, &TForm_MainDemo::VideoGrabber1DrawOverFrame));
    // Undo drops every stroke point at once, then re-evaluates, so with no picture copy left the
    // handler is removed from the stream.
    connect(Form_DrawOverFrames, &TForm_DrawOverFrames::strokesUndone, this, [this] {
        runGuarded([this] {
            drawing.points.clear();
            VideoGrabber1DrawOverFrame();
        });
    });

    // The lambdas hold raw pointers, and the engine is the context object, so Qt drops these
    // connections when the engine is destroyed. Each forwarded mouse event carries the area's
    // picture rectangle as read at the moment of that event.
    TCaptureEngine *engine = VideoGrabber1;
    VideoArea *area = VideoGrabber1Area;
    connect(area, &VideoArea::mousePressed, engine,
            [engine, area](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at) {
                engine->videoMouseDown(button, modifiers, at, area->pictureRect());
            });
    connect(area, &VideoArea::mouseMoved, engine, [engine, area](Qt::KeyboardModifiers modifiers, QPoint at) {
        engine->videoMouseMove(modifiers, at, area->pictureRect());
    });
    connect(area, &VideoArea::mouseReleased, engine,
            [engine, area](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at) {
                engine->videoMouseUp(button, modifiers, at, area->pictureRect());
            });

    // Every engine notification below goes through guardedSlot. The generic lambda lets each
    // signal and handler pair keep its own signature without being written out.
    auto on = [this, engine](auto notification, auto handler) {
        connect(engine, notification, this, guardedSlot(this, handler));
    };
    on(&TCaptureEngine::OnResizeVideo, &TForm_MainDemo::VideoGrabber1ResizeVideo);
    on(&TCaptureEngine::OnMouseDown, &TForm_MainDemo::VideoGrabber1MouseDown);
    on(&TCaptureEngine::OnMouseMove, &TForm_MainDemo::VideoGrabber1MouseMove);
    on(&TCaptureEngine::OnMouseUp, &TForm_MainDemo::VideoGrabber1MouseUp);
    on(&TCaptureEngine::OnFrameCaptureCompleted, &TForm_MainDemo::VideoGrabber1FrameCaptureCompleted);
}

void TForm_MainDemo::Button25Click() {
    ShowDialogNearVideo(Form_DrawOverFrames);
}

void TForm_MainDemo::Button5Click() {
    ShowDialogNearVideo(Form_FrameCapture);
}

void TForm_MainDemo::VideoGrabber1ResizeVideo(int sourceWidth, int) {
    // The caption's right edge follows the video, whatever was typed for it.
    VideoGrabber1->setTextOnFrame_Right(sourceWidth);
}

// The short-circuit makes a missing dialog mean no picture and a percentage of 100. For example,
// with CheckBox1 unchecked and no strokes, the picture is null and the point list is empty, so the
// engine is left with no draw handler at all.
void TForm_MainDemo::VideoGrabber1DrawOverFrame() {
    const bool copyPicture = Form_DrawOverFrames && Form_DrawOverFrames->CheckBox1->isChecked();
    drawing.picture = copyPicture ? Form_DrawOverFrames->picture() : QImage();
    drawing.picturePercent = Form_DrawOverFrames ? Form_DrawOverFrames->TrackBar1->value() : 100;
    // Nothing to draw: the stream is spared the call.
    if (drawing.picture.isNull() && drawing.points.isEmpty())
        VideoGrabber1->setOnDrawOverFrame(nullptr);
    else
        VideoGrabber1->setOnDrawOverFrame(drawing.handler());
}

// A stroke starts only while the dialog exists, CheckBox2 is checked and the point list is below
// maxPoints. Only the point that opens a stroke carries true in its third field.
void TForm_MainDemo::VideoGrabber1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    if (!Form_DrawOverFrames || !Form_DrawOverFrames->CheckBox2->isChecked() ||
        drawing.points.size() >= WindowDrawing::maxPoints)
        return;
    drawing.points.append({x, y, true});
    drawingStroke = true;
    VideoGrabber1DrawOverFrame();
}

// Points are added only after an accepted mouse down. Once maxPoints is reached, moves are
// ignored, but the stroke stays open until the button is released.
void TForm_MainDemo::VideoGrabber1MouseMove(Qt::KeyboardModifiers, int x, int y) {
    if (!drawingStroke || drawing.points.size() >= WindowDrawing::maxPoints)
        return;
    drawing.points.append({x, y, false});
    VideoGrabber1DrawOverFrame();
}

// Any button release ends the stroke, including a release with no accepted press before it.
void TForm_MainDemo::VideoGrabber1MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    drawingStroke = false;
}

// The "captured" line is written only on success and only while the capture dialog exists. For
// fc_TBitmap the frame goes to a window and no file line is logged. Outside a burst, or with
// BurstCount 0, one snapshot window is created once and then reused. In a burst, each frame gets a
// new window that stays owned by seriesWindows, so a burst of 5 leaves five windows.
void TForm_MainDemo::VideoGrabber1FrameCaptureCompleted(const TFrameData &frameData,
                                                        TFrameCaptureDest destType, const QString &fileName,
                                                        bool success) {
    QPlainTextEdit *captureLog = Form_FrameCapture ? Form_FrameCapture->Memo1 : nullptr;
    if (success && captureLog)
        captureLog->appendPlainText(QStringLiteral("frame #") + QString::number(frameData.frameNumber) +
                                    QStringLiteral(" captured"));
    if (destType == fc_TBitmap) {
        const TCaptureEngine &engine = *VideoGrabber1;
        FrameWindow *window = nullptr;
        if (!engine.BurstMode || engine.BurstCount == 0) {
            if (!snapshotWindow)
                snapshotWindow = std::make_unique<FrameWindow>();
            window = snapshotWindow.get();
        } else {
            window = seriesWindows.emplace_back(std::make_unique<FrameWindow>()).get();
        }
        window->showPicture(frameData.picture);
        return;
    }
    // Destinations other than fc_TBitmap log the file name on success, or an error line naming
    // that file on failure.
    if (!captureLog)
        return;
    captureLog->appendPlainText(success ? fileName : QStringLiteral("error: failed to create ") + fileName);
}
