// MaxNodeID and CountNodes on a library of 20,000 rows (1,000 folders, 19,000 pictures of 4 KB).
#include "LibraryFiles.h"
#include "LibraryRows.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Members are set up in declaration order, so dir must come before path, which is built from it;
// the connection stays empty until the file exists.
struct Library {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("PicData.pdb"));
    std::optional<db::Connection> connection;

    Library() {
        createLibraryFile(path);
        connection.emplace(openLibrary(path));
        const QByteArray picture(4096, 'p');
        db::Transaction fill(*connection);
        // Parameter 3 fills both FName and Note, so each row's note repeats its name.
        db::Statement insert =
            connection->prepare("INSERT INTO PData(ID, PID, FName, Ext, Pic, Folder, BMark, Pass, Note) "
                                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, 0, '', ?3)");
        for (int id = 1; id <= 20000; ++id) {
            const bool folder = id <= 1000;
            // IDs 1 to 10 are top-level folders; any other folder hangs under (id % 10) + 1, so 37
            // goes under 8. Pictures hang under (id % 1000) + 1, always a folder: 1234 goes under
            // 235.
            insert.bind(1, id).bind(2, folder ? (id > 10 ? (id % 10) + 1 : 0) : (id % 1000) + 1);
            insert.bind(3, QStringLiteral("node %1").arg(id))
                .bind(4, folder ? QString() : QStringLiteral(".jpg"));
            if (folder)
                insert.bindNull(5);
            else
                insert.bindBlob(5, picture);
            insert.bind(6, folder ? 1 : 0).run();
            // Resetting lets the same prepared statement run again with the next row's values.
            insert.reset();
        }
        fill.commit();
    }
};

Library &library() {
    // Built on first use and shared by both benchmarks.
    static Library shared;
    return shared;
}

void BM_MaxNodeID(benchmark::State &state) {
    db::Connection &connection = *library().connection;
    for (auto _ : state)
        benchmark::DoNotOptimize(libraryrows::maxNodeId(connection));
}
BENCHMARK(BM_MaxNodeID)->Unit(benchmark::kMicrosecond);

void BM_CountNodes(benchmark::State &state) {
    db::Connection &connection = *library().connection;
    // Argument 0 counts pictures, 1 counts folders.
    const auto kind =
        state.range(0) == 0 ? libraryrows::CountKind::Pictures : libraryrows::CountKind::Folders;
    for (auto _ : state)
        benchmark::DoNotOptimize(libraryrows::countNodes(connection, kind));
}
BENCHMARK(BM_CountNodes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
