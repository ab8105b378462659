/*
 * Builds a page of eight chord slots, a rhythm box and a tempo box, and drives a BeatClock with
 * bars of rendered strokes. The chord file is read on the page's first show. After that, starting
 * play or changing the chord, rhythm or tempo while playing renders one bar through soundAt and
 * strokeSound, tags it and hands it to the clock. The clock's beat events come back to
 * strokePlayed, which looks the tag up in bars_ to learn what sounded and marks that step.
 * Rendered strokes are cached by stroke, length in samples and notes. A slot is chosen by a number
 * key, caught by an event filter on the boxes and frames, or by a click on its frame.
 */
#include "StrummingGuitarPage.h"

#include "HandlerGuard.h"
#include "ObjectNames.h"
#include "ProgramFolder.h"
#include "ScaledLabel.h"
#include "WaveFile.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace {

// The chords a beginner learns first, the common ones of the keys of C and G.
constexpr std::array<std::pair<const char *, const char *>, StrummingGuitarPage::slotCount> defaultChords{{
    {"C", "major"},
    {"A", "minor"},
    {"F", "major"},
    {"G", "major"},
    {"E", "minor"},
    {"D", "minor"},
    {"D", "major"},
    {"E", "major"},
}};

// The stroke's ring overlaps the next stroke by this much, while the hand damps it.
constexpr double dampSeconds = 0.04;
// Strokes kept ready; a change of tempo makes new lengths, so the old ones go now and then.
constexpr qsizetype soundCacheLimit = 64;
// Bars handed to the clock that its strokes may still name: those still in the stream.
constexpr qsizetype barsKept = 16;

// Each frame gets this as its Window colour in the constructor, but it only shows on the current
// slot, because selectSlot turns on background filling for that frame alone.
const QColor currentSlotColour(255, 233, 168);

// A rest, and any other value, falls through to the dot.
QString arrowOf(Stroke stroke) {
    switch (stroke) {
    case Stroke::Down:
        return QStringLiteral("↓");
    case Stroke::Up:
        return QStringLiteral("↑");
    case Stroke::Rest:
        break;
    }
    return QStringLiteral("·");
}

} // namespace

// The clock is made with Ring overlap and parented to the page, so Qt deletes it with the page.
StrummingGuitarPage::StrummingGuitarPage(QWidget *parent)
    : QWidget(parent), clock_(new BeatClock(BeatClock::Overlap::Ring, this)) {
    setObjectName(QStringLiteral("StrummingGuitarPage"));
    // The page takes the number keys itself, so a click on its background gives it the focus.
    setFocusPolicy(Qt::StrongFocus);

    // The box lists patterns in the order of strumPatterns(), so an index into one is an index
    // into the other. pattern(), updateStrokes and strokePlayed all rely on that.
    patternBox = named(new QComboBox(this), "PatternBox");
    for (const StrumPattern &pattern : strumPatterns())
        patternBox->addItem(pattern.name());
    patternBox->setAccessibleName(QStringLiteral("节奏型"));
    auto *patternCaption = new QLabel(QStringLiteral("节奏型"), this);
    patternCaption->setBuddy(patternBox);

    tempoBox = named(new QSpinBox(this), "TempoBox");
    tempoBox->setRange(40, 200);
    tempoBox->setValue(defaultTempo);
    tempoBox->setSuffix(QStringLiteral(" BPM"));
    tempoBox->setAccessibleName(QStringLiteral("速度"));
    auto *tempoCaption = new QLabel(QStringLiteral("速度"), this);
    tempoCaption->setBuddy(tempoBox);

    playButton = named(new QPushButton(QStringLiteral("播放"), this), "PlayButton");
    stopButton = named(new QPushButton(QStringLiteral("停止"), this), "StopButton");
    playButton->setEnabled(false); // until the chords are read
    stopButton->setEnabled(false);

    auto *top = new QHBoxLayout;
    top->addWidget(patternCaption);
    top->addWidget(patternBox);
    top->addSpacing(12);
    top->addWidget(tempoCaption);
    top->addWidget(tempoBox);
    top->addStretch();
    top->addWidget(playButton);
    top->addWidget(stopButton);

    messageLabel = named(new QLabel(this), "MessageLabel");
    messageLabel->setWordWrap(true);
    messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messageLabel->hide();

    chordLabel = scaledLabel(this, "ChordLabel", 3.0, true, QStringLiteral("当前和弦"));
    fingeringLabel = scaledLabel(this, "FingeringLabel", 1.2, false, QStringLiteral("指法"));
    patternLabel = scaledLabel(this, "PatternLabel", 1.6, false, QStringLiteral("节奏"));
    patternLabel->setTextFormat(Qt::RichText);

    auto *slotGrid = new QGridLayout;
    slotGrid->setSpacing(6);
    // Slots are numbered 1 to 8 for keys and names and indexed 0 to 7 in chordSlots. The grid has
    // four per row, so slot 6 goes to row (6−1)/4 = 1, column (6−1)%4 = 1.
    for (int slot = 1; slot <= slotCount; ++slot) {
        ChordSlot &chord = chordSlots[static_cast<std::size_t>(slot - 1)];
        chord.frame = new QFrame(this);
        chord.frame->setObjectName(QStringLiteral("ChordSlot%1").arg(slot));
        chord.frame->setFrameShape(QFrame::StyledPanel);
        chord.frame->setAccessibleName(QStringLiteral("和弦 %1").arg(slot));
        QPalette palette = chord.frame->palette();
        palette.setColor(QPalette::Window, currentSlotColour);
        chord.frame->setPalette(palette);
        // The filter on the frame lets a click anywhere on it choose the slot.
        chord.frame->installEventFilter(this);
        auto *number = new QLabel(QString::number(slot), chord.frame);
        QFont bold = number->font();
        bold.setBold(true);
        number->setFont(bold);
        number->setAlignment(Qt::AlignCenter);
        number->setToolTip(QStringLiteral("按 %1 键选用这个和弦").arg(slot));
        chord.keyBox = new QComboBox(chord.frame);
        chord.keyBox->setObjectName(QStringLiteral("KeyBox%1").arg(slot));
        chord.keyBox->setAccessibleName(QStringLiteral("和弦 %1 根音").arg(slot));
        chord.typeBox = new QComboBox(chord.frame);
        chord.typeBox->setObjectName(QStringLiteral("TypeBox%1").arg(slot));
        chord.typeBox->setAccessibleName(QStringLiteral("和弦 %1 类型").arg(slot));
        chord.typeBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        chord.typeBox->setMinimumContentsLength(6);
        // The chords' own names start with digits ("7", "9"): the boxes must not take the number keys.
        chord.keyBox->installEventFilter(this);
        chord.typeBox->installEventFilter(this);
        // The boxes stay empty and disabled until load() fills them.
        chord.keyBox->setEnabled(false);
        chord.typeBox->setEnabled(false);
        auto *layout = new QVBoxLayout(chord.frame);
        layout->setContentsMargins(6, 4, 6, 6);
        layout->setSpacing(3);
        layout->addWidget(number);
        layout->addWidget(chord.keyBox);
        layout->addWidget(chord.typeBox);
        slotGrid->addWidget(chord.frame, (slot - 1) / 4, (slot - 1) % 4);
    }
    // The pattern box gets the same filter, so a digit typed while it has focus switches chords
    // instead of jumping through patterns.
    patternBox->installEventFilter(this);

    auto *hint = new QLabel(QStringLiteral("按数字键 1–8 换和弦，播放时也可以换；点一下和弦框也行。"), this);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(messageLabel);
    layout->addStretch(1);
    layout->addWidget(chordLabel);
    layout->addWidget(fingeringLabel);
    layout->addWidget(patternLabel);
    layout->addStretch(1);
    layout->addLayout(slotGrid);
    layout->addWidget(hint);

    clock_->setObjectName(QStringLiteral("StrumClock"));
    connect(clock_, &BeatClock::beat, this, guardedSlot(this, &StrummingGuitarPage::strokePlayed));
    connect(playButton, &QPushButton::clicked, this,
            guardedSlot(this, &StrummingGuitarPage::playButtonClick));
    connect(stopButton, &QPushButton::clicked, this,
            guardedSlot(this, &StrummingGuitarPage::stopButtonClick));
    connect(patternBox, &QComboBox::currentIndexChanged, this,
            [this] { runGuarded([this] { patternChanged(); }); });
    connect(tempoBox, &QSpinBox::valueChanged, this, [this] { runGuarded([this] { tempoChanged(); }); });

    // With no chord data yet, this marks slot 1 and shows "--" with an empty fingering; the
    // pattern row is drawn with no step marked.
    selectSlot(1);
    showPatternStep(-1);
}

StrummingGuitarPage::~StrummingGuitarPage() {
    // Stopping here ends playback and clears bars_ before the page's members are destroyed.
    stop();
}

// std::exchange returns the old flag and sets it, so load() runs on the first show only. A failed
// load is not tried again on later shows.
void StrummingGuitarPage::showEvent(QShowEvent *event) {
    // The chords are read when the page is first opened, not while the toolbox opens.
    if (!std::exchange(loaded_, true))
        runGuarded([this] { load(); });
    QWidget::showEvent(event);
}

void StrummingGuitarPage::hideEvent(QHideEvent *event) {
    // Hiding stops playback, so the page does not go on strumming behind another page.
    stop();
    QWidget::hideEvent(event);
}

// On a read error the text goes to the message label, and the function returns before any slot is
// filled or connected. The boxes and the play button then stay disabled.
void StrummingGuitarPage::load() {
    try {
        data_.emplace(ChordData::load(findProgramFile(QLatin1String(ChordData::fileName))));
    } catch (const ChordDataError &error) {
        messageLabel->setText(QString::fromStdString(error.what()));
        messageLabel->show();
        return;
    }
    // Each slot gets every key and its default chord before its signals are connected, so setting
    // these defaults triggers no handler.
    for (int slot = 1; slot <= slotCount; ++slot) {
        const ChordSlot &chord = chordSlots[static_cast<std::size_t>(slot - 1)];
        const auto &[key, suffix] = defaultChords[static_cast<std::size_t>(slot - 1)];
        chord.keyBox->addItems(data_->keys());
        chord.keyBox->setCurrentText(QLatin1String(key));
        fillTypes(slot, QLatin1String(suffix));
        // A new key first refills the type list, keeping the previous suffix when the new key has
        // it, and then reports the change. The lambda holds a copy of the slot's widget pointers.
        connect(chord.keyBox, &QComboBox::currentIndexChanged, this, [this, slot, chord] {
            runGuarded([&] {
                fillTypes(slot, chord.typeBox->currentData().toString());
                chordChanged(slot);
            });
        });
        connect(chord.typeBox, &QComboBox::currentIndexChanged, this,
                [this, slot] { runGuarded([&] { chordChanged(slot); }); });
        chord.keyBox->setEnabled(true);
        chord.typeBox->setEnabled(true);
    }
    // Play is enabled only once all eight slots have been filled.
    playButton->setEnabled(true);
    showCurrentChord();
}

void StrummingGuitarPage::fillTypes(int slot, const QString &suffix) {
    // The chord types the key has, by the chords' names; the type chosen before stays when it can.
    QComboBox *keyBox = chordSlots[static_cast<std::size_t>(slot - 1)].keyBox;
    QComboBox *typeBox = chordSlots[static_cast<std::size_t>(slot - 1)].typeBox;
    // Blocked so that clearing and refilling the list does not fire the type box's handler with a
    // half-filled list. The key box's handler calls chordChanged itself once the list is complete.
    const QSignalBlocker blocker(typeBox);
    typeBox->clear();
    const QString key = keyBox->currentText();
    // Each item shows the chord's full name and carries the bare suffix as data; chordName,
    // chordNotes and showCurrentChord read that suffix back.
    for (const QString &type : data_->suffixes(key))
        typeBox->addItem(ChordData::chordName(key, type), type);
    // findData gives −1 when the new key lacks the old suffix; std::max turns that into the first
    // type.
    typeBox->setCurrentIndex(std::max(0, typeBox->findData(suffix)));
}

// A change to any other slot is neither shown nor heard until that slot is selected.
void StrummingGuitarPage::chordChanged(int slot) {
    if (slot != currentSlot_)
        return;
    showCurrentChord();
    // While playing, the new chord replaces the bar from the next stroke not yet in the stream.
    // Passing false does not restart the pattern at its first step.
    if (isPlaying())
        updateStrokes(false);
}

QString StrummingGuitarPage::chordName(int slot) const {
    if (!data_)
        return {};
    const ChordSlot &chord = chordSlots[static_cast<std::size_t>(slot - 1)];
    return ChordData::chordName(chord.keyBox->currentText(), chord.typeBox->currentData().toString());
}

// Only the first voicing of the chosen chord is used; a chord with no voicings gives an empty
// list.
QList<int> StrummingGuitarPage::chordNotes(int slot) const {
    if (!data_)
        return {};
    const ChordSlot &chord = chordSlots[static_cast<std::size_t>(slot - 1)];
    const QList<ChordVoicing> voicings =
        data_->voicings(chord.keyBox->currentText(), chord.typeBox->currentData().toString());
    return voicings.isEmpty() ? QList<int>{} : voicings.front().midiNotes();
}

// Numbers outside 1 to 8 are ignored. Every frame is restyled, so only the chosen one has a filled
// background, a two-pixel sunken frame and the property "current" set to true.
void StrummingGuitarPage::selectSlot(int slot) {
    if (slot < 1 || slot > slotCount)
        return;
    currentSlot_ = slot;
    for (int other = 1; other <= slotCount; ++other) {
        QFrame *frame = chordSlots[static_cast<std::size_t>(other - 1)].frame;
        const bool current = other == slot;
        frame->setProperty("current", current);
        frame->setAutoFillBackground(current);
        frame->setLineWidth(current ? 2 : 1);
        frame->setFrameShadow(current ? QFrame::Sunken : QFrame::Plain);
    }
    showCurrentChord();
    if (isPlaying())
        updateStrokes(false);
}

void StrummingGuitarPage::showCurrentChord() {
    // Before the chord file is read, the label shows "--" and the fingering stays empty.
    chordLabel->setText(data_ ? chordName(currentSlot_) : QStringLiteral("--"));
    const ChordSlot &chord = chordSlots[static_cast<std::size_t>(currentSlot_ - 1)];
    const QList<ChordVoicing> voicings =
        data_ ? data_->voicings(chord.keyBox->currentText(), chord.typeBox->currentData().toString())
              : QList<ChordVoicing>{};
    fingeringLabel->setText(voicings.isEmpty() ? QString() : voicings.front().tabText());
}

// An empty box gives index −1, which std::max turns into the first pattern.
const StrumPattern &StrummingGuitarPage::pattern() const {
    return strumPatterns()[std::max(0, patternBox->currentIndex())];
}

double StrummingGuitarPage::stepSeconds() const {
    return pattern().stepSeconds(tempoBox->value());
}

bool StrummingGuitarPage::isPlaying() const {
    return clock_->isRunning();
}

// Does nothing without chord data or while already playing. Resetting the last stroke makes
// lastStroke() report a rest until the first beat event arrives.
void StrummingGuitarPage::playButtonClick() {
    if (!data_ || isPlaying())
        return;
    lastStroke_ = Stroke::Rest;
    lastStrokeNotes_.clear();
    // The first bar must be in the clock, starting from step 0, before the clock starts.
    updateStrokes(true);
    // The first stroke sounds now, not one step later.
    if (!clock_->start(BeatClock::FirstBeat::Now))
        return;
    playButton->setEnabled(false);
    stopButton->setEnabled(true);
    stopButton->setFocus();
}

void StrummingGuitarPage::stopButtonClick() {
    stop();
    playButton->setFocus();
}

// Clearing bars_ makes strokePlayed ignore any beat event that still arrives for an old tag. Play
// is re-enabled only when chord data exists.
void StrummingGuitarPage::stop() {
    clock_->stop();
    bars_.clear();
    playButton->setEnabled(data_.has_value());
    stopButton->setEnabled(false);
    showPatternStep(-1);
}

// Builds one bar with one entry per pattern step, null for each rest. fromFirstStep is true when
// play starts or the pattern changes, and false for a change of chord or tempo.
void StrummingGuitarPage::updateStrokes(bool fromFirstStep) {
    // Rendered here, between the strokes; the stream takes them from its next stroke on.
    auto bar = std::make_shared<BeatSounds>();
    const auto steps = static_cast<std::int64_t>(pattern().steps().size());
    for (std::int64_t step = 0; step < steps; ++step)
        bar->beats.push_back(soundAt(step));
    bar->tag = nextBar_++;
    // The bar's pattern index and notes are recorded under its tag. strokePlayed can then tell
    // what a later beat came from, even after the page's settings have changed.
    bars_.insert(bar->tag, {std::max(0, patternBox->currentIndex()), chordNotes(currentSlot_)});
    // Only the last 16 tags are kept: inserting tag 20 drops tag 4, leaving 5 to 20. For tags
    // below 16 the unsigned subtraction wraps to a tag never used, so nothing is removed.
    bars_.remove(bar->tag - barsKept);
    // The step interval is read from the tempo box on every call; this is how tempoChanged takes
    // effect.
    clock_->setInterval(stepSeconds());
    clock_->setSounds(std::move(bar), fromFirstStep);
}

// Beats from bars no longer in bars_ are ignored: those from before a stop, or older than the 16
// kept.
void StrummingGuitarPage::strokePlayed(const BeatEvent &event) {
    const auto bar = bars_.constFind(event.tag);
    if (bar == bars_.constEnd())
        return;
    const StrumPattern &rhythm = strumPatterns()[bar->pattern];
    const Stroke stroke = rhythm.strokeAt(event.step);
    lastStroke_ = stroke;
    // The notes come from the bar rather than the current slot, so they match what was rendered
    // even if the chord has changed since.
    lastStrokeNotes_ = strokeNotes(bar->chordNotes, stroke);
    // A step is marked only while the bar's pattern is still the one shown; otherwise its index
    // would point into another pattern's arrows.
    if (bar->pattern == patternBox->currentIndex())
        showPatternStep(event.step);
}

// Reads the current pattern, tempo and slot, so it reflects whatever they are when updateStrokes
// runs.
MixerSamples StrummingGuitarPage::soundAt(std::int64_t step) {
    const StrumPattern &rhythm = pattern();
    const Stroke stroke = rhythm.strokeAt(step);
    if (stroke == Stroke::Rest)
        return nullptr;
    // The stroke rings until the next one and is damped as that one starts.
    const double seconds = rhythm.ticksToNextStroke(step) * stepSeconds() + dampSeconds;
    // Example: with steps of 0.25 s and the next stroke two steps on, the stroke lasts 2 × 0.25 +
    // 0.04 = 0.54 s.
    return strokeSound(chordNotes(currentSlot_), stroke, seconds);
}

// The cache key holds the stroke, its length rounded to whole samples and the chord's notes.
// Lengths that round to the same sample count share one sound; at 44100 samples a second, 0.54 s
// gives 23814 samples.
MixerSamples StrummingGuitarPage::strokeSound(const QList<int> &chordNotes, Stroke stroke, double seconds) {
    QString key = QString::number(static_cast<int>(stroke)) + u'|' +
                  QString::number(std::lround(seconds * string_.sampleRate())) + u'|';
    for (int note : chordNotes)
        key += QString::number(note) + u',';
    if (const auto found = sounds_.constFind(key); found != sounds_.constEnd())
        return *found;
    // When the cache reaches 64 entries it is emptied as a whole, so sounds for lengths from
    // earlier tempos are dropped with the rest.
    if (sounds_.size() >= soundCacheLimit)
        sounds_.clear();
    const std::vector<float> samples = strokeSamples(string_, chordNotes, stroke, seconds, dampSeconds);
    // When no samples come back the stroke sounds nothing, and that null result is cached like any
    // other.
    MixerSamples sound =
        samples.empty()
            ? nullptr
            : SoundMixer::decode(makeWaveFile({1, string_.sampleRate(), 16}, PluckedString::pcm16(samples)));
    sounds_.insert(key, sound);
    return sound;
}

void StrummingGuitarPage::patternChanged() {
    // The new rhythm starts on its first beat with the next step.
    if (isPlaying())
        updateStrokes(true);
    // The row is redrawn unmarked for the new pattern; strokePlayed marks it again once beats from
    // the new bar arrive.
    showPatternStep(-1);
}

// While stopped, the new tempo is simply read when play next starts.
void StrummingGuitarPage::tempoChanged() {
    if (isPlaying())
        updateStrokes(false);
}

// Three non-breaking spaces separate beats and one separates steps within a beat: with two steps
// per beat, down-up-down-up reads ↓ ↑   ↓ ↑. A step of −1 marks none; the marked arrow is bold and
// orange, which is why the label takes rich text.
void StrummingGuitarPage::showPatternStep(int step) {
    const StrumPattern &rhythm = pattern();
    QString text;
    for (int index = 0; index < static_cast<int>(rhythm.steps().size()); ++index) {
        if (index > 0)
            text += index % rhythm.stepsPerBeat() == 0 ? QStringLiteral("&nbsp;&nbsp;&nbsp;")
                                                       : QStringLiteral("&nbsp;");
        const QString arrow = arrowOf(rhythm.steps()[static_cast<std::size_t>(index)]);
        text += index == step ? QStringLiteral("<b><font color=\"#c05000\">%1</font></b>").arg(arrow) : arrow;
    }
    patternLabel->setText(text);
}

// Any modifier other than the keypad flag rules the key out, so top-row and keypad digits both
// count but Ctrl+1 does not. Qt's digit key codes are consecutive, so Key_3 − Key_0 is 3.
int StrummingGuitarPage::slotKey(const QKeyEvent *event) {
    if (event->modifiers() & ~Qt::KeypadModifier)
        return 0;
    if (event->key() < Qt::Key_1 || event->key() > Qt::Key_8)
        return 0;
    return event->key() - Qt::Key_0;
}

// Keys other than 1 to 8 go to QWidget's default handling.
void StrummingGuitarPage::keyPressEvent(QKeyEvent *event) {
    if (const int slot = slotKey(event)) {
        runGuarded([&] { selectSlot(slot); });
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Number keys are taken before the watched boxes can act on them. A mouse press on a slot's frame
// selects it, but the press is not consumed here; the base class's result is returned.
bool StrummingGuitarPage::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        if (const int slot = slotKey(static_cast<QKeyEvent *>(event))) {
            runGuarded([&] { selectSlot(slot); });
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        for (int slot = 1; slot <= slotCount; ++slot)
            if (watched == chordSlots[static_cast<std::size_t>(slot - 1)].frame)
                runGuarded([&] { selectSlot(slot); });
    }
    return QWidget::eventFilter(watched, event);
}
