/*
 * A fixed-size dialog that takes one frame or a continuous series of frames from the engine's
 * frame grabber, and sets the zoom frames are captured at. The single-frame buttons call the
 * engine's CaptureFrameTo at once, with the Edit12 name only when CheckBox1 is ticked. The series
 * buttons set the engine's BurstType and then switch burst mode on, while Edit6 and Edit9 write
 * BurstCount and BurstInterval on every change. The slider writes FrameCaptureZoomSize and mirrors
 * it as a percentage in Edit11. The constructor connects every handler before FormCreate fills
 * Edit6 and Edit9 from the engine, so those fills also run Edit6Change and Edit9Change.
 */
#include "TForm_FrameCapture.h"

#include "FieldNumber.h"
#include "HandlerGuard.h"
#include "Placement.h"
#include "TCaptureEngine.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>

namespace {

// Every button of this dialog is 25 pixels tall; the width defaults to 70 where a group does not
// give its own.
QPushButton *button(QWidget *parent, const char *name, const QString &caption, int left, int top,
                    int width = 70) {
    return place(new QPushButton(caption, parent), name, left, top, width, 25);
}

} // namespace

TForm_FrameCapture::TForm_FrameCapture(TCaptureEngine *engine, QWidget *parent)
    : QDialog(parent), engine_(engine) {
    // Takes the main window's font, so parent must not be null here.
    setFont(parent->font());
    setObjectName(QStringLiteral("Form_FrameCapture"));
    setWindowTitle(QStringLiteral("捕获帧"));
    // Fixed size: every control sits at an absolute position and nothing is moved on resize.
    setFixedSize(555, 279);

    auto *one = place(new QGroupBox(QStringLiteral("画面捕捉 (一帧)"), this), "GroupBox1", 8, 8, 262, 90);
    Button23 = button(one, "Button23", QStringLiteral("TBitmap"), 8, 22, 78);
    Button21 = button(one, "Button21", QStringLiteral("bmp 文件"), 92, 22, 78);
    Button24 = button(one, "Button24", QStringLiteral("jpeg 文件"), 176, 22, 78);
    CheckBox1 = place(new QCheckBox(QStringLiteral("文件命名:"), one), "CheckBox1", 8, 58, 90, 17);
    Edit12 = place(new QLineEdit(QStringLiteral("Image"), one), "Edit12", 100, 56, 154, 21);
    // Starts disabled with CheckBox1 unticked; CheckBox1Click keeps the two in step afterwards.
    Edit12->setEnabled(false);

    auto *series =
        place(new QGroupBox(QStringLiteral("画面捕捉(连续)"), this), "GroupBox2", 8, 104, 262, 132);
    Button5 = button(series, "Button5", QStringLiteral("TBitmap"), 8, 22, 58);
    Button6 = button(series, "Button6", QStringLiteral("bmp 文件"), 70, 22, 58);
    Button7 = button(series, "Button7", QStringLiteral("jpeg文件"), 132, 22, 58);
    Button19 = button(series, "Button19", QStringLiteral("停止"), 194, 22, 58);
    placeCaption(series, QStringLiteral("捕获帧计数 (0 = don't stop)"), 8, 62);
    Edit6 = place(new QLineEdit(series), "Edit6", 192, 58, 60, 21);
    placeCaption(series, QStringLiteral("捕获帧计数     "), 8, 96);
    Edit9 = place(new QLineEdit(series), "Edit9", 192, 92, 60, 21);

    auto *zoom = place(new QGroupBox(QStringLiteral("放大"), this), "GroupBox3", 278, 8, 90, 228);
    placeCaption(zoom, QStringLiteral("size:"), 8, 22);
    TrackBar1 = place(new QSlider(Qt::Vertical, zoom), "TrackBar1", 56, 18, 26, 160);
    // 0 to 300 percent; the starting 100 matches the "100%" in Edit11 and is what Button18 goes
    // back to.
    TrackBar1->setRange(0, 300);
    TrackBar1->setValue(100);
    Edit11 = place(new QLineEdit(QStringLiteral("100%"), zoom), "Edit11", 8, 190, 42, 21);
    Edit11->setReadOnly(true);
    Button18 = place(new QPushButton(QStringLiteral("rst"), zoom), "Button18", 52, 189, 32, 23);

    Memo1 = place(new QPlainTextEdit(this), "Memo1", 376, 14, 171, 222);
    Memo1->setAccessibleName(QStringLiteral("捕获记录"));
    // A file name reads best on one line; a long series keeps only its latest lines.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setMaximumBlockCount(5000);
    Button2 = button(this, "Button2", QStringLiteral("关闭"), 464, 246, 83);

    // Connects a button's clicked signal to a member handler through guardedSlot; check boxes go
    // through it as well, being QAbstractButtons too.
    auto clicked = [this](QAbstractButton *pressed, void (TForm_FrameCapture::*handler)()) {
        connect(pressed, &QAbstractButton::clicked, this, guardedSlot(this, handler));
    };
    clicked(Button23, &TForm_FrameCapture::Button23Click);
    clicked(Button21, &TForm_FrameCapture::Button21Click);
    clicked(Button24, &TForm_FrameCapture::Button24Click);
    clicked(CheckBox1, &TForm_FrameCapture::CheckBox1Click);
    clicked(Button5, &TForm_FrameCapture::Button5Click);
    clicked(Button6, &TForm_FrameCapture::Button6Click);
    clicked(Button7, &TForm_FrameCapture::Button7Click);
    clicked(Button19, &TForm_FrameCapture::Button19Click);
    clicked(Button18, &TForm_FrameCapture::Button18Click);
    clicked(Button2, &TForm_FrameCapture::Button2Click);
    connect(Edit6, &QLineEdit::textChanged, this, guardedSlot(this, &TForm_FrameCapture::Edit6Change));
    connect(Edit9, &QLineEdit::textChanged, this, guardedSlot(this, &TForm_FrameCapture::Edit9Change));
    connect(TrackBar1, &QSlider::valueChanged, this, guardedSlot(this, &TForm_FrameCapture::TrackBar1Change));
    FormCreate();
}

void TForm_FrameCapture::FormCreate() {
    Edit6->setText(QString::number(engine_->BurstCount));
    Edit9->setText(QString::number(engine_->BurstInterval));
}

// dest carries a TFrameCaptureDest value as an int; an empty QString goes to the engine whenever
// CheckBox1 is unticked, whatever Edit12 holds.
void TForm_FrameCapture::captureFrame(int dest) {
    // A refusal is the engine's to log.
    engine_->CaptureFrameTo(static_cast<TFrameCaptureDest>(dest),
                            CheckBox1->isChecked() ? Edit12->text() : QString());
}

// Passes no name at all, so CheckBox1 and Edit12 have no bearing on a TBitmap capture.
void TForm_FrameCapture::Button23Click() {
    engine_->CaptureFrameTo(fc_TBitmap);
}

void TForm_FrameCapture::Button21Click() {
    captureFrame(fc_BmpFile);
}

void TForm_FrameCapture::Button24Click() {
    captureFrame(fc_JpegFile);
}

void TForm_FrameCapture::CheckBox1Click() {
    Edit12->setEnabled(CheckBox1->isChecked());
}

// The destination is stored first, so the series that burst mode starts uses the destination just
// picked.
void TForm_FrameCapture::startSeries(int dest) {
    engine_->BurstType = static_cast<TFrameCaptureDest>(dest);
    engine_->setBurstMode(true);
}

void TForm_FrameCapture::Button5Click() {
    startSeries(fc_TBitmap);
}

void TForm_FrameCapture::Button6Click() {
    startSeries(fc_BmpFile);
}

void TForm_FrameCapture::Button7Click() {
    startSeries(fc_JpegFile);
}

// Stops a series started by Button5, Button6 or Button7.
void TForm_FrameCapture::Button19Click() {
    engine_->setBurstMode(false);
}

// Written to the engine on every keystroke, including partial input; what an empty or non-numeric
// field yields is fieldNumber's to decide.
void TForm_FrameCapture::Edit6Change() {
    engine_->BurstCount = fieldNumber(Edit6, 1);
}

void TForm_FrameCapture::Edit9Change() {
    engine_->BurstInterval = fieldNumber(Edit9, 1);
}

// E.g. the value 150 sets FrameCaptureZoomSize to 150 and shows "150%".
void TForm_FrameCapture::TrackBar1Change() {
    engine_->FrameCaptureZoomSize = TrackBar1->value();
    Edit11->setText(QString::number(TrackBar1->value()) + QLatin1Char('%'));
}

// Setting the value emits valueChanged, so TrackBar1Change updates both the engine and Edit11; at
// 100 already, nothing is emitted.
void TForm_FrameCapture::Button18Click() {
    TrackBar1->setValue(100);
}

void TForm_FrameCapture::Button2Click() {
    close();
}

// Only the capture controls follow the frame grabber; the zoom, the log and Close stay usable
// either way.
void TForm_FrameCapture::enableFor(bool frameGrabberOn) {
    for (QWidget *control :
         std::initializer_list<QWidget *>{Button23, Button21, Button24, CheckBox1, Edit12, Button5, Button6,
                                          Button7, Button19, Edit6, Edit9})
        control->setEnabled(frameGrabberOn);
}
