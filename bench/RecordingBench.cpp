// Ten seconds of 640 x 480 video at 30 frames per second with audio from the virtual devices,
// recorded by the engine once without compression and once with MJPEG, each side by side with the
// same work done by gst-launch-1.0: dropped frames and the ratio of CPU times.
// Run: build/bench/recording_bench
#include "AviSummary.h"
#include "TCaptureEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <sys/resource.h>

namespace {

constexpr int seconds = 10;
constexpr int frames = seconds * 30;

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

double childrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// The engine's own pipeline, with the preview frames going nowhere, as gst-launch runs it.
QStringList launchArguments(bool mjpeg, const QString &file) {
    const QString video =
        QStringLiteral(
            "videotestsrc is-live=true pattern=smpte num-buffers=%1 ! videoconvert ! videoscale ! videorate "
            "! video/x-raw,width=640,height=480,framerate=30/1 ! tee name=split "
            "split. ! queue leaky=downstream max-size-buffers=2 ! videoconvert ! video/x-raw,format=BGRx ! "
            "fakesink sync=false "
            "split. ! queue max-size-time=3000000000 max-size-buffers=0 max-size-bytes=0 ! videoconvert ! %2 "
            "! valve ! identity ! mux. "
            "audiotestsrc is-live=true wave=sine freq=440 samplesperbuffer=441 num-buffers=%3 ! audioconvert "
            "! audioresample "
            "! audio/x-raw,format=S16LE ! valve ! queue ! mux. "
            "avimux name=mux bigfile=1 ! filesink location=%4")
            .arg(frames)
            .arg(mjpeg ? QStringLiteral("jpegenc quality=85") : QStringLiteral("video/x-raw,format=I420"))
            .arg(seconds * 100) // 10 ms audio buffers
            .arg(file);
    return QStringList{QStringLiteral("-q"), QStringLiteral("-e")} + QProcess::splitCommand(video);
}

void BM_Record(benchmark::State &state) {
    const bool mjpeg = state.range(0) == 1;
    for (auto _ : state) {
        QTemporaryDir dir;
        TCaptureEngine engine;
        QSignalSpy opened(&engine, &TCaptureEngine::OnChangeVideoDevice);
        opened.wait(5000);
        engine.setStoragePath(dir.path());
        engine.setVideoSizeInPixels({640, 480}, false);
        engine.setFrameRate(30);
        engine.AudioCapture = true;
        engine.CompressionMode = mjpeg ? cm_CompressOnTheFly : cm_NoCompression;
        engine.CompressionType = ct_Video;
        QSignalSpy progress(&engine, &TCaptureEngine::OnFrameProgress);

        const double engineStart = processCpuSeconds();
        engine.StartCapture();
        while (progress.size() < frames && progress.wait(2000)) {
        }
        QSignalSpy completed(&engine, &TCaptureEngine::OnCaptureCompleted);
        engine.StopCapture();
        completed.wait(60'000);
        const double engineCpu = processCpuSeconds() - engineStart;
        const TCaptureEngine::FrameInfo last = progress.last().at(0).value<TCaptureEngine::FrameInfo>();
        const AviSummary written = readAviSummary(engine.LastCaptureFile());

        const double childStart = childrenCpuSeconds();
        QProcess::execute(QStringLiteral("gst-launch-1.0"),
                          launchArguments(mjpeg, dir.filePath(QStringLiteral("launch.avi"))));
        const double launchCpu = childrenCpuSeconds() - childStart;

        state.counters["frames_written"] = static_cast<double>(written.totalFrames);
        state.counters["dropped"] = static_cast<double>(last.droppedFrames);
        state.counters["engine_cpu_s"] = engineCpu;
        state.counters["launch_cpu_s"] = launchCpu;
        state.counters["cpu_ratio"] = launchCpu > 0 ? engineCpu / launchCpu : 0;
    }
}
BENCHMARK(BM_Record)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
