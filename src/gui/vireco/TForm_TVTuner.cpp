/*
 * Builds a fixed-size tuner dialog whose group boxes follow the tuning steps in order, and hands
 * each click straight to the capture engine through slots wrapped by guardedSlot. The engine holds
 * the tuner state. RefreshTuner copies its channel, country code and input type into the fields.
 * The two edits are read only when their ok buttons are pressed, so typing alone changes nothing.
 * Auto-tune is started and cancelled from here. FormCreate has to run after every widget exists,
 * so the constructor calls it last.
 */
#include "TForm_TVTuner.h"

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
#include <QRadioButton>

namespace {

// Lines of text, one under the other.
void lines(QWidget *parent, const QStringList &texts, int left, int top) {
    // Each label sits 14 pixels below the one before it, so four lines starting at top 24 put the
    // last at 66. adjustSize widens each label to its text, because a label moved by hand has no
    // layout to size it.
    for (const QString &text : texts) {
        auto *line = new QLabel(text, parent);
        line->move(left, top);
        line->adjustSize();
        top += 14;
    }
}

} // namespace

// The parent is dereferenced at once for its font, so it must not be null.
TForm_TVTuner::TForm_TVTuner(TCaptureEngine *engine, QWidget *parent) : QDialog(parent), engine_(engine) {
    setFont(parent->font()); // a window of its own does not take its owner's font by itself
    setObjectName(QStringLiteral("Form_TVTuner"));
    setWindowTitle(QStringLiteral("调谐器"));
    // The size is fixed because every child is placed at absolute pixel positions and no layout
    // would reflow them.
    setFixedSize(701, 148);

    auto *standard =
        place(new QGroupBox(QStringLiteral("1. 选择模拟标准"), this), "GroupBox1", 4, 4, 160, 136);
    lines(standard,
          {QStringLiteral("check on the main form"), QStringLiteral("that the proper analog"),
           QStringLiteral("video standard is selected"), QStringLiteral("(PAL, NTSC, SECAM...)")},
          8, 24);

    auto *country =
        place(new QGroupBox(QStringLiteral("2. 选择区域编码"), this), "GroupBox2", 168, 4, 144, 136);
    lines(country, {QStringLiteral("country code:")}, 8, 26);
    Edit7 = place(new QLineEdit(QStringLiteral("0"), country), "Edit7", 8, 42, 78, 21);
    Edit7->setAccessibleName(QStringLiteral("country code"));
    Button3 = place(new QPushButton(QStringLiteral("ok"), country), "Button3", 90, 41, 44, 23);
    RadioButton1 =
        place(new QRadioButton(QStringLiteral("cable input"), country), "RadioButton1", 8, 80, 130, 17);
    // Cable is checked before the engine is read; RefreshTuner can switch this to antenna later.
    RadioButton1->setChecked(true);
    RadioButton2 =
        place(new QRadioButton(QStringLiteral("antenna input"), country), "RadioButton2", 8, 104, 130, 17);

    auto *tuning =
        place(new QGroupBox(QStringLiteral("3. 自动调整设置"), this), "GroupBox3", 316, 4, 277, 136);
    lines(tuning,
          {QStringLiteral("at least 1 time for the current"), QStringLiteral("country code and input type")},
          8, 20);
    Button1 = place(new QPushButton(QStringLiteral("开始"), tuning), "Button1", 8, 54, 60, 23);
    Button2 = place(new QPushButton(QStringLiteral("取消"), tuning), "Button2", 74, 54, 60, 23);
    CheckBox1 =
        place(new QCheckBox(QStringLiteral("auto tune weak channels"), tuning), "CheckBox1", 8, 88, 166, 17);
    Memo1 = place(new QPlainTextEdit(QStringLiteral("channels:"), tuning), "Memo1", 176, 16, 95, 114);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setAccessibleName(QStringLiteral("channels"));

    auto *channel = place(new QGroupBox(QStringLiteral("选择频道"), this), "GroupBox4", 597, 4, 100, 90);
    lines(channel, {QStringLiteral("channel:")}, 8, 26);
    Edit1 = place(new QLineEdit(QStringLiteral("0"), channel), "Edit1", 8, 42, 48, 21);
    Edit1->setAccessibleName(QStringLiteral("channel"));
    Button4 = place(new QPushButton(QStringLiteral("ok"), channel), "Button4", 60, 41, 34, 23);
    Button5 = place(new QPushButton(QStringLiteral("Close"), this), "Button5", 609, 108, 75, 25);

    // These connect to clicked, which only a user action emits and setChecked does not. Because of
    // this, RefreshTuner and FormCreate can set the widgets without their handlers writing the
    // values back into the engine.
    connect(Button1, &QPushButton::clicked, this, guardedSlot(this, &TForm_TVTuner::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guardedSlot(this, &TForm_TVTuner::Button2Click));
    connect(Button3, &QPushButton::clicked, this, guardedSlot(this, &TForm_TVTuner::Button3Click));
    connect(Button4, &QPushButton::clicked, this, guardedSlot(this, &TForm_TVTuner::Button4Click));
    connect(Button5, &QPushButton::clicked, this, guardedSlot(this, &TForm_TVTuner::Button5Click));
    connect(RadioButton1, &QRadioButton::clicked, this, guardedSlot(this, &TForm_TVTuner::RadioButton1Click));
    connect(RadioButton2, &QRadioButton::clicked, this, guardedSlot(this, &TForm_TVTuner::RadioButton2Click));
    connect(CheckBox1, &QCheckBox::clicked, this, guardedSlot(this, &TForm_TVTuner::CheckBox1Click));
    FormCreate();
}

void TForm_TVTuner::FormCreate() {
    CheckBox1->setChecked(engine_->TVAutoTuneWeakChannels);
}

void TForm_TVTuner::RefreshTuner() {
    Edit1->setText(QString::number(engine_->TVChannel()));
    Edit7->setText(QString::number(engine_->TVCountryCode()));
    // An input type other than cable or antenna leaves both radio buttons as they were.
    switch (engine_->TVInputType()) {
    case tv_Cable:
        RadioButton1->setChecked(true);
        break;
    case tv_Antenna:
        RadioButton2->setChecked(true);
        break;
    default:
        break;
    }
}

void TForm_TVTuner::Button1Click() {
    // The text changes only when StartTVAutoTune reports success; on failure Memo1 keeps what it
    // showed before.
    if (engine_->StartTVAutoTune())
        Memo1->setPlainText(QStringLiteral("tuning..."));
}

void TForm_TVTuner::Button2Click() {
    // The engine ends the run at its next channel; its completion says "cancelled.".
    engine_->StopTVAutoTune();
}

void TForm_TVTuner::Button3Click() {
    engine_->setTVCountryCode(fieldNumber(Edit7, 0));
}

void TForm_TVTuner::Button4Click() {
    engine_->setTVChannel(fieldNumber(Edit1, 0));
}

void TForm_TVTuner::RadioButton1Click() {
    engine_->setTVInputType(tv_Cable);
}

void TForm_TVTuner::RadioButton2Click() {
    engine_->setTVInputType(tv_Antenna);
}

void TForm_TVTuner::CheckBox1Click() {
    // The box is read after the click has toggled it, so the engine gets the state the click
    // produced.
    engine_->TVAutoTuneWeakChannels = CheckBox1->isChecked();
}

void TForm_TVTuner::Button5Click() {
    close();
}
