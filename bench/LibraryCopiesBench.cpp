// A library of 2,000 pictures of 200 KB (20 folders of 100, about 400 MB) taken out again, side by
// side with the plain file commands that do the same with the same bytes:
// - exporting the whole catalogue as files (with its flush to the disk) against `cp -r` of the
//   exported tree followed by `sync`;
// - backing up the library file while it is open against `cp` of the file followed by `sync`;  the
//   engine's check of every page (quick_check), which a backup leaves to the restore, is timed
//   alone for comparison.
// Each figure is the time of its own work alone; what an earlier step left unwritten is flushed
// before it. Needs about 2 GB of disk.
#include "LibraryBackup.h"
#include "LibraryExport.h"
#include "LibraryFiles.h"
#include "LibraryRows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include <unistd.h>

namespace {

constexpr int folders = 20;
constexpr int picturesPerFolder = 100;
constexpr int pictureBytes = 200 * 1024;

struct BenchLibrary {
    QTemporaryDir dir;
    QString path;
    int topId = 0;
};

const BenchLibrary &benchLibrary() {
    static BenchLibrary library = [] {
        BenchLibrary made;
        made.path = made.dir.filePath(QLatin1String(libraryFileName));
        createLibraryFile(made.path);
        db::Connection connection = openLibrary(made.path);
        std::uint64_t state = 0x9e3779b97f4a7c15ULL;
        QByteArray bytes(pictureBytes, '\0');
        db::Transaction transaction(connection);
        made.topId = libraryrows::insertNewFolder(connection, 0, QStringLiteral("Scores"));
        for (int f = 0; f < folders; ++f) {
            const int folder =
                libraryrows::insertNewFolder(connection, made.topId, QStringLiteral("Set%1").arg(f));
            for (int p = 0; p < picturesPerFolder; ++p) {
                // Incompressible bytes behind a JPEG signature, different in every picture.
                for (int i = 0; i < pictureBytes; i += 8) {
                    state ^= state << 13;
                    state ^= state >> 7;
                    state ^= state << 17;
                    std::memcpy(bytes.data() + i, &state, 8);
                }
                std::memcpy(bytes.data(), "\xff\xd8\xff\xe0", 4);
                libraryrows::insertNewPicture(connection, folder, QStringLiteral("score%1").arg(p),
                                              QStringLiteral(".jpg"), bytes, QString());
            }
        }
        transaction.commit();
        return made;
    }();
    return library;
}

double secondsOf(const std::function<void()> &work) {
    ::sync();
    QElapsedTimer clock;
    clock.start();
    work();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

class Quiet final : public ExportObserver {
public:
    bool cancelled() override { return false; }
    void writing(const QString &, int, int) override {}
};

void BM_ExportWholeCatalogue(benchmark::State &state) {
    const BenchLibrary &library = benchLibrary();
    db::Connection connection = openLibrary(library.path);
    for (auto _ : state) {
        QTemporaryDir target;
        Quiet quiet;
        state.SetIterationTime(
            secondsOf([&] { exportFolder(connection, library.topId, target.path(), {}, quiet); }));
    }
}
BENCHMARK(BM_ExportWholeCatalogue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CopyTreeAndSync(benchmark::State &state) {
    const BenchLibrary &library = benchLibrary();
    QTemporaryDir exported;
    {
        db::Connection connection = openLibrary(library.path);
        Quiet quiet;
        exportFolder(connection, library.topId, exported.path(), {}, quiet);
    }
    for (auto _ : state) {
        QTemporaryDir target;
        state.SetIterationTime(secondsOf([&] {
            QProcess::execute(QStringLiteral("cp"),
                              {QStringLiteral("-r"), exported.filePath(QStringLiteral("Scores")),
                               target.filePath(QStringLiteral("Scores"))});
            ::sync();
        }));
    }
}
BENCHMARK(BM_CopyTreeAndSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BackupOpenLibrary(benchmark::State &state) {
    const BenchLibrary &library = benchLibrary();
    // The program holds the library open meanwhile.
    db::Connection open = openLibrary(library.path);
    for (auto _ : state) {
        QTemporaryDir target;
        state.SetIterationTime(secondsOf([&] {
            backupLibrary(library.path, libraryPassword(), target.filePath(QStringLiteral("copy.pdb")));
        }));
    }
}
BENCHMARK(BM_BackupOpenLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// What reading a copy back in full would add to a backup: quick_check over every page, each
// decrypted.
void BM_QuickCheckLibrary(benchmark::State &state) {
    const BenchLibrary &library = benchLibrary();
    for (auto _ : state) {
        db::Connection connection = openLibrary(library.path);
        state.SetIterationTime(secondsOf([&] {
            db::Statement check = connection.prepare("PRAGMA quick_check");
            while (check.step())
                benchmark::DoNotOptimize(check.text(0));
        }));
    }
}
BENCHMARK(BM_QuickCheckLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CopyFileAndSync(benchmark::State &state) {
    const BenchLibrary &library = benchLibrary();
    for (auto _ : state) {
        QTemporaryDir target;
        state.SetIterationTime(secondsOf([&] {
            QProcess::execute(QStringLiteral("cp"),
                              {library.path, target.filePath(QStringLiteral("copy.pdb"))});
            ::sync();
        }));
    }
}
BENCHMARK(BM_CopyFileAndSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
