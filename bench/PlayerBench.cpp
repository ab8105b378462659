// The song player's two delays a player hears.
//
// BM_OpenToFirstAudio: open() and play() of a 2 s MP3 until firstAudio, the first samples at the
// output. Target: under 150 ms. The first open of the process (GStreamer loading its plugins) is
// left out of the timing and shown as cold_ms.
//
// BM_LoopGap: an A-B loop from 200 ms to 600 ms; each iteration is one return from B to A. The gap is
// measured where the samples leave: the null output (fakesink sync=true) renders each buffer when the
// pipeline clock reaches it, and the gap is the time between the last buffer before the return ending
// and the first buffer after it being rendered (0 when the two follow each other; late data shows as
// a positive gap). Target: under 50 ms. A real audio device holds some 200 ms ahead in its ring
// buffer, which hides the seek's delay further; the null output itself holds nothing ahead, so this
// is the harder case.
//
// Run: build/bench/player_bench (TABVORA_AUDIO_SINK is set to the null output with handoffs).
//
// Measured on 2 shared cores, RelWithDebInfo, 7 runs:
//   BM_OpenToFirstAudio: median 2.8-4.0 ms, max 4.0-9.4 ms (the process's first open, cold,
//   17-51 ms); the first buffer rendered at 3.0-4.6 ms; the calling thread spends 0.4-1.4 ms in
//   open() and play() and 1.2-2.0 ms in close().
//   BM_LoopGap: per run the largest gap 0.03-4.9 ms for the MP3 and the WAVE file alike, never more
//   than the same measure between buffers in order (steady_jitter_ms 0.6-30 ms: the machine's wake-up
//   jitter); every return at 200 ms exactly. The answer to the loop's end has slack: the playback bin
//   queues data ahead of the output, so the source reaches B before the output does. A 60 ms delay
//   put into the answer still gave no gap; a 1.2 s one gave gaps of 0.6-1.2 s, so the measure does
//   see gaps.
#include "GstPtr.h"
#include "MediaPlayer.h"
#include "MonotonicClock.h"
#include "PipelineParsing.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace {

const char *const outputWithHandoffs = "fakesink sync=true signal-handoffs=true";

// Two seconds of 44.1 kHz stereo, made by GStreamer.
const struct {
    const char *name;
    const char *description;
} songs[] = {
    {"two.mp3", "audiotestsrc num-buffers=100 samplesperbuffer=882 ! audio/x-raw,rate=44100,channels=2 ! "
                "lamemp3enc target=bitrate cbr=true bitrate=128"},
    {"two.wav", "audiotestsrc num-buffers=100 samplesperbuffer=882 ! audio/x-raw,format=S16LE,rate=44100,"
                "channels=2 ! wavenc"},
};

QString songPath(int index) {
    static QTemporaryDir folder;
    static std::vector<QString> made;
    if (made.empty()) {
        for (const auto &song : songs) {
            const QString path = folder.filePath(QString::fromLatin1(song.name));
            const ParsedPipeline parsed =
                parsePipeline(QString::fromLatin1(song.description) +
                              QStringLiteral(" ! filesink location=\"%1\"").arg(path));
            if (!parsed.pipeline)
                qFatal("cannot make the song: %s", qPrintable(parsed.error));
            gst_element_set_state(parsed.pipeline.get(), GST_STATE_PLAYING);
            const GstPtr<GstMessage> end(
                gst_bus_timed_pop_filtered(busOf(parsed.pipeline.get()).get(), 10 * GST_SECOND,
                                           GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
            gst_element_set_state(parsed.pipeline.get(), GST_STATE_NULL);
            made.push_back(path);
        }
    }
    return made[static_cast<size_t>(index)];
}

// What the null output rendered, written on its streaming thread through fakesink's handoff signal,
// which every fakesink emits: the player's own pipeline needs no door for the bench. Times are
// CLOCK_MONOTONIC, the clock GStreamer's system clock runs on.
struct Renders {
    std::mutex mutex;
    std::optional<qint64> first;                // the first render since it was last cleared
    GstClockTime lastPts = GST_CLOCK_TIME_NONE; // stream time of the last buffer
    qint64 lastEnd = 0;                         // when the last buffer's samples end
    std::vector<double> gaps;                   // milliseconds, one per return to an earlier place
    std::vector<double> returnedTo;             // milliseconds, where each return went
    double steadyJitter = 0; // milliseconds, the largest such gap between buffers that follow each other
};

gboolean recordRender(GSignalInvocationHint *, guint count, const GValue *values, gpointer data) {
    const qint64 now = monotonicNow();
    if (count < 2)
        return TRUE;
    const auto *buffer = static_cast<const GstBuffer *>(g_value_get_boxed(&values[1]));
    auto &renders = *static_cast<Renders *>(data);
    const std::lock_guard lock(renders.mutex);
    if (!renders.first)
        renders.first = now;
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (GST_CLOCK_TIME_IS_VALID(renders.lastPts) && GST_CLOCK_TIME_IS_VALID(pts) && pts < renders.lastPts) {
        renders.gaps.push_back((now - renders.lastEnd) / 1e6);
        renders.returnedTo.push_back(pts / 1e6);
    } else if (GST_CLOCK_TIME_IS_VALID(renders.lastPts)) {
        renders.steadyJitter = std::max(renders.steadyJitter, std::abs(now - renders.lastEnd) / 1e6);
    }
    renders.lastPts = pts;
    renders.lastEnd = now + (GST_BUFFER_DURATION_IS_VALID(buffer) ? qint64(GST_BUFFER_DURATION(buffer)) : 0);
    return TRUE;
}

// The hook on every fakesink's handoff while it lives.
class RenderHook {
public:
    RenderHook() {
        // One fakesink loads the class whose signal the hook goes on.
        const GstPtr<GstElement> sample(gst_element_factory_make("fakesink", nullptr));
        gst_object_ref_sink(sample.get());
        signal_ = g_signal_lookup("handoff", G_OBJECT_TYPE(sample.get()));
        hook_ = g_signal_add_emission_hook(signal_, 0, recordRender, &renders, nullptr);
    }
    ~RenderHook() { g_signal_remove_emission_hook(signal_, hook_); }
    RenderHook(const RenderHook &) = delete;
    RenderHook &operator=(const RenderHook &) = delete;

    Renders renders;

private:
    guint signal_ = 0;
    gulong hook_ = 0;
};

bool outputHasHandoffs(benchmark::State &state) {
    if (qEnvironmentVariable("TABVORA_AUDIO_SINK") == QLatin1String(outputWithHandoffs))
        return true;
    state.SkipWithError("needs TABVORA_AUDIO_SINK unset: the output's renders are read from the null output");
    return false;
}

// Runs the event loop until done() or the time is up.
template <class Done> bool runUntil(Done &&done, int milliseconds) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_OpenToFirstAudio(benchmark::State &state) {
    if (!outputHasHandoffs(state))
        return;
    RenderHook hook;
    MediaPlayer player;
    std::optional<qint64> firstAudio;
    QObject::connect(&player, &MediaPlayer::firstAudio, [&](qint64 at) { firstAudio = at; });
    player.setFileName(songPath(0));
    struct Delays {
        double calls;     // open() and play() on the calling thread
        double signalled; // firstAudio
        double rendered;  // the first buffer rendered
    };
    const auto openAndPlay = [&]() -> std::optional<Delays> {
        firstAudio.reset();
        {
            const std::lock_guard lock(hook.renders.mutex);
            hook.renders.first.reset();
        }
        const qint64 start = monotonicNow();
        player.open();
        player.play();
        const qint64 returned = monotonicNow();
        const auto rendered = [&]() -> std::optional<qint64> {
            const std::lock_guard lock(hook.renders.mutex);
            return hook.renders.first;
        };
        if (!runUntil([&] { return firstAudio && rendered(); }, 5000))
            return std::nullopt;
        return Delays{(returned - start) / 1e6, (*firstAudio - start) / 1e6, (*rendered() - start) / 1e6};
    };
    const auto cold = openAndPlay();
    player.close();
    if (!cold) {
        state.SkipWithError("no first audio");
        return;
    }
    std::vector<double> calls;
    std::vector<double> signalled;
    std::vector<double> rendered;
    std::vector<double> closing;
    for (auto _ : state) {
        const auto delays = openAndPlay();
        const qint64 closeStart = monotonicNow();
        player.close();
        closing.push_back((monotonicNow() - closeStart) / 1e6);
        if (!delays) {
            state.SkipWithError("no first audio");
            return;
        }
        calls.push_back(delays->calls);
        signalled.push_back(delays->signalled);
        rendered.push_back(delays->rendered);
        state.SetIterationTime(delays->signalled / 1e3);
    }
    state.counters["cold_ms"] = cold->signalled;
    state.counters["median_ms"] = median(signalled);
    state.counters["max_ms"] = *std::max_element(signalled.begin(), signalled.end());
    state.counters["rendered_median_ms"] = median(rendered);
    // What the calling (window) thread spends inside the calls.
    state.counters["calls_median_ms"] = median(calls);
    state.counters["close_median_ms"] = median(closing);
}
BENCHMARK(BM_OpenToFirstAudio)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoopGap(benchmark::State &state) {
    if (!outputHasHandoffs(state))
        return;
    RenderHook hook;
    Renders &renders = hook.renders;
    MediaPlayer player;
    player.setFileName(songPath(static_cast<int>(state.range(0))));
    state.SetLabel(songs[state.range(0)].name);
    player.open();
    player.setLoop(200, 600);
    player.play();
    const auto returns = [&] {
        const std::lock_guard lock(renders.mutex);
        return renders.gaps.size();
    };
    for (auto _ : state) {
        const size_t before = returns();
        if (!runUntil([&] { return returns() > before; }, 3000)) {
            state.SkipWithError("the loop did not return");
            break;
        }
        const std::lock_guard lock(renders.mutex);
        state.SetIterationTime(std::max(renders.gaps[before], 0.0) / 1e3);
    }
    player.close();
    const std::lock_guard lock(renders.mutex);
    if (!renders.gaps.empty()) {
        state.counters["max_gap_ms"] = *std::max_element(renders.gaps.begin(), renders.gaps.end());
        state.counters["min_gap_ms"] = *std::min_element(renders.gaps.begin(), renders.gaps.end());
        const auto [low, high] = std::minmax_element(renders.returnedTo.begin(), renders.returnedTo.end());
        state.counters["returned_to_min_ms"] = *low;
        state.counters["returned_to_max_ms"] = *high;
        // The same measure between buffers in order, for comparison: the machine's wake-up jitter.
        state.counters["steady_jitter_ms"] = renders.steadyJitter;
    }
}
BENCHMARK(BM_LoopGap)->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("TABVORA_AUDIO_SINK"))
        qputenv("TABVORA_AUDIO_SINK", outputWithHandoffs);
    QCoreApplication app(argc, argv);
    ensureGstInitialised();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
