#pragma once

#include "Accessibility.h"
#include "BeatClock.h"
#include "ChordData.h"
#include "PluckedString.h"
#include "StrumPattern.h"

#include <QHash>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QSpinBox;

// The toolbox's page "赖人吉他": eight chords to choose from, a strumming rhythm and a tempo; "播放"
// strums the current chord in time, round and round, until "停止". The number keys 1 to 8 choose
// the chord, while it plays as well, so that a song's changes can be played with one hand: a new
// chord, rhythm or tempo is heard from the next stroke not yet in the stream. The chords are the
// chord chart's (the first voicing of each); the sound is our plucked string, mixed into the page's
// own audio stream (a BeatClock) at each stroke's exact place, so that the rhythm holds however busy
// the window is. Each stroke rings until the next one comes and is then damped, as the strumming
// hand does. Everything stops when the page is hidden or closed.
class StrummingGuitarPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int slotCount = 8;
    static constexpr int defaultTempo = 90;

    explicit StrummingGuitarPage(QWidget *parent = nullptr);
    ~StrummingGuitarPage() override;

    // One of the eight chords: its number, the key and the chord type (listed by the chord's name).
    struct ChordSlot {
        QFrame *frame;
        QComboBox *keyBox;
        QComboBox *typeBox;
    };
    std::array<ChordSlot, slotCount> chordSlots{};
    QComboBox *patternBox;
    QSpinBox *tempoBox;
    QPushButton *playButton;
    QPushButton *stopButton;
    // The current chord's name, and its fingering.
    ReadingLabel *chordLabel;
    ReadingLabel *fingeringLabel;
    // The pattern's strokes as arrows, the one just played marked.
    ReadingLabel *patternLabel;
    // Why nothing can be played, when the chord file cannot be read.
    QLabel *messageLabel;

    // "播放" and "停止".
    void playButtonClick();
    void stopButtonClick();
    // A step of the pattern went into the stream: shows it and what it sounded.
    void strokePlayed(const BeatEvent &event);

    // The current chord, by its number 1 to 8.
    int currentSlot() const { return currentSlot_; }
    void selectSlot(int slot);
    bool isPlaying() const;
    const StrumPattern &pattern() const;
    // The length of one step at the chosen tempo.
    double stepSeconds() const;

    // A chord's name ("Am") and the notes of its first voicing, low to high; empty when there is
    // no chord data.
    QString chordName(int slot) const;
    QList<int> chordNotes(int slot) const;
    // The stroke of the last step played (a rest too) and its notes in the order they sounded.
    Stroke lastStroke() const { return lastStroke_; }
    const QList<int> &lastStrokeNotes() const { return lastStrokeNotes_; }

    BeatClock &clock() { return *clock_; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load();
    void fillTypes(int slot, const QString &suffix);
    void chordChanged(int slot);
    void patternChanged();
    void tempoChanged();
    void stop();
    void showCurrentChord();
    void showPatternStep(int step);
    // The number key of a key press, 0 when it is not one of 1 to 8.
    static int slotKey(const QKeyEvent *event);
    // The sound of the pattern's stroke at a step, in the current chord; null for a rest.
    MixerSamples soundAt(std::int64_t step);
    MixerSamples strokeSound(const QList<int> &chordNotes, Stroke stroke, double seconds);
    // Hands the clock the strokes of a bar in the current chord, rhythm and tempo.
    void updateStrokes(bool fromFirstStep);

    // What a bar of strokes handed to the clock was made of, by its tag.
    struct Bar {
        int pattern;
        QList<int> chordNotes;
    };

    std::optional<ChordData> data_;
    bool loaded_ = false;
    int currentSlot_ = 1;
    Stroke lastStroke_ = Stroke::Rest;
    QList<int> lastStrokeNotes_;
    PluckedString string_;
    QHash<QString, MixerSamples> sounds_;
    QHash<quint64, Bar> bars_;
    quint64 nextBar_ = 1;
    BeatClock *clock_;
};
