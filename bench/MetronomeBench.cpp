// The beat as a player hears it: the browser's metronome and the strumming guitar at 120 beats a
// minute for 60 s, through their windows as a player uses them, quiet and with two CPU-bound
// processes beside them (started here, ended with the run).
//
// Click times come from the output stream's position: the running time at which each click's (or
// stroke's) first sample is rendered by a sink synchronised to the clock (a fakesink with
// handoffs, TABVORA_AUDIO_SINK). Each is compared with a perfect grid from the first one:
// p50/p99/max deviation in ms; lost (a gap over 1.5 beats) and doubled (under half a beat) clicks.
// The metronome's clicks are found in the samples that reach the sink; the strokes, which ring into
// one another, by the frames the stream reports for them.
//
// BM_DriftOverTenMinutes renders ten minutes of beats directly and says how far the last one is
// from where a perfect clock puts it.
//
// Targets: p99 deviation <= 2 ms, no lost or doubled click, drift over 10 minutes <= 1 ms.
// Run: build/bench/metronome_bench
//
// Measured on 2 shared cores (other helpers' builds running, load average 5-6), RelWithDebInfo,
// the stream's thread at SCHED_FIFO (the process may raise it):
//   metronome, quiet:       121-122 clicks of 121-122, none lost or doubled, p99 0.14-0.66 ms, max 0.68 ms
//   metronome, two hogs:    121 of 121, none lost or doubled, p99 0.08-0.14 ms, max 0.19 ms
//   strumming, quiet:       244 of 244, none lost or doubled, p99 0.10-0.21 ms, max 0.21 ms
//   strumming, two hogs:    244 of 244, none lost or doubled, p99 0.12 ms, max 0.18 ms
//   drift over ten minutes: 0 ms (1,200 and 2,400 beats at their exact frames)
// Where no real-time priority is granted (capsh --drop=cap_sys_nice), two hogs: none lost or
// doubled, p99 11.5 ms (metronome) and 17.1 ms (strumming): the null sink's own wake-ups are late;
// a sound card plays the samples from its buffer of 100 ms at their places all the same.
#include "BenchSupport.h"

#include "BeatClock.h"
#include "FullScreenBrowser.h"
#include "Metronome.h"
#include "PipelineOwner.h"
#include "StrummingGuitarPage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <gst/gst.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace {

constexpr int rate = BeatRenderer::sampleRate;

// What the sink rendered: each buffer's first frame and the running time it was rendered at, and
// where sound starts after at least 10 ms of silence.
struct SinkLog {
    std::mutex lock;
    std::vector<std::pair<qint64, qint64>> buffers; // first frame, running time in ns
    std::vector<qint64> onsets;                     // frames
    qint64 silentFrames = rate;
    bool realtime = false;
};

bool watchSink(BeatClock &clock, const std::shared_ptr<SinkLog> &log) {
    PipelineOwner *output = clock.output();
    const GstPtr<GstElement> sink = output ? elementByName(output->get(), "output") : nullptr;
    if (!sink || !g_object_class_find_property(G_OBJECT_GET_CLASS(sink.get()), "signal-handoffs"))
        return false;
    g_object_set(sink.get(), "signal-handoffs", TRUE, nullptr);
    output->connectSignal(
        sink.get(), "handoff",
        G_CALLBACK(+[](GstElement *element, GstBuffer *buffer, GstPad *, gpointer data) {
            SinkLog &log = PipelineOwner::dataOf<SinkLog>(data);
            const GstPtr<GstClock> clock(gst_element_get_clock(element));
            if (!clock)
                return;
            const auto running = qint64(gst_clock_get_time(clock.get()) - gst_element_get_base_time(element));
            const auto first = qint64(gst_util_uint64_scale(GST_BUFFER_PTS(buffer), rate, GST_SECOND));
            GstMapInfo map;
            if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
                return;
            const auto *samples = reinterpret_cast<const qint16 *>(map.data);
            const std::lock_guard guard(log.lock);
            log.realtime = sched_getscheduler(0) == SCHED_FIFO;
            log.buffers.emplace_back(first, running);
            for (gsize i = 0; i < map.size / sizeof(qint16); i += BeatRenderer::channels) {
                if (samples[i] == 0) {
                    ++log.silentFrames;
                    continue;
                }
                if (log.silentFrames >= rate / 100)
                    log.onsets.push_back(first + qint64(i / BeatRenderer::channels));
                log.silentFrames = 0;
            }
            gst_buffer_unmap(buffer, &map);
        }),
        log);
    return true;
}

// When the sink rendered a frame, in seconds of running time; -1 when it never did.
double renderedAt(const SinkLog &log, qint64 frame) {
    auto after = std::upper_bound(log.buffers.begin(), log.buffers.end(),
                                  std::pair<qint64, qint64>(frame, std::numeric_limits<qint64>::max()));
    if (after == log.buffers.begin())
        return -1;
    const auto &[first, running] = *std::prev(after);
    if (frame - first >= BeatClock::framesPerBuffer)
        return -1;
    return (double(running) + double(frame - first) * 1e9 / rate) / 1e9;
}

// How many frames of the stream the sink rendered.
qint64 renderedFrames(const SinkLog &log) {
    return log.buffers.empty() ? 0 : log.buffers.back().first + BeatClock::framesPerBuffer;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

// The figures of a run: click times against a perfect grid from the first, every beatSeconds.
void report(benchmark::State &state, const std::vector<double> &times, double beatSeconds, double expected,
            bool realtime) {
    std::vector<double> deviations;
    int lost = 0, doubled = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        if (i > 0) {
            const double gap = times[i] - times[i - 1];
            lost += gap > 1.5 * beatSeconds ? int(std::lround(gap / beatSeconds)) - 1 : 0;
            doubled += gap < 0.5 * beatSeconds;
        }
        const double beat = std::round((times[i] - times.front()) / beatSeconds);
        deviations.push_back(std::abs(times[i] - times.front() - beat * beatSeconds) * 1000);
    }
    state.counters["clicks"] = double(times.size());
    state.counters["expected"] = expected;
    state.counters["lost"] = lost;
    state.counters["doubled"] = doubled;
    state.counters["p50_dev_ms"] = percentile(deviations, 0.50);
    state.counters["p99_dev_ms"] = percentile(deviations, 0.99);
    state.counters["max_dev_ms"] = percentile(deviations, 1.0);
    state.counters["realtime"] = realtime;
}

void runFor(int seconds) {
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000 + 600, &loop, &QEventLoop::quit);
    loop.exec();
}

// range(0): seconds; range(1): CPU-bound processes beside it.
void BM_MetronomeAt120(benchmark::State &state) {
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(Qt::white);
        TForm3 browser(picture);
        browser.show();
        const CpuHogs hogs(int(state.range(1)), seconds + 5);
        browser.Edit1->setText(QStringLiteral("120"));
        browser.SpeedButton4->click();
        auto log = std::make_shared<SinkLog>();
        if (!watchSink(browser.Timer2->clock(), log)) {
            state.SkipWithError("TABVORA_AUDIO_SINK is not a fakesink");
            return;
        }
        runFor(seconds);
        browser.SpeedButton4->click();

        const std::lock_guard guard(log->lock);
        std::vector<double> times;
        for (const qint64 onset : log->onsets)
            times.push_back(renderedAt(*log, onset));
        // Every beat of the stream the sink rendered, the first one interval after the start.
        report(state, times, 0.5, std::floor(double(renderedFrames(*log)) / (0.5 * rate)), log->realtime);
    }
}
BENCHMARK(BM_MetronomeAt120)
    ->Args({60, 0})
    ->Args({60, 2})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The strumming guitar's "下上" at 120: a stroke every eighth, down and up by turns.
void BM_StrummingAt120(benchmark::State &state) {
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        StrummingGuitarPage page;
        page.show();
        page.patternBox->setCurrentIndex(1);
        page.tempoBox->setValue(120);
        const CpuHogs hogs(int(state.range(1)), seconds + 5);
        std::vector<qint64> strokes;
        QObject::connect(&page.clock(), &BeatClock::beat, &page, [&](const BeatEvent &event) {
            if (event.sounded)
                strokes.push_back(event.frame);
        });
        page.playButtonClick();
        auto log = std::make_shared<SinkLog>();
        if (!page.isPlaying() || !watchSink(page.clock(), log)) {
            state.SkipWithError("no chords, or TABVORA_AUDIO_SINK is not a fakesink");
            return;
        }
        runFor(seconds);
        page.stopButtonClick();

        const std::lock_guard guard(log->lock);
        std::vector<double> times;
        for (const qint64 frame : strokes)
            if (const double at = renderedAt(*log, frame); at >= 0)
                times.push_back(at);
        // Every step of the stream the sink rendered, the first one at its start.
        report(state, times, 0.25, std::floor(double(renderedFrames(*log) - 1) / (0.25 * rate)) + 1,
               log->realtime);
    }
}
BENCHMARK(BM_StrummingAt120)
    ->Args({60, 0})
    ->Args({60, 2})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Ten minutes of beats rendered as the stream renders them: the last one against a perfect clock.
void BM_DriftOverTenMinutes(benchmark::State &state) {
    for (auto _ : state) {
        for (const double interval : {0.5, 0.25}) {
            BeatRenderer renderer(BeatRenderer::Overlap::Ring);
            renderer.setInterval(interval);
            const MixerSamples click = std::make_shared<const std::vector<qint16>>(2000, qint16(1000));
            renderer.setSounds(std::make_shared<const BeatSounds>(BeatSounds{{click}, 0}));
            renderer.start(BeatRenderer::FirstBeat::AfterInterval);
            std::vector<qint16> buffer(BeatClock::framesPerBuffer * BeatRenderer::channels);
            std::vector<BeatEvent> beats;
            for (qint64 frame = 0; frame <= 600LL * rate; frame += BeatClock::framesPerBuffer)
                renderer.render(buffer, beats);
            const double drift = (double(beats.back().frame) / rate - double(beats.size()) * interval) * 1000;
            state.counters[interval == 0.5 ? "metronome_drift_ms" : "strumming_drift_ms"] = drift;
            state.counters[interval == 0.5 ? "metronome_beats" : "strumming_beats"] = double(beats.size());
        }
    }
}
BENCHMARK(BM_DriftOverTenMinutes)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TABVORA_AUDIO_SINK"))
        qputenv("TABVORA_AUDIO_SINK", "fakesink sync=true");
    // The strumming guitar reads its chords from the program folder.
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("chords"));
    QFile::copy(QStringLiteral(CHORD_DATA_FILE), home.filePath(QStringLiteral("chords/guitar.json")));
    qputenv("TABVORA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
