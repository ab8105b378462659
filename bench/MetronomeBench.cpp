// The metronome at 120 beats per minute for 60 s in a real event loop: when is each click handed
// to the audio output? Gaps should stay within 2 ms of 500 ms at the 99th percentile, without drift.
// The output is TABVORA_AUDIO_SINK (a null output with clock sync when unset, for machines
// without sound hardware). Run: build/bench/metronome_bench
#include "AudioService.h"
#include "FullScreenBrowser.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

void BM_MetronomeAt120(benchmark::State &state) {
    const int seconds = static_cast<int>(state.range(0));
    for (auto _ : state) {
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(Qt::white);
        TForm3 browser(picture);
        browser.show();
        std::vector<qint64> clicks;
        QObject::connect(&audioService(), &AudioService::clipStarted, &browser,
                         [&](qint64 at) { clicks.push_back(at); });
        browser.Edit1->setText(QStringLiteral("120"));
        browser.SpeedButton4->click();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000 + 250, &loop, &QEventLoop::quit);
        loop.exec();
        browser.SpeedButton4->click();

        std::vector<double> deviations;
        for (size_t i = 1; i < clicks.size(); ++i)
            deviations.push_back(std::abs((clicks[i] - clicks[i - 1]) / 1e6 - 500.0));
        std::sort(deviations.begin(), deviations.end());
        const auto percentile = [&](double p) {
            return deviations.empty()
                       ? 0.0
                       : deviations[std::min(deviations.size() - 1, size_t(p * deviations.size()))];
        };
        state.counters["clicks"] = static_cast<double>(clicks.size());
        state.counters["p50_dev_ms"] = percentile(0.50);
        state.counters["p99_dev_ms"] = percentile(0.99);
        state.counters["max_dev_ms"] = deviations.empty() ? 0.0 : deviations.back();
        // Drift: where the last click fell against where a perfect clock would have put it.
        state.counters["drift_ms"] =
            clicks.size() < 2 ? 0.0
                              : (clicks.back() - clicks.front()) / 1e6 - 500.0 * double(clicks.size() - 1);
        // The same from the second click, leaving out whatever the very first one costs.
        state.counters["drift_from_2nd_ms"] =
            clicks.size() < 3 ? 0.0 : (clicks.back() - clicks[1]) / 1e6 - 500.0 * double(clicks.size() - 2);
    }
}
BENCHMARK(BM_MetronomeAt120)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TABVORA_AUDIO_SINK"))
        qputenv("TABVORA_AUDIO_SINK", "fakesink sync=true");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
