// The guitar tuner on tones of known pitch, fed hop by hop in simulated time (no sound device):
// every semitone from the low E (E2, 82.41 Hz) to E6 (1318.5 Hz), in tune and detuned by ±3, ±10
// and ±40 cents, as sines and as plucked strings, over a noise floor: a faint one (−65 dBFS RMS, a
// quiet room) for the targets, and a loud one (−40 dBFS) to see how the tuner bears it.
//  - accuracy: the readings from 0.2 s to 0.6 s into each tone, their error in cents; targets:
//    95th percentile at most 0.5 cent for sines and 1 cent for plucked strings.
//  - latency: from the first sample of a tone (after 0.2 s without it) to the first reading, and
//    that reading's error; targets: under 150 ms for E2, under 60 ms for the notes above A2.
//  - the cost of one estimate on the long and the short window.
// Run: build/bench/tuner_bench
#include "PitchDetector.h"
#include "TestTones.h"
#include "Tuner.h"
#include "TuningNote.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr double rate = 44100.0;
constexpr int lowE = 40, a2 = 45, highE = 88; // MIDI note numbers
constexpr double detunings[] = {-40, -10, -3, 0, 3, 10, 40};

enum Kind { Sine, Plucked };

std::vector<float> tone(Kind kind, double frequency, double seconds, unsigned seed) {
    return kind == Sine ? testtones::sine(frequency, seconds, rate)
                        : testtones::pluckedString(frequency, seconds, rate, seed);
}

// An input is never digital silence: white noise at the given RMS level, in dB below full scale.
void addNoiseFloor(std::vector<float> &samples, double decibels, unsigned seed) {
    const double amplitude = std::sqrt(3.0) * std::pow(10.0, decibels / 20.0); // of uniform noise
    const std::vector<float> noise = testtones::whiteNoise(samples.size() / rate + 1, rate, seed, amplitude);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] += noise[i];
}

struct Reading {
    double seconds; // since the first sample fed
    double frequency;
};

// Feeds the samples hop by hop and collects every reading with the time it came.
std::vector<Reading> readingsOf(const std::vector<float> &samples) {
    Tuner tuner;
    std::vector<Reading> readings;
    size_t fed = 0;
    QObject::connect(&tuner, &Tuner::reading, [&](const QString &, int, double frequency, double) {
        readings.push_back({fed / rate, frequency});
    });
    for (; fed + Tuner::hopSamples <= samples.size();) {
        const std::span<const float> hop(samples.data() + fed, Tuner::hopSamples);
        fed += Tuner::hopSamples;
        tuner.feed(hop);
    }
    return readings;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

void forEachTone(const std::function<void(int note, double cents, double frequency)> &f) {
    for (int note = lowE; note <= highE; ++note)
        for (double cents : detunings)
            f(note, cents, testtones::detuned(noteFrequency(note), cents));
}

void BM_TunerAccuracy(benchmark::State &state) {
    const Kind kind = static_cast<Kind>(state.range(0));
    for (auto _ : state) {
        std::vector<double> errors;
        int silentTones = 0;
        unsigned seed = 1;
        forEachTone([&](int, double, double frequency) {
            std::vector<float> samples = tone(kind, frequency, 0.6, ++seed);
            addNoiseFloor(samples, static_cast<double>(state.range(1)), seed);
            bool any = false;
            for (const Reading &r : readingsOf(samples))
                if (r.seconds >= 0.2) {
                    errors.push_back(std::abs(testtones::centsOff(frequency, r.frequency)));
                    any = true;
                }
            silentTones += any ? 0 : 1;
        });
        state.counters["p50_cents"] = percentile(errors, 0.50);
        state.counters["p95_cents"] = percentile(errors, 0.95);
        state.counters["max_cents"] = percentile(errors, 1.0);
        state.counters["readings"] = static_cast<double>(errors.size());
        state.counters["tones_unread"] = silentTones;
    }
}
BENCHMARK(BM_TunerAccuracy)
    ->ArgsProduct({{Sine, Plucked}, {-65, -40}})
    ->ArgNames({"plucked", "noise_dB"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_TunerLatency(benchmark::State &state) {
    const Kind kind = static_cast<Kind>(state.range(0));
    constexpr double lead = 0.2; // of silence before the tone
    for (auto _ : state) {
        std::vector<double> lowELatency, aboveA2Latency, firstErrors;
        int unread = 0;
        unsigned seed = 100;
        forEachTone([&](int note, double, double frequency) {
            std::vector<float> samples = testtones::silence(lead, rate);
            const std::vector<float> sound = tone(kind, frequency, 0.4, ++seed);
            samples.insert(samples.end(), sound.begin(), sound.end());
            addNoiseFloor(samples, static_cast<double>(state.range(1)), seed);
            const std::vector<Reading> readings = readingsOf(samples);
            if (readings.empty() || readings.front().seconds < lead) {
                ++unread;
                return;
            }
            const double latency = (readings.front().seconds - lead) * 1000.0;
            firstErrors.push_back(std::abs(testtones::centsOff(frequency, readings.front().frequency)));
            if (note == lowE)
                lowELatency.push_back(latency);
            else if (note > a2)
                aboveA2Latency.push_back(latency);
        });
        state.counters["E2_max_ms"] = percentile(lowELatency, 1.0);
        state.counters["aboveA2_p50_ms"] = percentile(aboveA2Latency, 0.5);
        state.counters["aboveA2_max_ms"] = percentile(aboveA2Latency, 1.0);
        state.counters["first_p95_cents"] = percentile(firstErrors, 0.95);
        state.counters["first_max_cents"] = percentile(firstErrors, 1.0);
        state.counters["tones_unread"] = unread;
    }
}
BENCHMARK(BM_TunerLatency)
    ->ArgsProduct({{Sine, Plucked}, {-65, -40}})
    ->ArgNames({"plucked", "noise_dB"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_DetectorEstimate(benchmark::State &state) {
    const std::vector<float> samples = testtones::pluckedString(82.41, 0.2, rate);
    const std::span<const float> window(samples.data() + samples.size() - state.range(0),
                                        static_cast<size_t>(state.range(0)));
    PitchDetector detector(rate);
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.detect(window));
}
BENCHMARK(BM_DetectorEstimate)
    ->Arg(Tuner::shortWindow)
    ->Arg(Tuner::longWindow)
    ->Unit(benchmark::kMicrosecond);

} // namespace
