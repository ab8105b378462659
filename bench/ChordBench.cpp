// What a click on a chord diagram costs the window thread before the sound is handed over, and what
// opening the chord chart costs: rendering a six-string strum of 2.65 s with the plucked-string
// synthesiser, and reading the whole chord file. Also what one stroke of the strumming guitar costs
// the window thread the first time it sounds (later ones come from its cache): the longest, a down
// stroke on every beat at 40 beats a minute (1.54 s), and a down-up eighth at 90 (0.37 s), rendered
// and made into the mixer's samples. Run: build/bench/chord_bench
#include "ChordData.h"
#include "PluckedString.h"
#include "SoundMixer.h"
#include "StrumPattern.h"
#include "WaveFile.h"

#include <benchmark/benchmark.h>

namespace {

void BM_StrumWave(benchmark::State &state) {
    const PluckedString string(static_cast<int>(state.range(0)));
    // G major, 320003: all six strings sound.
    const QList<int> notes{43, 47, 50, 55, 59, 67};
    for (auto _ : state)
        benchmark::DoNotOptimize(string.strumWave(notes));
}
BENCHMARK(BM_StrumWave)->Arg(22050)->Arg(44100)->Unit(benchmark::kMillisecond);

void BM_StrokeSound(benchmark::State &state) {
    const PluckedString string;
    const QList<int> notes{43, 47, 50, 55, 59, 67};
    const double seconds = state.range(0) / 1000.0;
    for (auto _ : state) {
        const std::vector<float> samples = strokeSamples(string, notes, Stroke::Down, seconds);
        benchmark::DoNotOptimize(
            SoundMixer::decode(makeWaveFile({1, string.sampleRate(), 16}, PluckedString::pcm16(samples))));
    }
}
BENCHMARK(BM_StrokeSound)->Arg(1540)->Arg(373)->Unit(benchmark::kMillisecond);

void BM_LoadChordFile(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ChordData::load(QStringLiteral(CHORD_DATA_FILE)));
}
BENCHMARK(BM_LoadChordFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
