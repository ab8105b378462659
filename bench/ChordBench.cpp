// What a click on a chord diagram costs the window thread before the sound is handed over, and what
// opening the chord chart costs: rendering a six-string strum of 2.65 s with the plucked-string
// synthesiser, and reading the whole chord file. Run: build/bench/chord_bench
#include "ChordData.h"
#include "PluckedString.h"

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

void BM_LoadChordFile(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ChordData::load(QStringLiteral(CHORD_DATA_FILE)));
}
BENCHMARK(BM_LoadChordFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
