#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <vector>

// How a plucked string sounds.
struct PluckedStringTone {
    // Time for the ring to fall by 60 dB.
    double decaySeconds = 2.5;
    // 0: a soft thumb (the noise burst low-passed), 1: a hard pick (plain noise).
    double brightness = 0.6;
    // Peak level of the pluck's noise burst, before the ring builds up and dies away.
    double amplitude = 0.5;
};

// A plucked string after Karplus and Strong: a burst of noise circulating in a delay line one period
// long, softened by a two-point average on every round, so that high partials die first as on a real
// string. A first-order all-pass filter supplies the fraction of a sample the period needs, so that
// the pitch is exact rather than rounded to whole samples.
class PluckedString {
public:
    using Tone = PluckedStringTone;

    explicit PluckedString(int sampleRate = 44100, Tone tone = {});

    int sampleRate() const { return sampleRate_; }
    const Tone &tone() const { return tone_; }

    // One note, `seconds` long, as samples between -1 and 1. The same seed gives the same samples.
    std::vector<float> pluck(double frequency, double seconds, std::uint32_t seed = 1) const;
    std::vector<float> pluckNote(int midiNote, double seconds, std::uint32_t seed = 1) const {
        return pluck(frequencyOf(midiNote), seconds, seed);
    }
    // Equal temperament, A4 (MIDI 69) at 440 Hz.
    static double frequencyOf(int midiNote);

    // A strum across the notes in the order given (low to high for a down stroke), each string
    // plucked `spacingSeconds` after the one before and left to ring `ringSeconds`; mixed and brought
    // to a peak just under full scale, never clipped. Lasts (notes - 1) * spacing + ring seconds.
    std::vector<float> strum(const QList<int> &midiNotes, double spacingSeconds = 0.03,
                             double ringSeconds = 2.5) const;
    // The strum as a mono 16-bit PCM WAVE file, to be played as a clip.
    QByteArray strumWave(const QList<int> &midiNotes, double spacingSeconds = 0.03,
                         double ringSeconds = 2.5) const;

    // 16-bit signed little-endian PCM; values outside -1..1 are held at full scale.
    static QByteArray pcm16(const std::vector<float> &samples);

private:
    int sampleRate_;
    Tone tone_;
};
