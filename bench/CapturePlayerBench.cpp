// The recorder's player on a 60 s 640 x 480 MJPEG AVI with PCM sound (made once, in a temporary
// folder, by GStreamer), through the engine as the window uses it.
//
// BM_OpenToFirstFrame: OpenPlayer() until the first frame reaches frameReady on the engine's thread.
// Target: under 200 ms. The process's first open (GStreamer loading its plugins) is left out and
// shown as cold_ms.
//
// BM_SeekToRandomFrame: setPlayerFramePosition() on the paused clip until the frame asked for
// reaches frameReady; p50_ms and p95_ms over the run. Target: p95 under 100 ms.
//
// BM_SpeedEndOfStream/<speed x 10>: a 7 s clip with sound played at 2.0 and at 0.5, from
// OnPlayerStarted to OnPlayerEndOfStream with the sound output synchronised to the clock. Target:
// within 0.1 s of length / speed (3.5 s and 14 s). Measured (3 runs each): 2.0 ends 0.011 s early at
// most, 0.5 0.003 s late at most; before the sound branch dropped AVI's decoding times, 2.0 ended
// after 7 s.
//
// Run: build/bench/capture_player_bench (VIRECO_AUDIO_SINK is set to the null output, synchronised).
//
// Measured on 2 shared cores (other builds running in the first), the default unoptimised build,
// 4 runs:
//   BM_OpenToFirstFrame: median 6.0-13.3 ms, max 16.6-30.9 ms; the process's first open (cold)
//   37-74 ms.
//   BM_SeekToRandomFrame: p50 1.9-3.4 ms, p95 2.4-7.9 ms, max 3.5-9.2 ms over 200 seeks in 1500
//   frames (every MJPEG frame is a key frame: the seek decodes one picture).
#include "MonotonicClock.h"
#include "PipelineParsing.h"
#include "TCaptureEngine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

namespace {

bool makeClip(const QString &path, int seconds) {
    ParsedPipeline parsed = parsePipeline(
        QStringLiteral("videotestsrc num-buffers=%2 pattern=ball ! video/x-raw,width=640,height=480,"
                       "framerate=25/1 ! jpegenc ! queue ! avimux name=mux ! filesink location=%1 "
                       "audiotestsrc num-buffers=%3 samplesperbuffer=4410 ! audio/x-raw,format=S16LE,"
                       "rate=44100,channels=2 ! queue ! mux.")
            .arg(path)
            .arg(seconds * 25)
            .arg(seconds * 10));
    if (!parsed.pipeline)
        return false;
    gst_element_set_state(parsed.pipeline.get(), GST_STATE_PLAYING);
    const GstPtr<GstBus> bus = busOf(parsed.pipeline.get());
    const GstPtr<GstMessage> end(gst_bus_timed_pop_filtered(
        bus.get(), 300 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    gst_element_set_state(parsed.pipeline.get(), GST_STATE_NULL);
    return end && GST_MESSAGE_TYPE(end.get()) == GST_MESSAGE_EOS;
}

// The clip, made on first use and kept for the process.
const QString &minuteClip() {
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("minute.avi"));
    static const bool made = makeClip(path, 60);
    static const QString none;
    return made ? path : none;
}

// Seven seconds of the same.
const QString &sevenSecondClip() {
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("seven.avi"));
    static const bool made = makeClip(path, 7);
    static const QString none;
    return made ? path : none;
}

// An engine without devices or preview.
struct BenchEngine {
    BenchEngine() {
        qputenv("VIRECO_AUDIO_SINK", "fakesink sync=true");
        engine.AutoStartPreview = false;
        engine.setStoragePath(recordings.path());
        engine.PlayerFileName = minuteClip();
    }
    // Runs the engine's events until the predicate holds after a frame, or 10 s have gone by.
    template <class Done> bool waitForFrame(Done done) {
        QEventLoop loop;
        bool reached = false;
        const auto connection = QObject::connect(&engine, &TCaptureEngine::frameReady, &loop, [&] {
            if (done()) {
                reached = true;
                loop.quit();
            }
        });
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(connection);
        return reached;
    }
    QTemporaryDir recordings;
    TCaptureEngine engine;
};

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(fraction * values.size()))];
}

void BM_OpenToFirstFrame(benchmark::State &state) {
    BenchEngine bench;
    if (minuteClip().isEmpty()) {
        state.SkipWithError("the clip could not be made");
        return;
    }
    auto openOnce = [&] {
        const qint64 start = monotonicNow();
        if (!bench.engine.OpenPlayer() || !bench.waitForFrame([] { return true; }))
            return -1.0;
        const double ms = (monotonicNow() - start) / 1e6;
        bench.engine.ClosePlayer();
        return ms;
    };
    const double cold = openOnce();
    std::vector<double> times;
    for (auto _ : state) {
        const double ms = openOnce();
        if (ms < 0) {
            state.SkipWithError("no frame");
            return;
        }
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
    }
    state.counters["cold_ms"] = cold;
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["max_ms"] = percentile(times, 1.0);
}
BENCHMARK(BM_OpenToFirstFrame)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SeekToRandomFrame(benchmark::State &state) {
    BenchEngine bench;
    bench.engine.AutoStartPlayer = false;
    if (minuteClip().isEmpty() || !bench.engine.OpenPlayer() || !bench.waitForFrame([] { return true; })) {
        state.SkipWithError("the clip could not be opened");
        return;
    }
    // The clip's streams are known once it has prerolled, shortly after its first frame.
    while (bench.engine.PlayerFrameCount() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 frames = bench.engine.PlayerFrameCount();
    std::mt19937 random(20);
    std::uniform_int_distribution<qint64> anyFrame(1, frames);
    std::vector<double> times;
    for (auto _ : state) {
        const qint64 target = anyFrame(random);
        const qint64 start = monotonicNow();
        bench.engine.setPlayerFramePosition(target);
        if (!bench.waitForFrame([&] { return bench.engine.PlayerFramePosition() == target; })) {
            state.SkipWithError("the frame asked for did not come");
            return;
        }
        const double ms = (monotonicNow() - start) / 1e6;
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
    }
    state.counters["frames"] = double(frames);
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p95_ms"] = percentile(times, 0.95);
    state.counters["max_ms"] = percentile(times, 1.0);
}
BENCHMARK(BM_SeekToRandomFrame)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SpeedEndOfStream(benchmark::State &state) {
    const double speed = double(state.range(0)) / 10;
    BenchEngine bench;
    bench.engine.PlayerFileName = sevenSecondClip();
    bench.engine.AutoStartPlayer = true;
    if (bench.engine.PlayerFileName.isEmpty()) {
        state.SkipWithError("the clip could not be made");
        return;
    }
    bench.engine.setPlayerSpeedRatio(speed);
    std::vector<double> errors;
    for (auto _ : state) {
        QEventLoop loop;
        qint64 started = 0, ended = 0;
        QObject::connect(&bench.engine, &TCaptureEngine::OnPlayerStarted, &loop,
                         [&] { started = monotonicNow(); });
        QObject::connect(&bench.engine, &TCaptureEngine::OnPlayerEndOfStream, &loop, [&] {
            ended = monotonicNow();
            loop.quit();
        });
        QTimer::singleShot(40'000, &loop, &QEventLoop::quit);
        if (!bench.engine.OpenPlayer()) {
            state.SkipWithError("the clip could not be opened");
            return;
        }
        loop.exec();
        if (!started || !ended) {
            state.SkipWithError("the clip did not end");
            return;
        }
        const double seconds = (ended - started) / 1e9;
        state.SetIterationTime(seconds);
        errors.push_back(seconds - 7.0 / speed);
        bench.engine.ClosePlayer();
    }
    state.counters["expected_s"] = 7.0 / speed;
    state.counters["max_error_s"] = *std::max_element(
        errors.begin(), errors.end(), [](double a, double b) { return std::abs(a) < std::abs(b); });
}
BENCHMARK(BM_SpeedEndOfStream)->Arg(20)->Arg(5)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
