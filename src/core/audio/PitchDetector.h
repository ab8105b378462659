#pragma once

#include <QtGlobal>

#include <complex>
#include <optional>
#include <span>
#include <vector>

// The pitch of a frame: its fundamental frequency and how periodic the frame is.
struct PitchEstimate {
    double frequency = 0; // Hz
    double clarity = 0;   // the normalised correlation at the period, up to 1 for a perfectly periodic frame
};

// McLeod's pitch method: the normalised square difference function of the frame, its first key
// maximum close to the highest one, refined by a parabola through the three samples around it.
// Frames too quiet or not periodic enough (noise) give no estimate. The range covers a guitar in
// standard tuning and anything tuned a little below it, to a little beyond two octaves above the high E
// string.
class PitchDetector {
public:
    static constexpr double lowestFrequency = 60.0;
    static constexpr double highestFrequency = 2000.0;
    // Below this level (RMS, full scale 1) a frame counts as silence.
    static constexpr double silenceLevel = 0.0018; // -55 dBFS
    // The first key maximum within this of the highest one counts as the period, the margin widened
    // by half of what the highest lacks of 1 (a noisy frame's maxima scatter more); earlier, lower
    // maxima belong to upper partials.
    static constexpr double keyMaximumMargin = 0.03;
    static constexpr double minimumClarity = 0.8;

    explicit PitchDetector(double sampleRate = 44100.0);

    double sampleRate() const { return sampleRate_; }

    // A frame must hold a little over two periods of a pitch to find it: some 1,800 samples at 44,100
    // per second for the lowest pitch, 90 for E6.
    std::optional<PitchEstimate> detect(std::span<const float> frame);
    std::optional<PitchEstimate> detect(std::span<const qint16> frame);

private:
    void correlate(int lags);

    double sampleRate_;
    int minLag_;
    int maxLag_;
    std::vector<double> frame_;
    std::vector<double> nsdf_;
    std::vector<std::complex<double>> spectrum_;
    std::vector<std::complex<double>> twiddles_;
};
