// Drawing over the frames, with the virtual camera at 640 x 480 and 30 frames per second: a
// caption of every variable, the shape, the main window's 93 x 88 picture copy and 1000 stroke
// points.
//
// BM_PreviewDrawingPerFrame: the preview running for 300 frames; each frame's time through the
// frame grabber's stage (the drawing, timed on the streaming thread from the stage's input to its
// output): p50_ms, p95_ms, max_ms of wall time, and cpu_p50_ms, cpu_p95_ms of the streaming
// thread's CPU time (what the drawing costs when the thread is not kept waiting for a core).
// Target: p95 under 3 ms.
//
// BM_RecordingCpu: 10 s recordings (raw I420) without and then with the overlays: the process's
// CPU time for each, their ratio (target at most 1.5) and the frames lost (device frames against
// frames in the file, read with GStreamer's demuxer; target 0).
//
// BM_DrawingParts: each part alone, on this thread, over a 640 x 480 picture.
//
// Run: build/bench/frame_overlay_bench
//
// Measured on 2 shared cores (load average about 3 from other builds), the default unoptimised
// build, 3 runs:
//   BM_PreviewDrawingPerFrame: p50 0.79-0.99 ms, p95 0.94-1.35 ms (wall and thread CPU alike); of
//   that, the drawing itself is about 0.25-0.5 ms, the rest the copy of the picture, which the
//   frame rate converter upstream keeps to repeat it. The strokes of the first run were long
//   lines across the frame (p95 1.3 ms); mouse strokes are short segments.
//   BM_RecordingCpu: 0.62-0.64 s without, 0.80-0.91 s with the overlays: ratio 1.29-1.43, no
//   frame lost in either.
#include "AviStreams.h"
#include "BenchSupport.h"
#include "FrameOverlay.h"
#include "GstPtr.h"
#include "MonotonicClock.h"
#include "TCaptureEngine.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <gst/gst.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

QString captionOfEveryVariable() {
    return QStringLiteral(
        "date: %now_MMDDYY% or %now_DDMMYY%\r\ntime: %now_24H% or %now_AMPM%\r\ntime code: "
        "%time_code%\r\nframe: %frame_count%\r\ntime (full): %time_full%\r\ntime (seconds): "
        "%time_sec%\r\ntime (100 ns): %time_ns%\r\n");
}

// The 93 x 88 picture and 1000 points as a mouse gives them while it moves: 20 strokes of 50
// points, a few pixels apart, zigzagging across the frame.
WindowDrawing windowDrawing() {
    WindowDrawing drawing;
    drawing.picture = QImage(93, 88, QImage::Format_RGB32);
    drawing.picture.fill(Qt::darkCyan);
    for (int i = 0; i < WindowDrawing::maxPoints; ++i) {
        const int stroke = i / 50, step = i % 50;
        drawing.points.append({20 + stroke * 30 + (step % 10) * 3, 150 + step * 6, step == 0});
    }
    return drawing;
}

// An engine over the virtual camera at 640 x 480 and 30 frames per second, its preview running.
struct BenchEngine {
    explicit BenchEngine(const QString &dir) {
        QSignalSpy opened(&engine, &TCaptureEngine::OnChangeVideoDevice);
        opened.wait(5000);
        engine.setStoragePath(dir);
        engine.setVideoSizeInPixels({640, 480}, false);
        engine.setFrameRate(30);
    }

    void drawEverything() {
        engine.setTextOnFrameString(captionOfEveryVariable());
        engine.setTextOnFrame_Right(640);
        engine.setTextOnFrameTransparent(false);
        engine.setTextOnFrameEnabled(true);
        engine.setShapeOnFrameEnabled(true);
        engine.setOnDrawOverFrame(windowDrawing().handler());
    }

    TCaptureEngine engine;
};

double threadCpuNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// Wall and CPU time of the streaming thread through the stage, per frame.
struct StageTimes {
    qint64 entered = 0;
    double enteredCpu = 0;
    std::vector<double> milliseconds;
    std::vector<double> cpuMilliseconds;
};

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

void BM_PreviewDrawingPerFrame(benchmark::State &state) {
    constexpr size_t frames = 300;
    for (auto _ : state) {
        QTemporaryDir dir;
        BenchEngine bench(dir.path());
        bench.drawEverything();
        QSignalSpy resized(&bench.engine, &TCaptureEngine::OnResizeVideo);
        while (resized.isEmpty() || resized.last().at(0).toInt() != 640)
            if (!resized.wait(5000))
                break;
        // Timed around the stage: its probe was added first, so a probe added now on its output
        // runs after the drawing.
        StageTimes times;
        const GstPtr<GstElement> stage = elementByName(bench.engine.previewPipeline(), "overlay");
        gst_pad_add_probe(
            staticPad(stage.get(), "sink").get(), GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad *, GstPadProbeInfo *, gpointer data) -> GstPadProbeReturn {
                auto *times = static_cast<StageTimes *>(data);
                times->entered = monotonicNow();
                times->enteredCpu = threadCpuNanoseconds();
                return GST_PAD_PROBE_OK;
            },
            &times, nullptr);
        gst_pad_add_probe(
            staticPad(stage.get(), "src").get(), GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad *, GstPadProbeInfo *, gpointer data) -> GstPadProbeReturn {
                auto *times = static_cast<StageTimes *>(data);
                if (times->entered > 0) {
                    times->milliseconds.push_back(double(monotonicNow() - times->entered) / 1e6);
                    times->cpuMilliseconds.push_back((threadCpuNanoseconds() - times->enteredCpu) / 1e6);
                }
                return GST_PAD_PROBE_OK;
            },
            &times, nullptr);
        QSignalSpy shown(&bench.engine, &TCaptureEngine::frameReady);
        while (times.milliseconds.size() < frames && shown.wait(2000)) {
        }
        bench.engine.StopPreview();
        state.counters["frames"] = double(times.milliseconds.size());
        state.counters["p50_ms"] = percentile(times.milliseconds, 0.50);
        state.counters["p95_ms"] = percentile(times.milliseconds, 0.95);
        state.counters["max_ms"] = percentile(times.milliseconds, 1.0);
        state.counters["cpu_p50_ms"] = percentile(times.cpuMilliseconds, 0.50);
        state.counters["cpu_p95_ms"] = percentile(times.cpuMilliseconds, 0.95);
    }
}
BENCHMARK(BM_PreviewDrawingPerFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each part of the drawing alone on a 640 x 480 frame, on this thread: 0 caption, 1 shape,
// 2 inversion, 3 picture copy, 4 strokes, 5 everything.
void BM_DrawingParts(benchmark::State &state) {
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(Qt::gray);
    OverlaySettings settings;
    settings.text = captionOfEveryVariable();
    settings.textRight = 640;
    settings.textTransparent = false;
    settings.textColor = Qt::white;
    settings.textBkColor = Qt::black;
    const int part = int(state.range(0));
    settings.textEnabled = part == 0 || part == 5;
    settings.shapeEnabled = part == 1 || part == 5;
    settings.invertedColors = part == 2;
    WindowDrawing drawing = windowDrawing();
    if (part != 3 && part != 5)
        drawing.picture = QImage();
    if (part != 4 && part != 5)
        drawing.points.clear();
    FrameOverlay overlay([](FrameOverlay::Grab) {});
    overlay.setSettings(settings);
    if (part >= 3)
        overlay.setDrawer(drawing.handler());
    CaptionValues values;
    TCaptureEngine::FrameInfo info;
    for (auto _ : state) {
        values.now = QDateTime::currentDateTime();
        values.frameNumber = ++info.frameNumber;
        FrameOverlay::FrameWork work = overlay.takeWork();
        overlay.doWork(work, frame, values, info);
    }
}
BENCHMARK(BM_DrawingParts)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

struct RecordingCost {
    double cpuSeconds = 0;
    qint64 lostFrames = 0;
};

RecordingCost recordTenSeconds(bool overlays) {
    QTemporaryDir dir;
    BenchEngine bench(dir.path());
    if (overlays)
        bench.drawEverything();
    TCaptureEngine &engine = bench.engine;
    QSignalSpy progress(&engine, &TCaptureEngine::OnFrameProgress);
    const double start = processCpuSeconds();
    engine.StartCapture();
    TCaptureEngine::FrameInfo last;
    while (last.frameNumber < 300 && progress.wait(2000))
        last = progress.last().at(0).value<TCaptureEngine::FrameInfo>();
    QSignalSpy completed(&engine, &TCaptureEngine::OnCaptureCompleted);
    engine.StopCapture();
    completed.wait(60'000);
    RecordingCost cost;
    cost.cpuSeconds = processCpuSeconds() - start;
    const std::optional<AviStreamDurations> written = readAviStreamDurations(engine.LastCaptureFile());
    cost.lostFrames = std::max<qint64>(0, last.deviceFrames - (written ? written->videoFrames : 0));
    return cost;
}

void BM_RecordingCpu(benchmark::State &state) {
    for (auto _ : state) {
        const RecordingCost plain = recordTenSeconds(false);
        const RecordingCost drawn = recordTenSeconds(true);
        state.counters["cpu_plain_s"] = plain.cpuSeconds;
        state.counters["cpu_overlay_s"] = drawn.cpuSeconds;
        state.counters["cpu_ratio"] = plain.cpuSeconds > 0 ? drawn.cpuSeconds / plain.cpuSeconds : 0;
        state.counters["lost_plain"] = double(plain.lostFrames);
        state.counters["lost_overlay"] = double(drawn.lostFrames);
    }
}
BENCHMARK(BM_RecordingCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    qputenv("VIRECO_VIRTUAL_DEVICES", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qRegisterMetaType<TCaptureEngine::FrameInfo>();
    // The caption needs fonts: a GUI application, without windows.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
