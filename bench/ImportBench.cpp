// Importing 2,000 JPEG-named files of 200 KB (20 directories of 100, about 400 MB) through the
// window's import, side by side with `cp -r` of the same tree followed by `sync` (the import's
// commits reach the disk too), and with a bare loop that inserts the same bytes in the import's
// batches through our database layer. The window's import also reports how much its resident
// memory grew. Run: bench/import_side_by_side.sh (needs about 1.5 GB of disk).
#include "BenchSupport.h"
#include "BusyState.h"
#include "LibraryFiles.h"
#include "LibraryRows.h"
#include "LibrarySession.h"
#include "ScriptedDialogs.h"
#include "TForm1.h"
#include "WriteBatch.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include <unistd.h>

namespace {

constexpr int directories = 20;
constexpr int filesPerDirectory = 100;
constexpr int fileBytes = 200 * 1024;

const QTemporaryDir &sourceTree() {
    static QTemporaryDir dir = [] {
        QTemporaryDir tree;
        std::uint64_t state = 0x9e3779b97f4a7c15ULL;
        QByteArray bytes(fileBytes, '\0');
        for (int d = 0; d < directories; ++d) {
            QDir().mkpath(tree.filePath(QStringLiteral("Scores/Set%1").arg(d)));
            for (int f = 0; f < filesPerDirectory; ++f) {
                // Incompressible bytes behind a JPEG signature, different in every file.
                for (int i = 0; i < fileBytes; i += 8) {
                    state ^= state << 13;
                    state ^= state >> 7;
                    state ^= state << 17;
                    std::memcpy(bytes.data() + i, &state, 8);
                }
                std::memcpy(bytes.data(), "\xff\xd8\xff\xe0", 4);
                QFile file(tree.filePath(QStringLiteral("Scores/Set%1/score%2.jpg").arg(d).arg(f)));
                file.open(QIODevice::WriteOnly);
                file.write(bytes);
            }
        }
        return tree;
    }();
    return dir;
}

QString scoresPath() {
    return sourceTree().filePath(QStringLiteral("Scores"));
}

// Each figure is the time of its own work alone, measured by hand: making and removing the files
// around it is not counted, and whatever an earlier step left unwritten is flushed before it.
double secondsOf(const std::function<void()> &work) {
    ::sync();
    QElapsedTimer clock;
    clock.start();
    work();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

void BM_BareBatchedInsertLoop(benchmark::State &state) {
    for (auto _ : state) {
        QTemporaryDir target;
        const QString path = target.filePath(QStringLiteral("PicData.pdb"));
        createLibraryFile(path);
        state.SetIterationTime(secondsOf([&] {
            LibrarySession library;
            library.open(path);
            WriteBatch batch(library);
            int id = 0;
            QDirIterator files(scoresPath(), QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString file = files.next();
                batch.beforeWrite();
                library.insertPictureRow(0, {++id, QStringLiteral("score"), {}}, file);
                batch.pictureWritten();
            }
            batch.commit();
        }));
    }
}
BENCHMARK(BM_BareBatchedInsertLoop)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

void BM_WindowImport(benchmark::State &state) {
    for (auto _ : state) {
        QTemporaryDir home;
        qputenv("TABVORA_HOME", QFile::encodeName(home.path()));
        createLibraryFile(home.filePath(QStringLiteral("PicData.pdb")));
        createCatalogueFile(home.filePath(QStringLiteral("gtpic.db")));
        {
            db::Connection library = openLibrary(home.filePath(QStringLiteral("PicData.pdb")));
            libraryrows::insertFolderRow(library, 0, {1, QStringLiteral("Target"), {}});
        }
        ScriptedDialogsScope dialogs;
        dialogs->directories.push_back(scoresPath());
        TForm1 window;
        window.TreeView1->setCurrentItem(window.TreeView1->topLevelItem(0));
        const double residentBefore = residentMegabytes();
        double residentPeak = residentBefore;
        QElapsedTimer clock;
        std::vector<qint64> entryTimes;
        entryTimes.reserve(directories * (filesPerDirectory + 1));
        QObject::connect(window.TreeView1->model(), &QAbstractItemModel::rowsInserted, &window, [&] {
            entryTimes.push_back(clock.nsecsElapsed());
            if (entryTimes.size() % 50 == 0)
                residentPeak = std::max(residentPeak, residentMegabytes());
        });
        state.SetIterationTime(secondsOf([&] {
            clock.start();
            // The work runs on a worker; it is over once its end has run on this thread.
            QEventLoop ended;
            QObject::connect(&window.busy(), &BusyState::ended, &ended, &QEventLoop::quit);
            window.InFolderMenuClick();
            ended.exec();
        }));
        residentPeak = std::max(residentPeak, residentMegabytes());
        const size_t quarter = entryTimes.size() / 4;
        state.counters["entries"] = static_cast<double>(entryTimes.size());
        state.counters["rss_growth_MB"] = residentPeak - residentBefore;
        state.counters["first_quarter_ms_per_file"] = entryTimes[quarter] / 1e6 / quarter;
        state.counters["last_quarter_ms_per_file"] =
            (entryTimes.back() - entryTimes[entryTimes.size() - 1 - quarter]) / 1e6 / quarter;
    }
}
BENCHMARK(BM_WindowImport)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

void BM_CopyTreeAndSync(benchmark::State &state) {
    for (auto _ : state) {
        QTemporaryDir target;
        state.SetIterationTime(secondsOf([&] {
            QProcess::execute(QStringLiteral("cp"),
                              {QStringLiteral("-r"), scoresPath(), target.filePath(QStringLiteral("copy"))});
            QProcess::execute(QStringLiteral("sync"), {});
        }));
    }
}
BENCHMARK(BM_CopyTreeAndSync)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    sourceTree();
    // The source tree was just written; its own flushing is no part of any figure.
    ::sync();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
