// The recorder under load, with the virtual devices.
//
// BM_RecordMinute: 60 s of 640 x 480 video at 30 frames per second, MJPEG, with sound: resident
// memory at 10 s and at the end, frames the device delivered against frames in the file (read with
// GStreamer's demuxer), and the CPU time against the same pipeline run by gst-launch-1.0.
//
// BM_FinishLargeRecording: a raw 1280 x 720 recording of about 1 GB, then "stop": the time until the
// file is complete, and the longest the engine's (window) thread went without running its events
// meanwhile.
//
// Run: build/bench/recording_bench
#include "AviStreams.h"
#include "BenchSupport.h"
#include "MonotonicClock.h"
#include "TCaptureEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <sys/resource.h>

namespace {

double childrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// An engine over the virtual devices, its preview running, recording into dir.
struct BenchEngine {
    explicit BenchEngine(const QString &dir, QSize size) {
        QSignalSpy opened(&engine, &TCaptureEngine::OnChangeVideoDevice);
        opened.wait(5000);
        engine.setStoragePath(dir);
        engine.setVideoSizeInPixels(size, false);
        engine.setFrameRate(30);
    }
    // Records until the engine has reported this many frames; the last report.
    TCaptureEngine::FrameInfo recordFrames(qint64 frames, const std::function<void(qint64)> &onFrame = {}) {
        QSignalSpy progress(&engine, &TCaptureEngine::OnFrameProgress);
        engine.StartCapture();
        TCaptureEngine::FrameInfo last;
        while (last.frameNumber < frames && progress.wait(2000)) {
            last = progress.last().at(0).value<TCaptureEngine::FrameInfo>();
            if (onFrame)
                onFrame(last.frameNumber);
        }
        return last;
    }
    TCaptureEngine engine;
};

// The engine's own recording pipeline, with the preview frames going nowhere, as gst-launch runs it.
QStringList launchArguments(int seconds, const QString &file) {
    const QString pipeline =
        QStringLiteral(
            "videotestsrc is-live=true pattern=smpte num-buffers=%1 ! videoconvert ! videoscale ! videorate "
            "! video/x-raw,width=640,height=480,framerate=30/1 ! tee name=split "
            "split. ! queue leaky=downstream max-size-buffers=2 ! videoconvert ! video/x-raw,format=BGRx ! "
            "fakesink sync=false "
            "split. ! valve ! queue max-size-time=3000000000 max-size-buffers=0 max-size-bytes=0 ! "
            "videoconvert "
            "! jpegenc quality=85 ! identity ! mux. "
            "audiotestsrc is-live=true wave=sine freq=440 num-buffers=%2 ! audioconvert ! audioresample "
            "! audio/x-raw,format=S16LE ! valve ! queue max-size-time=3000000000 max-size-buffers=0 "
            "max-size-bytes=0 ! mux. "
            "avimux name=mux bigfile=1 ! filesink location=%3")
            .arg(seconds * 30)
            .arg(seconds * 44100 / 1024) // the test tone's buffers of 1024 samples
            .arg(file);
    return QStringList{QStringLiteral("-q"), QStringLiteral("-e")} + QProcess::splitCommand(pipeline);
}

void BM_RecordMinute(benchmark::State &state) {
    constexpr int seconds = 60;
    for (auto _ : state) {
        QTemporaryDir dir;
        BenchEngine bench(dir.path(), {640, 480});
        TCaptureEngine &engine = bench.engine;
        engine.AudioCapture = true;
        engine.CompressionMode = cm_CompressOnTheFly;
        engine.CompressionType = ct_Video;

        double residentAt10s = 0;
        const double engineStart = processCpuSeconds();
        const TCaptureEngine::FrameInfo last = bench.recordFrames(seconds * 30, [&](qint64 frame) {
            if (frame == 10 * 30)
                residentAt10s = residentMegabytes();
        });
        const double residentAtEnd = residentMegabytes();
        QSignalSpy completed(&engine, &TCaptureEngine::OnCaptureCompleted);
        engine.StopCapture();
        completed.wait(60'000);
        const double engineCpu = processCpuSeconds() - engineStart;
        const std::optional<AviStreamDurations> written = readAviStreamDurations(engine.LastCaptureFile());

        const double childStart = childrenCpuSeconds();
        QProcess::execute(QStringLiteral("gst-launch-1.0"),
                          launchArguments(seconds, dir.filePath(QStringLiteral("launch.avi"))));
        const double launchCpu = childrenCpuSeconds() - childStart;

        const qint64 fileFrames = written ? written->videoFrames : 0;
        state.counters["rss_10s_MB"] = residentAt10s;
        state.counters["rss_end_MB"] = residentAtEnd;
        state.counters["device_frames"] = double(last.deviceFrames);
        state.counters["file_frames"] = double(fileFrames);
        state.counters["lost_frames"] = double(std::max<qint64>(0, last.deviceFrames - fileFrames));
        state.counters["audio_s"] = written ? written->audioSeconds : 0;
        state.counters["engine_cpu_s"] = engineCpu;
        state.counters["launch_cpu_s"] = launchCpu;
        state.counters["cpu_ratio"] = launchCpu > 0 ? engineCpu / launchCpu : 0;
    }
}
BENCHMARK(BM_RecordMinute)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_FinishLargeRecording(benchmark::State &state) {
    constexpr qint64 frameBytes = 1280 * 720 * 3 / 2;
    constexpr qint64 frames = (1024LL * 1024 * 1024) / frameBytes + 1;
    for (auto _ : state) {
        QTemporaryDir dir;
        BenchEngine bench(dir.path(), {1280, 720});
        TCaptureEngine &engine = bench.engine;
        bench.recordFrames(frames);

        // The engine's thread ticks every 5 ms; the longest gap between two ticks is how long it
        // was kept from its events.
        qint64 lastTick = monotonicNow(), longestGap = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = monotonicNow();
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
        });
        ticker.start(5);
        QSignalSpy completed(&engine, &TCaptureEngine::OnCaptureCompleted);
        const qint64 stopped = monotonicNow();
        lastTick = stopped;
        engine.StopCapture();
        completed.wait(300'000);
        const qint64 finished = monotonicNow();
        ticker.stop();

        state.counters["file_MB"] = double(QFileInfo(engine.LastCaptureFile()).size()) / (1024 * 1024);
        state.counters["stop_to_complete_ms"] = double(finished - stopped) / 1e6;
        state.counters["longest_block_ms"] = double(longestGap) / 1e6;
    }
}
BENCHMARK(BM_FinishLargeRecording)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    qputenv("VIRECO_VIRTUAL_DEVICES", "1");
    qRegisterMetaType<TCaptureEngine::FrameInfo>();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
