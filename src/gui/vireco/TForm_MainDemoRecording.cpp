// The recording side of the recorder's window: its controls and the engine's recording notifications.
#include "TForm_MainDemo.h"

#include "ApplicationTitle.h"
#include "CaptureFileNames.h"
#include "Dialogs.h"
#include "HandlerGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

// Edit3 uses textChanged, so text set by code also updates the engine. Edit2 uses textEdited,
// which fires only when the user types. The combos use activated, which Qt emits only for a choice
// made by the user.
void TForm_MainDemo::connectCaptureHandlers() {
    TCaptureEngine *engine = VideoGrabber1;
    onClick(Button17, &TForm_MainDemo::Button17Click);
    onClick(Button2, &TForm_MainDemo::Button2Click);
    onClick(Button14, &TForm_MainDemo::Button14Click);
    onClick(Button1, &TForm_MainDemo::Button1Click);
    onClick(CheckBox1, &TForm_MainDemo::CheckBox1Click);
    onClick(CheckBox3, &TForm_MainDemo::CheckBox3Click);
    onClick(CheckBox8, &TForm_MainDemo::CheckBox8Click);
    onClick(CheckBox7, &TForm_MainDemo::CheckBox7Click);
    onClick(CheckBox15, &TForm_MainDemo::CheckBox15Click);
    onClick(CheckBox12, &TForm_MainDemo::CheckBox12Click);
    onClick(CheckBox14, &TForm_MainDemo::CheckBox14Click);
    connect(RadioGroup3, &TRadioGroup::clicked, this, guardedSlot(this, &TForm_MainDemo::RadioGroup3Click));
    connect(RadioGroup1, &TRadioGroup::clicked, this, guardedSlot(this, &TForm_MainDemo::RadioGroup1Click));
    connect(RadioGroup4, &TRadioGroup::clicked, this, guardedSlot(this, &TForm_MainDemo::RadioGroup4Click));
    connect(RadioGroup7, &TRadioGroup::clicked, this, guardedSlot(this, &TForm_MainDemo::RadioGroup7Click));
    connect(ComboBox6, &QComboBox::activated, this, guardedSlot(this, &TForm_MainDemo::ComboBox6Change));
    connect(ComboBox5, &QComboBox::activated, this, guardedSlot(this, &TForm_MainDemo::ComboBox5Change));
    connect(Edit3, &QLineEdit::textChanged, this, guardedSlot(this, &TForm_MainDemo::Edit3Change));
    connect(Edit2, &QLineEdit::textEdited, this, guardedSlot(this, &TForm_MainDemo::Edit2Change));

    auto on = [this, engine](auto notification, auto handler) {
        connect(engine, notification, this, guardedSlot(this, handler));
    };
    on(&TCaptureEngine::OnCaptureReadyToStart, &TForm_MainDemo::VideoGrabber1CaptureReadyToStart);
    on(&TCaptureEngine::OnCaptureStarted, &TForm_MainDemo::VideoGrabber1CaptureStarted);
    on(&TCaptureEngine::OnCaptureCompleted, &TForm_MainDemo::VideoGrabber1CaptureCompleted);
    on(&TCaptureEngine::OnFrameProgress, &TForm_MainDemo::VideoGrabber1FrameProgress);
    on(&TCaptureEngine::OnDiskFull, &TForm_MainDemo::VideoGrabber1DiskFull);
    on(&TCaptureEngine::OnDeviceLost, &TForm_MainDemo::VideoGrabber1DeviceLost);
    on(&TCaptureEngine::OnDeviceArrivalOrRemoval, &TForm_MainDemo::VideoGrabber1DeviceArrivalOrRemoval);
    on(&TCaptureEngine::OnRecompressStarted, &TForm_MainDemo::VideoGrabber1RecompressStarted);
    on(&TCaptureEngine::OnRecompressCompleted, &TForm_MainDemo::VideoGrabber1RecompressCompleted);
    on(&TCaptureEngine::OnCreatePreallocFileStarted, &TForm_MainDemo::VideoGrabber1CreatePreallocFileStarted);
    on(&TCaptureEngine::OnCreatePreallocFileCompleted,
       &TForm_MainDemo::VideoGrabber1CreatePreallocFileCompleted);
    on(&TCaptureEngine::OnCopyPreallocDataStarted, &TForm_MainDemo::VideoGrabber1CopyPreallocDataStarted);
    on(&TCaptureEngine::OnCopyPreallocDataCompleted, &TForm_MainDemo::VideoGrabber1CopyPreallocDataCompleted);
}

void TForm_MainDemo::Button17Click() {
    VideoGrabber1->StartCapture();
}
void TForm_MainDemo::Button2Click() {
    VideoGrabber1->StopCapture();
}
void TForm_MainDemo::Button14Click() {
    VideoGrabber1->PauseCapture();
}
void TForm_MainDemo::Button1Click() {
    VideoGrabber1->ResumeCapture();
}

// The handlers in this file that call UpdateControls change settings other controls depend on. The
// rest only store the value in the engine.
void TForm_MainDemo::CheckBox1Click() {
    VideoGrabber1->AVICaptureCanPause = CheckBox1->isChecked();
    UpdateControls();
}

void TForm_MainDemo::CheckBox3Click() {
    VideoGrabber1->AudioCapture = CheckBox3->isChecked();
    UpdateControls();
}

void TForm_MainDemo::RadioGroup3Click() {
    // The cast assumes the radio items are in the same order as the TCompressionMode values. The
    // same holds for the other itemIndex casts in this file.
    VideoGrabber1->CompressionMode = static_cast<TCompressionMode>(RadioGroup3->itemIndex());
    UpdateControls();
}

void TForm_MainDemo::RadioGroup1Click() {
    VideoGrabber1->CompressionType = static_cast<TCompressionType>(RadioGroup1->itemIndex());
}

void TForm_MainDemo::ComboBox6Change() {
    VideoGrabber1->setVideoCompressor(ComboBox6->currentIndex());
}
void TForm_MainDemo::ComboBox5Change() {
    VideoGrabber1->setAudioCompressor(ComboBox5->currentIndex());
}

void TForm_MainDemo::RadioGroup4Click() {
    // Applied at once: a running preview restarts with the grabber where it now belongs.
    VideoGrabber1->setFrameGrabber(static_cast<TFrameGrabber>(RadioGroup4->itemIndex()));
    UpdateControls();
}

void TForm_MainDemo::CheckBox8Click() {
    VideoGrabber1->AVIFormatOpenDML = CheckBox8->isChecked();
}
void TForm_MainDemo::CheckBox7Click() {
    VideoGrabber1->PreallocCapFileEnabled = CheckBox7->isChecked();
}

// The text is trimmed and read as a decimal int. " 250 " gives 250, while "", "abc" or "1e3" fall
// back to 100.
void TForm_MainDemo::Edit3Change() {
    bool isNumber = false;
    const int megabytes = Edit3->text().trimmed().toInt(&isNumber);
    VideoGrabber1->PreallocCapFileSizeInMB = isNumber ? megabytes : 100;
}

void TForm_MainDemo::CheckBox15Click() {
    VideoGrabber1->DVNativeInterleavedToAVI = CheckBox15->isChecked();
    UpdateControls();
}

void TForm_MainDemo::CheckBox12Click() {
    VideoGrabber1->DVReduceFrameRate = CheckBox12->isChecked();
}

void TForm_MainDemo::CheckBox14Click() {
    VideoGrabber1->DVUseExternalAudio = CheckBox14->isChecked();
    UpdateControls();
}

// Because this handler is tied to textEdited, filling Edit2 from code does not reach the engine.
void TForm_MainDemo::Edit2Change() {
    VideoGrabber1->setStoragePath(Edit2->text());
}

void TForm_MainDemo::RadioGroup7Click() {
    VideoGrabber1->AutoFileName = static_cast<TAutoFileName>(RadioGroup7->itemIndex());
}

// The engine waits on okToStart. Only the OK answer lets recording begin, while Cancel or closing
// the box leaves it false.
void TForm_MainDemo::VideoGrabber1CaptureReadyToStart(bool &okToStart) {
    okToStart = Dialogs::current().messageBox(applicationTitle(), QStringLiteral("按\"确定\"开始录制！"),
                                              Dialogs::Icon::Information,
                                              Dialogs::Buttons::OkCancel) == Dialogs::Answer::Ok;
}

void TForm_MainDemo::VideoGrabber1CaptureStarted() {
    TCaptureEngine &engine = *VideoGrabber1;
    QSize size = engine.currentVideoSize();
    // A DV source recorded natively keeps its own PAL or NTSC frame.
    if (engine.capabilities().digitalVideo && engine.DVNativeInterleavedToAVI) {
        // The standard name is looked up by index in the engine's list of standards. An index with
        // no entry gives an empty string, so it falls to 720x576. Only a name starting with "NTSC"
        // selects 720x480.
        const QString standard = linesOf(engine.AnalogVideoStandards()).value(engine.AnalogVideoStandard());
        size = standard.startsWith(QLatin1String("NTSC")) ? QSize(720, 480) : QSize(720, 576);
    }
    // Without that DV case, the logged size is simply currentVideoSize.
    log(QStringLiteral("capturing %1x%2").arg(size.width()).arg(size.height()));
    log(QStringLiteral("current frame rate: ") + QString::number(engine.CurrentFrameRate(), 'f', 1) +
        QStringLiteral(" fps."));
}

void TForm_MainDemo::VideoGrabber1CaptureCompleted(const QString &fileName, bool success) {
    log(success ? fileName + QStringLiteral(" successfully created.") : QStringLiteral("capture failed."));
}

void TForm_MainDemo::VideoGrabber1FrameProgress(const TCaptureEngine::FrameInfo &info) {
    Edit4->setText(frameStatusLine(info.frameNumber, info.droppedFrames, info.elapsedHundredths));
    // The frame number is cast to int for the bar. Its setValue emits valueChanged, which
    // TrackBar1Change sees during delivery.
    Edit4->setCursorPosition(0); // a line longer than the box shows its beginning
    Edit10->setText(timeCodeLine(info.dvHours, info.dvMinutes, info.dvSeconds, info.dvFrames));
    // The engine's in-delivery flag keeps this move from seeking.
    // Nor does it pull the handle from under the user's mouse.
    if (VideoGrabber1->IsPlayerRunning() && !TrackBar1->isSliderDown())
        TrackBar1->setValue(static_cast<int>(info.frameNumber));
}

void TForm_MainDemo::VideoGrabber1DiskFull() {
    log(QStringLiteral("DISK FULL!"));
}

// After a loss both device lists are rebuilt from the engine, each with the engine's current
// selection.
void TForm_MainDemo::VideoGrabber1DeviceLost() {
    log(QStringLiteral("DEVICE LOST!"));
    FillComboBox(ComboBox2, VideoGrabber1->VideoDevices(), VideoGrabber1->VideoDevice());
    FillComboBox(ComboBox3, VideoGrabber1->AudioDevices(), VideoGrabber1->AudioDevice());
}

// Only the list for the kind of device that came or went is rebuilt. The last argument is ignored.
void TForm_MainDemo::VideoGrabber1DeviceArrivalOrRemoval(bool isDeviceArrival, bool isVideoDevice,
                                                         const QString &deviceName, int) {
    log((isVideoDevice ? QStringLiteral("video device ") : QStringLiteral("audio device ")) +
        (isDeviceArrival ? QStringLiteral("arrival:") : QStringLiteral("removal:")));
    log(deviceName);
    if (isVideoDevice)
        FillComboBox(ComboBox2, VideoGrabber1->VideoDevices(), VideoGrabber1->VideoDevice());
    else
        FillComboBox(ComboBox3, VideoGrabber1->AudioDevices(), VideoGrabber1->AudioDevice());
}

void TForm_MainDemo::VideoGrabber1RecompressStarted() {
    log(QStringLiteral("recompressing..."));
}

// The remaining notifications only log one line each. Success or failure picks the wording.
void TForm_MainDemo::VideoGrabber1RecompressCompleted(bool success) {
    log(success ? QStringLiteral("recompression successful.") : QStringLiteral("recompression failed."));
}

void TForm_MainDemo::VideoGrabber1CreatePreallocFileStarted() {
    log(QStringLiteral("creating prealloc file..."));
}

void TForm_MainDemo::VideoGrabber1CreatePreallocFileCompleted(bool success) {
    log(success ? QStringLiteral("preallocated file successfully created.")
                : QStringLiteral("creation of preallocated file failed."));
}

void TForm_MainDemo::VideoGrabber1CopyPreallocDataStarted() {
    log(QStringLiteral("copying data from preallocated file..."));
}

void TForm_MainDemo::VideoGrabber1CopyPreallocDataCompleted(bool success) {
    log(success ? QStringLiteral("preallocated file copy successful.")
                : QStringLiteral("preallocated file copy failed."));
}
