// The window's time for an online search that lists a whole catalogue of 100,000 entries ("%%"):
// everything the window's thread does from the click until the rows are shown and painted (the
// click's handler and every event it handles meanwhile), the reachability test and the query
// running on a worker. Also the longest single event, which is how long the window was frozen.
// Run: build/bench/online_search_bench
#include "BusyState.h"
#include "LibraryFiles.h"
#include "OnlineScoresModel.h"
#include "ScriptedDialogs.h"
#include "TForm1.h"
#include "TestHttpServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Times the events the window's thread handles: all of them, and the longest.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override {
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        if (depth_++ == 0)
            clock_.start();
        const bool handled = QApplication::notify(receiver, event);
        if (--depth_ == 0) {
            const qint64 spent = clock_.nsecsElapsed();
            total += spent;
            longest = std::max(longest, spent);
        }
        return handled;
    }
    void resetTimes() { total = longest = 0; }

    qint64 total = 0, longest = 0;

private:
    int depth_ = 0;
    QElapsedTimer clock_;
};

constexpr int catalogueRows = 100'000;

void BM_SearchWholeCatalogue(benchmark::State &state) {
    QTemporaryDir dir;
    createLibraryFile(dir.filePath(QLatin1String(libraryFileName)));
    createCatalogueFile(dir.filePath(QLatin1String(catalogueFileName)));
    {
        db::Connection catalogue = openCatalogue(dir.filePath(QLatin1String(catalogueFileName)));
        db::Transaction fill(catalogue);
        db::Statement insert = catalogue.prepare("INSERT INTO gtpdonw VALUES(?1, ?2, ?3)");
        for (int row = 0; row < catalogueRows; ++row) {
            insert.bind(1, QStringLiteral("曲谱 %1 song").arg((row * 7919) % 100003))
                .bind(2, row % 3 == 0 ? QStringLiteral("gif") : QStringLiteral("jpg"))
                .bind(3, QStringLiteral("2009/%1.jpg").arg(row))
                .run();
            insert.reset();
        }
        fill.commit();
    }
    TestHttpServer server;
    qputenv("TABVORA_HOME", QFile::encodeName(dir.path()));
    qputenv("TABVORA_SERVER", QByteArray::fromStdString(server.address()));
    ScriptedDialogsScope dialogs;
    auto window = std::make_unique<TForm1>();
    window->show();
    auto &app = static_cast<TimedApplication &>(*QCoreApplication::instance());
    double longestMs = 0;
    for (auto _ : state) {
        window->OnlineScores->setScores({});
        QCoreApplication::processEvents();
        window->Edit3->setText(QStringLiteral("%%"));
        app.resetTimes();
        QElapsedTimer click;
        click.start();
        window->SpeedButton11Click();
        const qint64 handler = click.nsecsElapsed();
        while (window->busy().running())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // The rows painted as the window shows them.
        window->DBGrid2->viewport()->repaint();
        QCoreApplication::processEvents();
        state.SetIterationTime(double(handler + app.total) / 1e9);
        longestMs = std::max(longestMs, double(std::max(handler, app.longest)) / 1e6);
    }
    state.counters["rows"] = window->DBGrid2->model()->rowCount();
    state.counters["longest_event_ms"] = longestMs;
    window.reset();
    qunsetenv("TABVORA_SERVER");
}
BENCHMARK(BM_SearchWholeCatalogue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
