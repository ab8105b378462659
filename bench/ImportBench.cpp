// Importing 2,000 JPEG-named files of 200 KB (20 directories of 100, about 400 MB) through the
// window's import, side by side with a bare loop that inserts the same bytes, one committed row
// each, through our database layer into an encrypted library with the same settings, and with
// `cp -r` of the same tree. Run: bench/import_side_by_side.sh (needs about 1.5 GB of disk).
#include "BenchSupport.h"
#include "LibraryFiles.h"
#include "LibraryRows.h"
#include "ScriptedDialogs.h"
#include "TForm1.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdint>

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

void BM_BareInsertLoop(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir target;
        const QString path = target.filePath(QStringLiteral("PicData.pdb"));
        createLibraryFile(path);
        state.ResumeTiming();
        db::Connection library = openLibrary(path);
        int id = 0;
        QDirIterator files(scoresPath(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            ++id;
            libraryrows::insertPictureRow(library, 0, {id, QStringLiteral("score"), {}}, file);
        }
    }
}
BENCHMARK(BM_BareInsertLoop)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_WindowImport(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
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
            if (entryTimes.size() % 100 == 0)
                residentPeak = std::max(residentPeak, residentMegabytes());
        });
        state.ResumeTiming();
        clock.start();
        window.InFolderMenuClick();
        state.PauseTiming();
        const size_t quarter = entryTimes.size() / 4;
        state.counters["entries"] = static_cast<double>(entryTimes.size());
        state.counters["rss_growth_MB"] = residentPeak - residentBefore;
        state.counters["first_quarter_ms_per_file"] = entryTimes[quarter] / 1e6 / quarter;
        state.counters["last_quarter_ms_per_file"] =
            (entryTimes.back() - entryTimes[entryTimes.size() - 1 - quarter]) / 1e6 / quarter;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WindowImport)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_CopyTree(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir target;
        state.ResumeTiming();
        QProcess::execute(QStringLiteral("cp"),
                          {QStringLiteral("-r"), scoresPath(), target.filePath(QStringLiteral("copy"))});
    }
}
BENCHMARK(BM_CopyTree)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    sourceTree();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
