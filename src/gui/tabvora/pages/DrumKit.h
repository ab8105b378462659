#pragma once

#include "DrumSounds.h"
#include "SoundMixer.h"

#include <QWidget>

#include <map>

class QAbstractButton;
class QTimer;
class DrumPad;

// The drum kit page: a pad for each piece of the kit, laid out as the drummer sees the kit from the
// seat, played by a mouse press on a pad or by the key shown on it while the page is shown. A hit
// lights its pad up for a moment and sounds through the page's own mixer, so that hits overlap and
// a cymbal rings on under the next strokes. The sounds are the program folder's "sound" files;
// one that is missing there is made afresh.
class DrumKit : public QWidget {
    Q_OBJECT
public:
    explicit DrumKit(QWidget *parent = nullptr);
    ~DrumKit() override;

    // Plays the drum and lights its pad.
    void hit(Drum drum);
    // One step of the pads' fading light; FlashTimer runs while a pad is lit.
    void FlashTimerTimer();

    QAbstractButton *pad(Drum drum) const;
    // The pad's light: 1 at the hit, 0 when dark.
    double flashOf(Drum drum) const;
    SoundMixer &mixer() { return *mixer_; }
    // The sound a hit on the drum plays.
    MixerSamples soundOf(Drum drum);

    // The drum's name as the pad shows it ("底鼓" ...).
    static QString nameOf(Drum drum);

    QTimer *FlashTimer;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadSounds();
    void placePads();

    std::map<Drum, DrumPad *> pads_;
    std::map<Drum, MixerSamples> sounds_;
    SoundMixer *mixer_;
};
