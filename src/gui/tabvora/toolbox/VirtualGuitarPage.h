#pragma once

#include "Accessibility.h"
#include "Fretboard.h"
#include "PluckedString.h"
#include "SoundMixer.h"

#include <QWidget>

#include <map>

class QLabel;

// The toolbox's page "虚拟吉他": a fretboard in standard tuning whose strings sound when pressed at a
// fret, several ringing together through the page's own mixer, with the note's name and frequency
// shown above the board. Every note is synthesised as a plucked string the first time it is played
// and kept. What rings stops when the page is hidden or closed.
class VirtualGuitarPage : public QWidget {
    Q_OBJECT
public:
    static constexpr double ringSeconds = 2.5;

    explicit VirtualGuitarPage(QWidget *parent = nullptr);
    ~VirtualGuitarPage() override;

    // Plays the string at the fret and names the note.
    void pluck(FretPosition position);
    // The sound of a MIDI note, made on first use.
    MixerSamples soundOf(int midiNote);
    void showPlaybackError(const QString &message);

    SoundMixer &mixer() { return mixer_; }

    QLabel *instructionLabel;
    ReadingLabel *noteLabel;
    ReadingLabel *placeLabel;
    ReadingLabel *frequencyLabel;
    Fretboard *fretboard;
    ReadingLabel *statusLabel;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    SoundMixer mixer_;
    PluckedString synthesiser_;
    std::map<int, MixerSamples> sounds_;
};

// "5弦 空弦", "1弦 12品": a place as a guitarist names it, strings counted from the high e (1).
QString placeCaption(FretPosition position);
