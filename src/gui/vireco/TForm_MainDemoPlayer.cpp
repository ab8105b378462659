// The player side of the recorder's window: opening a clip or the last recording, the transport
// buttons, speed and fast-seek steps, the position bar and the player's notifications.
#include "TForm_MainDemo.h"

#include "Dialogs.h"
#include "HandlerGuard.h"
#include "TUpDown.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <limits>

// Every button, spinner and bar handler runs through guardedSlot, like the engine's player
// notifications below.
void TForm_MainDemo::connectPlayerHandlers() {
    onClick(SpeedButton1, &TForm_MainDemo::SpeedButton1Click);
    onClick(SpeedButton7, &TForm_MainDemo::SpeedButton7Click);
    onClick(SpeedButton4, &TForm_MainDemo::SpeedButton4Click);
    onClick(SpeedButton8, &TForm_MainDemo::SpeedButton8Click);
    onClick(SpeedButton2, &TForm_MainDemo::SpeedButton2Click);
    onClick(SpeedButton3, &TForm_MainDemo::SpeedButton3Click);
    onClick(SpeedButton6, &TForm_MainDemo::SpeedButton6Click);
    onClick(SpeedButton5, &TForm_MainDemo::SpeedButton5Click);
    onClick(Button16, &TForm_MainDemo::Button16Click);
    connect(UpDown1, &TUpDown::clicked, this, guardedSlot(this, &TForm_MainDemo::UpDown1Click));
    connect(UpDown2, &TUpDown::clicked, this, guardedSlot(this, &TForm_MainDemo::UpDown2Click));
    connect(TrackBar1, &QSlider::valueChanged, this, guardedSlot(this, &TForm_MainDemo::TrackBar1Change));
    auto on = [this](auto notification, auto handler) {
        connect(VideoGrabber1, notification, this, guardedSlot(this, handler));
    };
    on(&TCaptureEngine::OnPlayerStarted, &TForm_MainDemo::VideoGrabber1PlayerStarted);
    on(&TCaptureEngine::OnPlayerEndOfStream, &TForm_MainDemo::VideoGrabber1PlayerEndOfStream);
    on(&TCaptureEngine::OnPlayerFileNotFound, &TForm_MainDemo::VideoGrabber1PlayerFileNotFound);
}

// With multiple=false at most one name comes back. A cancelled dialog returns an empty list and
// leaves the player as it was.
void TForm_MainDemo::SpeedButton1Click() {
    // The types the player takes, as the dialog's only choice.
    const QStringList chosen = Dialogs::current().openFiles(
        QString(), QStringLiteral("|*.mpg;*.mpeg;*.avi;*.wav;*.mp3;*.asf;*.wmv"), /*multiple=*/false);
    if (chosen.isEmpty())
        return;
    VideoGrabber1->PlayerFileName = chosen.first();
    VideoGrabber1->OpenPlayer();
}

// An empty name from LastCaptureFile leaves the player's current file untouched.
void TForm_MainDemo::SpeedButton7Click() {
    const QString recorded = VideoGrabber1->LastCaptureFile();
    if (recorded.isEmpty())
        return;
    VideoGrabber1->PlayerFileName = recorded;
    VideoGrabber1->OpenPlayer();
}

void TForm_MainDemo::SpeedButton4Click() {
    VideoGrabber1->RunPlayer();
}
void TForm_MainDemo::SpeedButton8Click() {
    VideoGrabber1->RunPlayerBackwards();
}
void TForm_MainDemo::SpeedButton2Click() {
    VideoGrabber1->PausePlayer();
}
void TForm_MainDemo::SpeedButton3Click() {
    // Stopped, the clip is back at its first frame: the bar shows it without seeking.
    if (VideoGrabber1->StopPlayer()) {
        // The blocker keeps valueChanged from reaching TrackBar1Change, which would otherwise call
        // setPlayerFramePosition. The bar moves only if StopPlayer returned true.
        const QSignalBlocker quiet(TrackBar1);
        TrackBar1->setValue(static_cast<int>(VideoGrabber1->PlayerFramePosition()));
    }
}
void TForm_MainDemo::SpeedButton6Click() {
    VideoGrabber1->FastForwardPlayer();
}
void TForm_MainDemo::SpeedButton5Click() {
    VideoGrabber1->RewindPlayer();
}
void TForm_MainDemo::Button16Click() {
    VideoGrabber1->ClosePlayer();
}

// The spinner position is read as a signed 16-bit value and divided by 1000, so 1500 gives a ratio
// of 1.5. The box then shows the ratio the engine actually kept, not the one that was asked for.
void TForm_MainDemo::UpDown1Click() {
    VideoGrabber1->setPlayerSpeedRatio(static_cast<qint16>(UpDown1->position()) / 1000.0);
    Edit8->setText(QString::number(VideoGrabber1->PlayerSpeedRatio));
}

void TForm_MainDemo::UpDown2Click() {
    // Unlike the speed ratio, the fast-seek ratio is passed unscaled, and the box again echoes the
    // engine's stored value.
    VideoGrabber1->setPlayerFastSeekSpeedRatio(UpDown2->position());
    Edit21->setText(QString::number(VideoGrabber1->PlayerFastSeekSpeedRatio));
}

void TForm_MainDemo::TrackBar1Change() {
    // The progress handler moves the bar too; only the user's moves seek.
    if (!VideoGrabber1->InFrameProgressEvent())
        VideoGrabber1->setPlayerFramePosition(TrackBar1->value());
}

// The bar starts at 1. The frame count is clamped into [1, INT_MAX], so a count of 0 still gives
// the range 1..1, and counts above the int limit are cut down rather than wrapped.
void TForm_MainDemo::VideoGrabber1PlayerStarted() {
    const TCaptureEngine &engine = *VideoGrabber1;
    const qint64 frames = engine.PlayerFrameCount();
    {
        // Setting the range moves the bar; that is not the user's move.
        const QSignalBlocker quiet(TrackBar1);
        TrackBar1->setRange(1,
                            static_cast<int>(std::clamp<qint64>(frames, 1, std::numeric_limits<int>::max())));
        TrackBar1->setTickInterval(1);
        TrackBar1->setPageStep(1);
    }
    const QSize size = engine.playerVideoSize();
    // The duration is divided by 10,000,000 and printed with two decimals, so 25,000,000 is logged
    // as 2.50.
    log(QStringLiteral("Duration: ") + QString::number(engine.PlayerDuration() / 10000000.0, 'f', 2));
    log(QStringLiteral("Frame count: ") + QString::number(frames));
    log(QStringLiteral("Frame rate: ") + QString::number(engine.PlayerFrameRate(), 'f', 2));
    log(QStringLiteral("size:") + QString::number(size.width()) + QLatin1Char('x') +
        QString::number(size.height()));
    log(QStringLiteral("playing ") + engine.PlayerFileName);
}

void TForm_MainDemo::VideoGrabber1PlayerEndOfStream() {
    log(QStringLiteral("end of stream."));
}

void TForm_MainDemo::VideoGrabber1PlayerFileNotFound(const QString &fileName) {
    log(QStringLiteral("file not found: ") + fileName);
}
