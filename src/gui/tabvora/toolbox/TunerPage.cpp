/*
 * Builds a tuner page around a Tuner object. The listen button starts and stops the tuner, and the
 * tuner's reading, silence and inputFailed signals fill or clear the note, string, frequency,
 * cents and gauge displays. The radio buttons switch the tuner's mode. A row of six buttons plays
 * a reference tone for each open string through the audio service; each tone is made on its first
 * click and then kept.
 */
#include "TunerPage.h"

#include "AudioService.h"
#include "HandlerGuard.h"
#include "ObjectNames.h"
#include "ReferenceTone.h"
#include "ScaledLabel.h"
#include "TuningGauge.h"
#include "TuningNote.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString idleText = QStringLiteral("点击“开始调音”，然后弹响一根空弦。");
const QString listeningText = QStringLiteral("正在聆听……请弹响一根空弦。");

// Strings are numbered 6 (low E) to 1 and openStrings() is read low string first, so string 6 is
// index 0 and string 1 is index 5.
const OpenString &openString(int string) {
    return openStrings()[static_cast<size_t>(6 - string)];
}

} // namespace

QString stringCaption(int string) {
    // Only the first character of the open note's name is shown.
    return QStringLiteral("%1弦 %2").arg(string).arg(QLatin1Char(openString(string).name[0]));
}

TunerPage::TunerPage(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    standardButton = named(new QRadioButton(QStringLiteral("标准调弦"), this), "StandardButton");
    chromaticButton = named(new QRadioButton(QStringLiteral("半音阶"), this), "ChromaticButton");
    standardButton->setChecked(true);
    // The group makes the two radio buttons exclusive, so the toggled signal of the standard
    // button alone sees every change of mode.
    auto *modes = new QButtonGroup(this);
    modes->addButton(standardButton);
    modes->addButton(chromaticButton);
    listenButton = named(new QPushButton(QStringLiteral("开始调音"), this), "ListenButton");
    top->addWidget(standardButton);
    top->addWidget(chromaticButton);
    top->addStretch();
    top->addWidget(listenButton);
    layout->addLayout(top);

    noteLabel = scaledLabel(this, "NoteLabel", 3.2, true, QStringLiteral("音名"));
    stringLabel = scaledLabel(this, "StringLabel", 1.3, false, QStringLiteral("琴弦"));
    frequencyLabel = scaledLabel(this, "FrequencyLabel", 1.1, false, QStringLiteral("频率"));
    gauge = named(new TuningGauge(this), "Gauge");
    centsLabel = scaledLabel(this, "CentsLabel", 1.6, true, QStringLiteral("音分偏差"));
    statusLabel = scaledLabel(this, "StatusLabel", 1.0, false);
    statusLabel->setWordWrap(true);
    layout->addWidget(noteLabel);
    layout->addWidget(stringLabel);
    layout->addWidget(frequencyLabel);
    layout->addWidget(gauge, 1);
    layout->addWidget(centsLabel);
    layout->addWidget(statusLabel);

    auto *references = new QHBoxLayout;
    references->addWidget(named(new QLabel(QStringLiteral("参考音："), this), "ReferenceLabel"));
    // Buttons are added from string 6 down, so they stand low to high in the same order as
    // referenceButtons.
    for (int string = 6; string >= 1; --string) {
        const OpenString &open = openString(string);
        auto *button = new QPushButton(stringCaption(string), this);
        button->setObjectName(QStringLiteral("ReferenceButton%1").arg(string));
        button->setToolTip(QStringLiteral("播放 %1 (%2 Hz) 的参考音")
                               .arg(QLatin1String(open.name))
                               .arg(open.frequency, 0, 'f', 2));
        button->setAccessibleDescription(button->toolTip());
        referenceButtons[static_cast<size_t>(6 - string)] = button;
        references->addWidget(button);
        connect(button, &QPushButton::clicked, this,
                [this, string] { runGuarded([&] { referenceButtonClick(string); }); });
    }
    references->addStretch();
    layout->addLayout(references);

    connect(listenButton, &QPushButton::clicked, this, guardedSlot(this, &TunerPage::listenButtonClick));
    connect(standardButton, &QRadioButton::toggled, this, [this] { runGuarded([&] { modeChanged(); }); });
    connect(&tuner_, &Tuner::reading, this, guardedSlot(this, &TunerPage::showReading));
    connect(&tuner_, &Tuner::silence, this, guardedSlot(this, &TunerPage::showSilence));
    connect(&tuner_, &Tuner::inputFailed, this, guardedSlot(this, &TunerPage::showInputFailure));

    // The page starts with an empty reading and the idle prompt.
    clearReading();
    statusLabel->setText(idleText);
}

TunerPage::~TunerPage() {
    tuner_.stop();
}

// Clicked while listening, the button stops the tuner. Otherwise it clears the last reading and
// any failure tooltip before starting.
void TunerPage::listenButtonClick() {
    if (tuner_.listening()) {
        stopListening();
        return;
    }
    clearReading();
    statusLabel->setToolTip({});
    if (!tuner_.start())
        return; // showInputFailure has said why
    listenButton->setText(QStringLiteral("停止调音"));
    statusLabel->setText(listeningText);
}

void TunerPage::stopListening() {
    tuner_.stop();
    listenButton->setText(QStringLiteral("开始调音"));
    statusLabel->setText(idleText);
}

void TunerPage::referenceButtonClick(int string) {
    // referenceTones_ is indexed by string − 1, the reverse of openString's table, so string 6 is
    // slot 5 here.
    QByteArray &tone = referenceTones_[static_cast<size_t>(string - 1)];
    if (tone.isEmpty())
        tone = referenceTone(openString(string).frequency);
    // A failed playback only changes the status text; the tone stays cached for the next click.
    if (!audioService().playClip(tone))
        statusLabel->setText(QStringLiteral("无法播放参考音，请检查音频输出设备。"));
}

void TunerPage::modeChanged() {
    // The shown reading is cleared on every change of mode.
    tuner_.setMode(standardButton->isChecked() ? Tuner::Mode::StandardTuning : Tuner::Mode::Chromatic);
    clearReading();
}

void TunerPage::showReading(const QString &note, int string, double frequency, double cents) {
    noteLabel->setText(note);
    // A string number of 0 leaves the string line blank.
    stringLabel->setText(string ? stringCaption(string) : QString());
    frequencyLabel->setText(QStringLiteral("%1 Hz").arg(frequency, 0, 'f', 2));
    gauge->setCents(cents);
    centsLabel->setText(centsText(cents));
}

void TunerPage::showSilence() {
    clearReading();
}

// The tuner's own message goes into the status tooltip, while the status text gives a fixed
// prompt. The button text is reset, so the next click starts the tuner again.
void TunerPage::showInputFailure(const QString &message) {
    tuner_.stop();
    clearReading();
    listenButton->setText(QStringLiteral("开始调音"));
    statusLabel->setText(QStringLiteral("无法打开录音设备，请检查麦克风是否已连接并允许录音。"));
    statusLabel->setToolTip(message);
}

void TunerPage::clearReading() {
    noteLabel->setText(QStringLiteral("--"));
    stringLabel->clear();
    frequencyLabel->clear();
    gauge->setCents(std::nullopt);
    centsLabel->clear();
}

void TunerPage::hideEvent(QHideEvent *event) {
    // Stops only when listening, so hiding an idle page keeps any status text, such as an input
    // failure.
    if (tuner_.listening())
        stopListening();
    QWidget::hideEvent(event);
}
