#include "PitchDetector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace {

// In-place radix-2 transform; twiddles holds exp(-2πik/n) for k < n/2.
void transform(std::vector<std::complex<double>> &data, const std::vector<std::complex<double>> &twiddles) {
    const size_t n = data.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const size_t half = length / 2;
        const size_t stride = n / length;
        for (size_t start = 0; start < n; start += length)
            for (size_t k = 0; k < half; ++k) {
                const std::complex<double> odd = data[start + k + half] * twiddles[k * stride];
                data[start + k + half] = data[start + k] - odd;
                data[start + k] += odd;
            }
    }
}

} // namespace

PitchDetector::PitchDetector(double sampleRate)
    : sampleRate_(sampleRate), minLag_(std::max(2, static_cast<int>(sampleRate / highestFrequency))),
      maxLag_(static_cast<int>(std::ceil(sampleRate / lowestFrequency)) + 2) {}

// r(τ) = Σ x[j]·x[j+τ] for τ ≤ lags, through the power spectrum of the zero-padded frame.
void PitchDetector::correlate(int lags) {
    const size_t size = std::bit_ceil(frame_.size() + static_cast<size_t>(lags) + 1);
    if (twiddles_.size() != size / 2) {
        twiddles_.resize(size / 2);
        for (size_t k = 0; k < size / 2; ++k)
            twiddles_[k] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / size);
    }
    spectrum_.assign(size, {});
    std::copy(frame_.begin(), frame_.end(), spectrum_.begin());
    transform(spectrum_, twiddles_);
    // The inverse transform of a real power spectrum is the forward one of its conjugate, which is
    // itself.
    for (auto &bin : spectrum_)
        bin = std::norm(bin);
    transform(spectrum_, twiddles_);
    nsdf_.resize(static_cast<size_t>(lags) + 1);
    for (int lag = 0; lag <= lags; ++lag)
        nsdf_[lag] = spectrum_[lag].real() / static_cast<double>(size);
}

std::optional<PitchEstimate> PitchDetector::detect(std::span<const qint16> frame) {
    std::vector<float> samples(frame.size());
    std::transform(frame.begin(), frame.end(), samples.begin(), [](qint16 s) { return s / 32768.0f; });
    return detect(std::span<const float>(samples));
}

std::optional<PitchEstimate> PitchDetector::detect(std::span<const float> frame) {
    const int n = static_cast<int>(frame.size());
    // The period needs at least as many samples again to be compared with.
    const int lags = std::min(maxLag_, n / 2);
    if (lags < minLag_ + 2)
        return std::nullopt;

    // Without its mean, so that a DC offset or rumble does not look like a long period.
    double mean = 0;
    for (float s : frame)
        mean += s;
    mean /= n;
    frame_.resize(static_cast<size_t>(n));
    double energy = 0;
    for (int i = 0; i < n; ++i) {
        frame_[i] = frame[i] - mean;
        energy += frame_[i] * frame_[i];
    }
    if (std::sqrt(energy / n) < silenceLevel)
        return std::nullopt;

    // n'(τ) = 2·r(τ) / m(τ), m(τ) = Σ x[j]² + x[j+τ]² over the same pairs.
    correlate(lags);
    double m = 2 * energy;
    for (int lag = 0; lag <= lags; ++lag) {
        nsdf_[lag] = m > 0 ? 2 * nsdf_[lag] / m : 0;
        m -= frame_[lag] * frame_[lag] + frame_[n - 1 - lag] * frame_[n - 1 - lag];
    }

    // Key maxima: the highest point of each positive lobe after the first zero crossing.
    struct Peak {
        int lag;
        double value;
    };
    std::vector<Peak> keys;
    int lag = 1;
    while (lag <= lags && nsdf_[lag] > 0)
        ++lag;
    while (lag <= lags) {
        while (lag <= lags && nsdf_[lag] <= 0)
            ++lag;
        Peak best{-1, 0};
        while (lag <= lags && nsdf_[lag] > 0) {
            if (nsdf_[lag] > best.value)
                best = {lag, nsdf_[lag]};
            ++lag;
        }
        // A lobe cut off by the end of the lags has no known peak.
        if (best.lag >= minLag_ && best.lag < lags)
            keys.push_back(best);
    }
    if (keys.empty())
        return std::nullopt;
    const double highest = std::max_element(keys.begin(), keys.end(), [](const Peak &a, const Peak &b) {
                               return a.value < b.value;
                           })->value;
    // The first key maximum nearly as high as the highest: a clean tone's period stands out
    // clearly above its octave, a noisy one's less so.
    const double threshold = highest - (keyMaximumMargin + 0.5 * (1.0 - highest));
    const Peak chosen =
        *std::find_if(keys.begin(), keys.end(), [&](const Peak &p) { return p.value >= threshold; });

    const double before = nsdf_[chosen.lag - 1];
    const double after = nsdf_[chosen.lag + 1];
    const double curve = before - 2 * chosen.value + after;
    const double shift = curve < 0 ? 0.5 * (before - after) / curve : 0.0;
    const double clarity = chosen.value - 0.25 * (before - after) * shift;
    if (clarity < minimumClarity)
        return std::nullopt;
    return PitchEstimate{sampleRate_ / (chosen.lag + shift), std::min(clarity, 1.0)};
}
