/*
 * Builds the virtual guitar page: labels above a Fretboard whose plucked signal runs pluck, which
 * marks the position, names the note and its frequency, and hands that note's sample buffer to the
 * page's own SoundMixer. Each MIDI note is synthesised once by the PluckedString and kept in
 * sounds_ as 16-bit samples repeated across every mixer channel. The mixer is prepared when the
 * page shows and stopped when it hides or is destroyed. Playback errors arrive from the mixer and
 * stay in the status label until a later play succeeds.
 */
#include "VirtualGuitarPage.h"

#include "HandlerGuard.h"
#include "ObjectNames.h"
#include "ScaledLabel.h"
#include "TuningNote.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Six strings may ring at once; a softer pluck than a lone note keeps their sum under full scale.
PluckedString::Tone guitarTone() {
    PluckedString::Tone tone;
    // The decay uses the same ringSeconds that soundOf asks the synthesiser to render for each
    // note.
    tone.decaySeconds = VirtualGuitarPage::ringSeconds;
    tone.amplitude = 0.35;
    return tone;
}

} // namespace

QString placeCaption(FretPosition position) {
    // Strings are counted down from Fretboard::strings: with six strings, position.string 1 reads
    // as "5弦". Fret 0 is the open string (空弦).
    const int string = Fretboard::strings - position.string;
    return position.fret == 0 ? QStringLiteral("%1弦 空弦").arg(string)
                              : QStringLiteral("%1弦 %2品").arg(string).arg(position.fret);
}

VirtualGuitarPage::VirtualGuitarPage(QWidget *parent)
    : QWidget(parent), synthesiser_(SoundMixer::sampleRate, guitarTone()) {
    auto *layout = new QVBoxLayout(this);
    instructionLabel =
        named(new QLabel(QStringLiteral("点击琴弦上的品位即可发声，按住鼠标划过琴弦可以扫弦。"), this),
              "InstructionLabel");
    instructionLabel->setWordWrap(true);
    layout->addWidget(instructionLabel);

    noteLabel = scaledLabel(this, "NoteLabel", 2.6, true, QStringLiteral("音名"));
    layout->addWidget(noteLabel);
    auto *details = new QHBoxLayout;
    placeLabel = scaledLabel(this, "PlaceLabel", 1.1, false, QStringLiteral("位置"));
    frequencyLabel = scaledLabel(this, "FrequencyLabel", 1.1, false, QStringLiteral("频率"));
    details->addStretch();
    details->addWidget(placeLabel);
    details->addSpacing(24);
    details->addWidget(frequencyLabel);
    details->addStretch();
    layout->addLayout(details);

    fretboard = named(new Fretboard(this), "Fretboard");
    layout->addWidget(fretboard, 1);
    statusLabel = scaledLabel(this, "StatusLabel", 1.0, false);
    statusLabel->setWordWrap(true);
    layout->addWidget(statusLabel);

    // Shows "--" until the first pluck names a note.
    noteLabel->setText(QStringLiteral("--"));
    connect(fretboard, &Fretboard::plucked, this, guardedSlot(this, &VirtualGuitarPage::pluck));
    connect(&mixer_, &SoundMixer::playbackError, this,
            guardedSlot(this, &VirtualGuitarPage::showPlaybackError));
}

VirtualGuitarPage::~VirtualGuitarPage() {
    // Runs before any member is destroyed, so nothing is still streaming from the cached buffers
    // when sounds_ goes.
    mixer_.stop();
}

MixerSamples VirtualGuitarPage::soundOf(int midiNote) {
    // operator[] inserts an empty entry for a new note; the null check below then fills it in
    // place.
    MixerSamples &sound = sounds_[midiNote];
    if (!sound) {
        const std::vector<float> mono =
            synthesiser_.pluckNote(midiNote, ringSeconds, static_cast<std::uint32_t>(midiNote));
        // Interleaved frames: mono sample i goes to slots i * channels + channel, so with two
        // channels sample 3 fills slots 6 and 7.
        auto stereo = std::make_shared<std::vector<qint16>>(mono.size() * SoundMixer::channels);
        for (std::size_t i = 0; i < mono.size(); ++i) {
            // Clamping before scaling keeps out-of-range synthesis from wrapping the qint16. For
            // example, 0.5 becomes lround(16383.5) = 16384.
            const auto value = static_cast<qint16>(std::lround(std::clamp(mono[i], -1.0f, 1.0f) * 32767));
            for (int channel = 0; channel < SoundMixer::channels; ++channel)
                (*stereo)[i * SoundMixer::channels + static_cast<std::size_t>(channel)] = value;
        }
        // Stored through the map reference, so later plucks of this note get the same shared
        // buffer.
        sound = std::move(stereo);
    }
    return sound;
}

void VirtualGuitarPage::pluck(FretPosition position) {
    const int note = Fretboard::midiNote(position);
    fretboard->setMarked(position);
    noteLabel->setText(noteName(note));
    placeLabel->setText(placeCaption(position));
    frequencyLabel->setText(QStringLiteral("%1 Hz").arg(noteFrequency(note), 0, 'f', 2));
    // The status is cleared only when play reports success, so an error message stays until a note
    // actually sounds.
    if (mixer_.play(soundOf(note))) {
        statusLabel->clear();
        statusLabel->setToolTip({});
    }
}

void VirtualGuitarPage::showPlaybackError(const QString &message) {
    // Said once on the page rather than in a box on every press.
    statusLabel->setText(QStringLiteral("无法播放声音，请检查音频输出设备。"));
    statusLabel->setToolTip(message);
}

void VirtualGuitarPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The mixer is readied each time the page comes into view, balancing the stop in hideEvent.
    mixer_.prepare();
}

void VirtualGuitarPage::hideEvent(QHideEvent *event) {
    // Nothing streams while the page is out of sight; strings still ringing stop with it.
    mixer_.stop();
    QWidget::hideEvent(event);
}
