// The score view opening a 200-bar, 4-track Guitar Pro 5 file: from the call to the first page
// drawn (the page's "rendered" report), with the web engine already started as it is after the
// first view; and the memory the web engine's processes hold (the sum of the resident sizes of this
// process's QtWebEngineProcess children) with the view open.
#include "BenchSupport.h"
#include "GuitarProFiles.h"
#include "ScoreView.h"
#include "TempProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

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

// The process's parent and resident size in megabytes, from /proc/<pid>/stat and statm.
bool readProcess(const QString &pid, int &parent, double &megabytes, QByteArray &name) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!stat.open(QIODevice::ReadOnly) || !statm.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
    name = line.mid(open + 1, close - open - 1);
    parent = line.mid(close + 2).split(' ').value(1).toInt();
    megabytes =
        statm.readAll().split(' ').value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    return true;
}

// The resident memory of every descendant of this process, in megabytes.
double childrenMegabytes() {
    QHash<int, QList<int>> children;
    QHash<int, double> sizes;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        int parent = 0;
        double megabytes = 0;
        QByteArray name;
        if (number && readProcess(entry, parent, megabytes, name)) {
            children[parent] << pid;
            sizes[pid] = megabytes;
        }
    }
    double total = 0;
    QList<int> waiting{int(getpid())};
    while (!waiting.isEmpty())
        for (int child : children.value(waiting.takeFirst())) {
            total += sizes.value(child);
            waiting << child;
        }
    return total;
}

bool rendered(const ScoreView &view) {
    return QTest::qWaitFor([&] { return view.renderedBars() > 0 || !view.failure().isEmpty(); }, 120'000) &&
           view.failure().isEmpty();
}

void BM_OpenAndRenderGp5(benchmark::State &state) {
    TempProgramFolder folder;
    layOutAssets(folder);
    const QString path = folder.file(QStringLiteral("long.gp5"));
    folder.writeFile(QStringLiteral("long.gp5"), guitarPro5Song("Long Song", "Bench", "Numbers",
                                                                {"Lead", "Rhythm", "Bass", "Melody"}, bars));

    // The first view starts the web engine, as the program's first score view does.
    QElapsedTimer cold;
    cold.start();
    {
        std::unique_ptr<ScoreView> first(ScoreView::open(nullptr, path));
        if (!rendered(*first)) {
            state.SkipWithError(first->failure().toStdString().c_str());
            return;
        }
    }
    const double coldSeconds = double(cold.nsecsElapsed()) / 1e9;

    int drawn = 0;
    double webMegabytes = 0;
    for (auto _ : state) {
        std::unique_ptr<ScoreView> view(ScoreView::open(nullptr, path));
        if (!rendered(*view)) {
            state.SkipWithError(view->failure().toStdString().c_str());
            return;
        }
        drawn = view->renderedBars();
        state.PauseTiming();
        QCoreApplication::processEvents();
        webMegabytes = std::max(webMegabytes, childrenMegabytes());
        state.ResumeTiming();
    }
    state.counters["bars_drawn"] = drawn;
    state.counters["first_view_s"] = coldSeconds;
    state.counters["web_engine_MB"] = webMegabytes;
    state.counters["own_process_MB"] = residentMegabytes();
}
BENCHMARK(BM_OpenAndRenderGp5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
