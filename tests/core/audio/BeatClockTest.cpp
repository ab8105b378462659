#include "BeatClock.h"

#include "EnvironmentScope.h"
#include "PipelineOwner.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <mutex>
#include <thread>

namespace {

constexpr int channels = BeatRenderer::channels;

// A sound whose first frame is loud and whose tail is quieter, so that its start is found exactly.
MixerSamples marker(qint16 level = 10000, std::size_t frames = 100) {
    std::vector<qint16> samples(frames * channels, static_cast<qint16>(level / 10));
    samples[0] = samples[1] = level;
    return std::make_shared<const std::vector<qint16>>(std::move(samples));
}

std::shared_ptr<const BeatSounds> sounds(std::vector<MixerSamples> beats, quint64 tag = 0) {
    return std::make_shared<const BeatSounds>(BeatSounds{std::move(beats), tag});
}

// Renders `frames` frames in buffers of `buffer` frames; the stream and the beats that fell in it.
struct Rendered {
    std::vector<qint16> samples;
    std::vector<BeatEvent> beats;
};
Rendered render(BeatRenderer &renderer, qint64 frames, qint64 buffer = 441) {
    Rendered out;
    out.samples.resize(static_cast<std::size_t>(frames * channels));
    for (qint64 at = 0; at < frames; at += buffer) {
        const qint64 count = std::min(buffer, frames - at);
        renderer.render(
            std::span(out.samples)
                .subspan(static_cast<std::size_t>(at * channels), static_cast<std::size_t>(count * channels)),
            out.beats);
    }
    return out;
}

std::vector<qint64> framesOf(const std::vector<BeatEvent> &beats) {
    std::vector<qint64> frames;
    for (const BeatEvent &beat : beats)
        frames.push_back(beat.frame);
    return frames;
}

TEST(BeatRendererTest, BeatsSitAtTheirExactFramesAtEveryTempo) {
    const struct {
        double interval;
        qint64 buffer;
        std::vector<qint64> frames; // of the first four beats
    } cases[] = {
        {0.5, 441, {22050, 44100, 66150, 88200}},           // 120 beats a minute
        {0.375, 1000, {16538, 33075, 49613, 66150}},        // 160: 16,537.5 frames apart, halves round up
        {1.0 / 3, 256, {14700, 29400, 44100, 58800}},       // eighths at 90
        {0.274, 4410, {12083, 24167, 36250, 48334}},        // 219, the quickest the browser takes
        {8.571, 44100, {377981, 755962, 1133943, 1511924}}, // 7, the slowest
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.interval);
        BeatRenderer renderer(BeatRenderer::Overlap::Cut);
        renderer.setInterval(c.interval);
        renderer.setSounds(sounds({marker()}));
        renderer.start(BeatRenderer::FirstBeat::AfterInterval);
        const Rendered out = render(renderer, c.frames.back() + 1, c.buffer);
        EXPECT_EQ(framesOf(out.beats), c.frames);
        for (std::size_t i = 0; i < out.beats.size(); ++i) {
            const BeatEvent &beat = out.beats[i];
            EXPECT_EQ(beat.number, qint64(i));
            EXPECT_TRUE(beat.sounded);
            EXPECT_EQ(beat.streamTimeNs, beat.frame * 1'000'000'000 / BeatRenderer::sampleRate);
            // The click's first sample is at its frame, silence just before the first one.
            EXPECT_EQ(out.samples[static_cast<std::size_t>(beat.frame * channels)], 10000) << i;
            EXPECT_EQ(out.samples[static_cast<std::size_t>(beat.frame * channels + 1)], 10000) << i;
        }
        EXPECT_EQ(out.samples[static_cast<std::size_t>((c.frames.front() - 1) * channels)], 0);
    }
}

TEST(BeatRendererTest, NoDriftOverTenMinutes) {
    // 120 beats a minute and 160 (whose beats fall between frames) for ten minutes.
    for (const double interval : {0.5, 0.375}) {
        BeatRenderer renderer(BeatRenderer::Overlap::Cut);
        renderer.setInterval(interval);
        renderer.setSounds(sounds({marker()}));
        renderer.start(BeatRenderer::FirstBeat::AfterInterval);
        std::vector<qint16> buffer(441 * channels);
        std::vector<BeatEvent> beats;
        const qint64 frames = 600LL * BeatRenderer::sampleRate + 1;
        for (qint64 at = 0; at < frames; at += 441)
            renderer.render(buffer, beats);
        const auto count = static_cast<qint64>(600 / interval);
        ASSERT_EQ(qint64(beats.size()), count) << interval;
        EXPECT_EQ(beats.back().frame, std::llround(count * interval * BeatRenderer::sampleRate)) << interval;
    }
}

TEST(BeatRendererTest, ChangesTakeEffectAtTheNextBeat) {
    BeatRenderer renderer(BeatRenderer::Overlap::Cut);
    renderer.setInterval(0.5);
    renderer.setSounds(sounds({marker(10000)}, 1));
    renderer.start(BeatRenderer::FirstBeat::Now);
    // The first beat at once, then every 22,050 frames.
    Rendered out = render(renderer, 50000);
    ASSERT_EQ(framesOf(out.beats), (std::vector<qint64>{0, 22050, 44100}));

    // A slower tempo and another sound, set between two beats: the next beat is a second after
    // the last one, with the new sound.
    renderer.setInterval(1.0);
    renderer.setSounds(sounds({marker(20000)}, 2));
    out = render(renderer, 100000);
    ASSERT_EQ(framesOf(out.beats), (std::vector<qint64>{88200, 132300}));
    EXPECT_EQ(out.beats[0].tag, 2u);
    EXPECT_EQ(out.samples[static_cast<std::size_t>((88200 - 50000) * channels)], 20000);

    // A quicker tempo whose next beat would already be past sounds at the next frame rendered.
    renderer.setInterval(0.01);
    out = render(renderer, 1000); // frames 150,000 to 151,000
    ASSERT_GE(out.beats.size(), 2u);
    EXPECT_EQ(out.beats[0].frame, 150000);
    EXPECT_EQ(out.beats[1].frame, 150441);

    // A bar of two sounds and a silent beat, started again from its first step.
    renderer.setInterval(0.5);
    renderer.setSounds(sounds({marker(1000), nullptr, marker(3000)}, 3), true);
    out = render(renderer, 4 * 22050 + 1);
    std::vector<int> steps;
    std::vector<bool> sounded;
    for (const BeatEvent &beat : out.beats) {
        steps.push_back(beat.step);
        sounded.push_back(beat.sounded);
    }
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(sounded, (std::vector<bool>{true, false, true, true}));

    // Muted: the beats go on, silent.
    renderer.setMuted(true);
    out = render(renderer, 3 * 22050);
    ASSERT_EQ(out.beats.size(), 3u);
    for (const BeatEvent &beat : out.beats)
        EXPECT_FALSE(beat.sounded);
}

TEST(BeatRendererTest, ACutClickEndsTheOneBeforeWhileAStrokeRingsOn) {
    for (const auto overlap : {BeatRenderer::Overlap::Cut, BeatRenderer::Overlap::Ring}) {
        BeatRenderer renderer(overlap);
        renderer.setInterval(0.01); // 441 frames
        renderer.setSounds(sounds({marker(10000, 1000)}));
        renderer.start(BeatRenderer::FirstBeat::Now);
        const Rendered out = render(renderer, 600, 100);
        // Just after the second beat: the new click alone, or both together.
        const qint16 expected = overlap == BeatRenderer::Overlap::Cut ? 1000 : 2000;
        EXPECT_EQ(out.samples[442 * channels], expected);
        EXPECT_EQ(out.samples[441 * channels], overlap == BeatRenderer::Overlap::Cut ? 10000 : 11000);
    }
}

TEST(BeatRendererTest, StopSilencesAndAStartBeatsOneIntervalLater) {
    BeatRenderer renderer(BeatRenderer::Overlap::Cut);
    renderer.setInterval(0.1);
    renderer.setSounds(sounds({marker(10000, 3000)}));
    EXPECT_TRUE(render(renderer, 10000).beats.empty()); // nothing before the start
    renderer.start(BeatRenderer::FirstBeat::AfterInterval);
    Rendered out = render(renderer, 4410 + 100);
    ASSERT_EQ(framesOf(out.beats), (std::vector<qint64>{10000 + 4410}));

    renderer.stop();
    out = render(renderer, 20000);
    EXPECT_TRUE(out.beats.empty());
    EXPECT_TRUE(std::all_of(out.samples.begin(), out.samples.end(), [](qint16 s) { return s == 0; }));

    renderer.start(BeatRenderer::FirstBeat::AfterInterval);
    out = render(renderer, 10000);
    const qint64 restart = 10000 + 4510 + 20000;
    ASSERT_EQ(framesOf(out.beats), (std::vector<qint64>{restart + 4410, restart + 2 * 4410}));
    EXPECT_EQ(out.beats[0].number, 0);
}

// A real output synchronised to the clock: the clicks are read from the buffers the sink renders.
TEST(BeatClockTest, ClicksReachASynchronisedSinkAtTheirPositions) {
    const EnvironmentScope sink("TABVORA_AUDIO_SINK", "fakesink sync=true signal-handoffs=true");
    BeatClock clock(BeatClock::Overlap::Cut);
    clock.setInterval(0.1);
    clock.setSounds(sounds({marker()}));
    QSignalSpy beats(&clock, &BeatClock::beat);
    ASSERT_TRUE(clock.start(BeatClock::FirstBeat::AfterInterval));

    struct Heard {
        std::mutex lock;
        std::vector<qint64> frames;   // where each click's first sample sits
        std::vector<qint64> lateness; // running time at the sink minus the click's stream time
        int policy = -1;              // the streaming thread's scheduling
    };
    auto heard = std::make_shared<Heard>();
    const GstPtr<GstElement> output = elementByName(clock.output()->get(), "output");
    ASSERT_TRUE(output);
    clock.output()->connectSignal(
        output.get(), "handoff",
        G_CALLBACK(+[](GstElement *sink, GstBuffer *buffer, GstPad *, gpointer data) {
            Heard &heard = PipelineOwner::dataOf<Heard>(data);
            GstMapInfo map;
            if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
                return;
            const auto *samples = reinterpret_cast<const qint16 *>(map.data);
            {
                const std::lock_guard guard(heard.lock);
                heard.policy = sched_getscheduler(0);
            }
            const gsize count = map.size / sizeof(qint16);
            const GstPtr<GstClock> clock(gst_element_get_clock(sink));
            const qint64 running =
                clock ? qint64(gst_clock_get_time(clock.get()) - gst_element_get_base_time(sink)) : -1;
            const auto first =
                qint64(gst_util_uint64_scale(GST_BUFFER_PTS(buffer), BeatRenderer::sampleRate, GST_SECOND));
            for (gsize i = 0; i < count; i += channels)
                if (samples[i] == 10000) {
                    const qint64 frame = first + qint64(i / channels);
                    const std::lock_guard guard(heard.lock);
                    heard.frames.push_back(frame);
                    heard.lateness.push_back(running - qint64(GST_BUFFER_PTS(buffer)));
                }
            gst_buffer_unmap(buffer, &map);
        }),
        heard);

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::lock_guard guard(heard->lock);
            return heard->frames.size() >= 3;
        },
        10000));
    {
        const std::lock_guard guard(heard->lock);
        EXPECT_EQ(std::vector<qint64>(heard->frames.begin(), heard->frames.begin() + 3),
                  (std::vector<qint64>{4410, 8820, 13230}));
        // Rendered when the clock reached the buffer, not ahead of it (a busy machine may be late).
        for (const qint64 late : heard->lateness) {
            EXPECT_GE(late, 0);
            EXPECT_LT(late, 200'000'000);
        }
    }
    // The streaming thread runs at a real-time priority wherever this process may have one.
    bool allowed = false;
    std::thread([&] {
        sched_param param{};
        param.sched_priority = 1;
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    }).join();
    {
        const std::lock_guard guard(heard->lock);
        EXPECT_EQ(heard->policy, allowed ? SCHED_FIFO : SCHED_OTHER);
    }

    // Each beat was reported with its frame and stream time; the output is past the first.
    ASSERT_GE(beats.size(), 3);
    const auto first = beats.first().first().value<BeatEvent>();
    EXPECT_EQ(first.frame, 4410);
    EXPECT_EQ(first.streamTimeNs, 100'000'000);
    EXPECT_GT(clock.outputPosition(), 100'000'000);
    EXPECT_EQ(clock.untilHeard(first.streamTimeNs), 0);

    clock.stop();
    EXPECT_FALSE(clock.isRunning());
    EXPECT_EQ(clock.outputPosition(), -1);
}

} // namespace
