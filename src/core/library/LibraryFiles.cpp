#include "LibraryFiles.h"

#include "AnnotationStore.h"
#include "SetLists.h"

#include <QFileInfo>

namespace {

// Column order matters: some inserts list their values by position.
constexpr const char *libraryTables = R"sql(
CREATE TABLE PData(
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    PID INTEGER NOT NULL DEFAULT 0,
    FName TEXT,
    Ext TEXT DEFAULT '',
    Pic BLOB,
    Folder INTEGER NOT NULL DEFAULT 0,
    BMark INTEGER NOT NULL DEFAULT 0,
    Pass TEXT DEFAULT '',
    Note TEXT);
CREATE TABLE PassW(Pass TEXT DEFAULT '');
)sql";

// Folder and BMark sit after the picture bytes in each row; these indexes let the tree, the
// counts and the bookmarks be read without touching a single picture.
constexpr const char *libraryIndexes = R"sql(
CREATE INDEX IF NOT EXISTS PData_Tree ON PData(PID, Folder, BMark, FName, Pass);
CREATE INDEX IF NOT EXISTS PData_Folder ON PData(Folder);
)sql";

constexpr const char *catalogueTables = R"sql(
CREATE TABLE gtpdonw("歌名" TEXT, "扩展名" TEXT, "地址" TEXT);
CREATE TABLE Office("名称" TEXT, "分类" TEXT, "备注" TEXT, "扩展名" TEXT, blobMedia BLOB);
)sql";

bool createFile(const QString &path, const QByteArray &key, const char *schema) {
    if (QFileInfo::exists(path))
        return false;
    db::Connection connection = db::Connection::open(path, key, db::OpenMode::CreateIfMissing);
    db::Transaction transaction(connection);
    connection.exec(schema);
    transaction.commit();
    return true;
}

} // namespace

QByteArray libraryPassword() {
    const QByteArray fromEnvironment = qgetenv("TABVORA_LIBRARY_PASSWORD");
    return fromEnvironment.isEmpty() ? QByteArrayLiteral("wrbco.ne") : fromEnvironment;
}

db::Connection openLibrary(const QString &path) {
    return openLibrary(path, libraryPassword());
}

db::Connection openLibrary(const QString &path, const QByteArray &key) {
    db::Connection connection = db::Connection::open(path, key);
    // Refuse a database that is not a library before changing anything in it.
    connection.prepare("SELECT ID, PID, FName, Ext, Pic, Folder, BMark, Pass, Note FROM PData LIMIT 0");
    // A rollback journal with full sync keeps every committed row across a crash of the program or
    // the machine, and writes a new picture's pages once: the journal holds only pages that
    // existed before, while a write-ahead log writes every page twice. Long operations commit in
    // batches (WriteBatch), so the flushes of its commits are few. A library left in WAL mode is
    // checkpointed and turned back here.
    connection.exec("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL;");
    connection.exec(libraryIndexes);
    setlists::createTables(connection);
    annotations::createTables(connection);
    return connection;
}

db::Connection openCatalogue(const QString &path) {
    return db::Connection::open(path, {});
}

bool createLibraryFile(const QString &path) {
    return createFile(path, libraryPassword(), (std::string(libraryTables) + libraryIndexes).c_str());
}

bool createCatalogueFile(const QString &path) {
    return createFile(path, {}, catalogueTables);
}
