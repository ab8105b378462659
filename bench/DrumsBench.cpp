// The drum kit's costs: one buffer of the mix with a full set of voices (it must stay far below the
// buffer's own 5.8 ms, on GStreamer's streaming thread), the kit's sounds made or read on the page's
// first showing, and the time from a hit to its first samples leaving the mixer (real pipeline into
// TABVORA_AUDIO_SINK, a null output with clock sync when unset). Run: build/bench/drums_bench
#include "DrumSounds.h"
#include "SoundMixer.h"
#include "Sounds.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

void BM_MixOneBuffer(benchmark::State &state) {
    const auto voiceCount = static_cast<std::size_t>(state.range(0));
    const MixerSamples crash = SoundMixer::decode(drumSound(Drum::Crash));
    std::vector<MixerVoice> voices;
    std::vector<qint16> out(SoundMixer::framesPerBuffer * SoundMixer::channels);
    for (auto _ : state) {
        state.PauseTiming();
        if (voices.empty() || voices.front().remaining() < out.size())
            voices.assign(voiceCount, MixerVoice{1, crash, 0});
        state.ResumeTiming();
        mixVoices(out, voices);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixOneBuffer)->Arg(1)->Arg(SoundMixer::defaultVoiceCap)->Unit(benchmark::kMicrosecond);

void BM_SynthesiseKit(benchmark::State &state) {
    for (auto _ : state)
        for (Drum drum : drumKit)
            benchmark::DoNotOptimize(SoundMixer::decode(drumSound(drum)));
}
BENCHMARK(BM_SynthesiseKit)->Unit(benchmark::kMillisecond);

void BM_ReadKitFiles(benchmark::State &state) {
    QTemporaryDir dir;
    writeSoundFiles(dir.path());
    for (auto _ : state)
        for (Drum drum : drumKit) {
            QFile file(dir.filePath(drumFileName(drum)));
            file.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(SoundMixer::decode(file.readAll()));
        }
}
BENCHMARK(BM_ReadKitFiles)->Unit(benchmark::kMillisecond);

void BM_HitToMixer(benchmark::State &state) {
    if (qEnvironmentVariableIsEmpty("TABVORA_AUDIO_SINK"))
        qputenv("TABVORA_AUDIO_SINK", "fakesink sync=true");
    SoundMixer mixer;
    mixer.prepare();
    const MixerSamples snare = SoundMixer::decode(drumSound(Drum::Snare));
    std::vector<double> waits;
    for (auto _ : state) {
        QEventLoop loop;
        const QMetaObject::Connection done =
            QObject::connect(&mixer, &SoundMixer::voiceStarted, &loop, &QEventLoop::quit);
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        const auto hit = std::chrono::steady_clock::now();
        mixer.play(snare);
        loop.exec();
        waits.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - hit).count());
        QObject::disconnect(done);
    }
    std::sort(waits.begin(), waits.end());
    state.counters["p50_ms"] = waits[waits.size() / 2];
    state.counters["max_ms"] = waits.back();
}
BENCHMARK(BM_HitToMixer)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace
