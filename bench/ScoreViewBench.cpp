// The score view and a 200-bar, 4-track Guitar Pro 5 file, to the first page drawn (the page's
// "rendered" report):
//  - OpenViewAndRender: a new view from the call on, its web page loaded and started included (the
//    web engine itself already running, as it is after the program's first view);
//  - OpenViewOnSparePage: the same, from a window that had a page loaded ahead as the favourites do
//    when they open (the time between opening them and choosing a file is left out);
//  - RenderInOpenView: the file opened again in a view whose page is loaded: reading, handing over,
//    parsing and laying out the score and drawing its first page;
// and the memory of the web engine's processes (this process's descendants: zygotes, the audio
// service, the page's renderer) with the view open and its player ready: the sum of their resident
// sizes, which counts the pages they share once per process, and the sum of their proportional sizes.
#include "BenchSupport.h"
#include "GuitarProFiles.h"
#include "ScorePage.h"
#include "ScoreView.h"
#include "TempProgramFolder.h"
#include "WebEngineStart.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <utility>

#include <unistd.h>

namespace {

constexpr int bars = 200;

// The page and alphaTab as the program folder holds them.
void layOutAssets(const TempProgramFolder &folder) {
    QDir(folder.path()).mkpath(QStringLiteral("score"));
    for (const QFileInfo &file : QDir(QStringLiteral(SCORE_PAGE_FOLDER)).entryInfoList(QDir::Files))
        QFile::link(file.absoluteFilePath(), folder.file(QStringLiteral("score/") + file.fileName()));
    QFile::link(QStringLiteral(ALPHATAB_FOLDER), folder.file(QStringLiteral("score/alphatab")));
}

struct Memory {
    double resident = 0;     // megabytes
    double proportional = 0; // megabytes
};

// A field of /proc/<pid>/smaps_rollup in megabytes.
double rollupField(const QByteArray &rollup, const QByteArray &field) {
    for (const QByteArray &line : rollup.split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The memory of every descendant of this process.
Memory childrenMemory() {
    QHash<int, QList<int>> children;
    QHash<int, Memory> sizes;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly) || !rollup.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int parent = line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toInt();
        const QByteArray fields = rollup.readAll();
        children[parent] << pid;
        sizes[pid] = {rollupField(fields, "Rss:"), rollupField(fields, "Pss:")};
    }
    Memory total;
    QList<int> waiting{int(getpid())};
    while (!waiting.isEmpty())
        for (int child : children.value(waiting.takeFirst())) {
            total.resident += sizes.value(child).resident;
            total.proportional += sizes.value(child).proportional;
            waiting << child;
        }
    return total;
}

// Runs the event loop, woken by the events themselves as the program's loop is, until the condition
// holds; false after two minutes.
bool waitFor(const std::function<bool()> &condition) {
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(120'000);
    while (!condition()) {
        if (!guard.isActive())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool rendered(const ScoreView &view) {
    return waitFor([&] { return view.renderedBars() > 0 || !view.failure().isEmpty(); }) &&
           view.failure().isEmpty();
}

class ScoreFile {
public:
    ScoreFile() {
        layOutAssets(folder);
        folder.writeFile(
            QStringLiteral("long.gp5"),
            guitarPro5Song("Long Song", "Bench", "Numbers", {"Lead", "Rhythm", "Bass", "Melody"}, bars));
    }
    QString path() const { return folder.file(QStringLiteral("long.gp5")); }

private:
    TempProgramFolder folder;
};

// The web engine started, as after the program's first view.
void startWebEngine(const QString &path) {
    static bool started = false;
    if (std::exchange(started, true))
        return;
    std::unique_ptr<ScoreView> first(ScoreView::open(nullptr, path));
    rendered(*first);
}

void BM_OpenViewAndRender(benchmark::State &state) {
    const ScoreFile file;
    startWebEngine(file.path());
    int drawn = 0;
    Memory memory;
    for (auto _ : state) {
        std::unique_ptr<ScoreView> view(ScoreView::open(nullptr, file.path()));
        if (!rendered(*view)) {
            state.SkipWithError(view->failure().toStdString().c_str());
            return;
        }
        state.PauseTiming();
        drawn = view->renderedBars();
        waitFor([&] { return view->playerReady(); });
        const Memory now = childrenMemory();
        memory.resident = std::max(memory.resident, now.resident);
        memory.proportional = std::max(memory.proportional, now.proportional);
        view.reset();
        state.ResumeTiming();
    }
    state.counters["bars_drawn"] = drawn;
    state.counters["web_engine_rss_MB"] = memory.resident;
    state.counters["web_engine_pss_MB"] = memory.proportional;
    state.counters["own_process_MB"] = residentMegabytes();
}
BENCHMARK(BM_OpenViewAndRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_OpenViewOnSparePage(benchmark::State &state) {
    const ScoreFile file;
    startWebEngine(file.path());
    QWidget favourites;
    int drawn = 0;
    Memory memory;
    for (auto _ : state) {
        state.PauseTiming();
        ScorePage::prepareSpare(&favourites);
        if (!waitFor([] { return ScorePage::spare() && ScorePage::spare()->isReady(); })) {
            state.SkipWithError("the spare page did not start");
            return;
        }
        state.ResumeTiming();
        std::unique_ptr<ScoreView> view(ScoreView::open(&favourites, file.path()));
        if (!rendered(*view)) {
            state.SkipWithError(view->failure().toStdString().c_str());
            return;
        }
        state.PauseTiming();
        drawn = view->renderedBars();
        waitFor([&] { return view->playerReady(); });
        const Memory now = childrenMemory();
        memory.resident = std::max(memory.resident, now.resident);
        memory.proportional = std::max(memory.proportional, now.proportional);
        view.reset();
        state.ResumeTiming();
    }
    state.counters["bars_drawn"] = drawn;
    state.counters["web_engine_rss_MB"] = memory.resident;
    state.counters["web_engine_pss_MB"] = memory.proportional;
}
BENCHMARK(BM_OpenViewOnSparePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_RenderInOpenView(benchmark::State &state) {
    const ScoreFile file;
    startWebEngine(file.path());
    std::unique_ptr<ScoreView> view(ScoreView::open(nullptr, file.path()));
    if (!rendered(*view) || !waitFor([&] { return view->playerReady(); })) {
        state.SkipWithError("the first view did not draw");
        return;
    }
    for (auto _ : state) {
        view->openFile(file.path());
        if (!rendered(*view)) {
            state.SkipWithError(view->failure().toStdString().c_str());
            return;
        }
    }
    state.counters["bars_drawn"] = view->renderedBars();
}
BENCHMARK(BM_RenderInOpenView)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web engine started as the program starts it.
    prepareWebEngine();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
