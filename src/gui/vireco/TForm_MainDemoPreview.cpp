// The preview side of the recorder's window: starting and stopping the picture, how it is shown
// (zoom, full screen, detached, colour key) and the preview's notifications.
#include "TForm_MainDemo.h"

#include "ColorKeyWindow.h"
#include "HandlerGuard.h"
#include "VideoArea.h"
#include "VideoDisplay.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

// Every handler here, including the menu actions, runs through guardedSlot. The only exception is
// the frameReady lambda below.
void TForm_MainDemo::connectPreviewHandlers() {
    onClick(Button9, &TForm_MainDemo::Button9Click);
    onClick(Button8, &TForm_MainDemo::Button8Click);
    onClick(Button22, &TForm_MainDemo::Button22Click);
    onClick(CheckBox2, &TForm_MainDemo::CheckBox2Click);
    onClick(CheckBox4, &TForm_MainDemo::CheckBox4Click);
    onClick(CheckBox9, &TForm_MainDemo::CheckBox9Click);
    onClick(CheckBox10, &TForm_MainDemo::CheckBox10Click);
    onClick(Button18, &TForm_MainDemo::Button18Click);
    connect(TrackBar2, &QSlider::valueChanged, this, guardedSlot(this, &TForm_MainDemo::TrackBar2Change));
    // The menu helper takes an explicit pointer to a parameterless member, because
    // QAction::triggered carries a bool that these handlers do not take.
    auto menu = [this](QAction *item, void (TForm_MainDemo::*handler)()) {
        connect(item, &QAction::triggered, this, guardedSlot(this, handler));
    };
    menu(DetachVideoWindow1, &TForm_MainDemo::DetachVideoWindow1Click);
    menu(AttachVideoWindow1, &TForm_MainDemo::AttachVideoWindow1Click);
    menu(AutoRefreshPreview1, &TForm_MainDemo::AutoRefreshPreview1Click);
    menu(AutoStartPlayer1, &TForm_MainDemo::AutoStartPlayer1Click);
    connect(VideoGrabber1, &TCaptureEngine::OnPreviewStarted, this,
            guardedSlot(this, &TForm_MainDemo::VideoGrabber1PreviewStarted));
    connect(VideoGrabber1, &TCaptureEngine::OnColorKeyChange, this,
            guardedSlot(this, &TForm_MainDemo::VideoGrabber1ColorKeyChange));
    // Each delivered frame repaints the colour-key window, but only once it exists and is visible.
    // Otherwise frames cost nothing here.
    connect(VideoGrabber1, &TCaptureEngine::frameReady, this, [this] {
        if (colorKeyWindow && colorKeyWindow->isVisible())
            colorKeyWindow->update();
    });
}

void TForm_MainDemo::Button9Click() {
    VideoGrabber1->StartPreview();
}

void TForm_MainDemo::Button8Click() {
    VideoGrabber1->StopPreview();
}

void TForm_MainDemo::Button22Click() {
    // Escape in the full-screen picture brings it back; the window never switches it off itself.
    VideoGrabber1->setFullScreenPreview(true);
}

void TForm_MainDemo::CheckBox2Click() {
    VideoGrabber1->setVideoVisible(CheckBox2->isChecked());
}

// The window's keying follows the engine's ColorKeyEnabled after the setter has run, not the
// checkbox, so the window matches whatever the engine accepted.
void TForm_MainDemo::CheckBox4Click() {
    VideoGrabber1->setColorKeyEnabled(CheckBox4->isChecked());
    if (colorKeyWindow)
        colorKeyWindow->setKeying(VideoGrabber1->ColorKeyEnabled);
}

void TForm_MainDemo::CheckBox9Click() {
    VideoGrabber1->setVideoPortEnabled(CheckBox9->isChecked());
}

void TForm_MainDemo::CheckBox10Click() {
    VideoGrabber1->setReducePreviewCPULoad(CheckBox10->isChecked());
}

// The label shows the engine's PreviewZoomSize after the set. A bar value of 150 reads "150%" if
// the engine kept it.
void TForm_MainDemo::TrackBar2Change() {
    VideoGrabber1->setPreviewZoomSize(TrackBar2->value());
    Edit11->setText(QString::number(VideoGrabber1->PreviewZoomSize) + QLatin1Char('%'));
}

void TForm_MainDemo::Button18Click() {
    TrackBar2->setValue(100);
    // A bar already at 100 does not tell of a change; the handler runs all the same.
    TrackBar2Change();
}

void TForm_MainDemo::DetachVideoWindow1Click() {
    // The detached window opens at (50, 50), draggable and on top, with the given caption.
    VideoGrabber1->DetachVideoWindow(QPoint(50, 50), /*draggable=*/true, /*stayOnTop=*/true,
                                     QStringLiteral("any name can be given to this window"));
}

void TForm_MainDemo::AttachVideoWindow1Click() {
    VideoGrabber1->AttachVideoWindow();
}

void TForm_MainDemo::AutoRefreshPreview1Click() {
    VideoGrabber1->AutoRefreshPreview = AutoRefreshPreview1->isChecked();
}

void TForm_MainDemo::AutoStartPlayer1Click() {
    VideoGrabber1->AutoStartPlayer = AutoStartPlayer1->isChecked();
}

// The log reads the engine's sizes and frame rate when the preview starts. The frame rate is
// printed with two decimals.
void TForm_MainDemo::VideoGrabber1PreviewStarted() {
    const TCaptureEngine &engine = *VideoGrabber1;
    const QSize video = engine.currentVideoSize();
    const QSize display = engine.displaySize();
    log(QStringLiteral("  video size: ") + QString::number(video.width()) + QLatin1Char('x') +
        QString::number(video.height()));
    log(QStringLiteral("display size: ") + QString::number(display.width()) + QLatin1Char('x') +
        QString::number(display.height()));
    log(QStringLiteral("current frame rate: ") + QString::number(engine.CurrentFrameRate(), 'f', 2) +
        QStringLiteral(" fps."));
}

// The window is created on the first colour-key notification, with the video area passed to its
// constructor. Every later notification updates its colour and keying and shows it again.
void TForm_MainDemo::VideoGrabber1ColorKeyChange(const QColor &colorKey) {
    if (!colorKeyWindow)
        colorKeyWindow = std::make_unique<ColorKeyWindow>(VideoGrabber1Area);
    colorKeyWindow->setKeyColour(colorKey);
    colorKeyWindow->setKeying(VideoGrabber1->ColorKeyEnabled);
    colorKeyWindow->show();
}
