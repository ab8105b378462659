/*
 * Reads and writes single rows of PData, the table behind the library tree: new folders and
 * pictures, rows restored under a known ID, deletes of a node or a whole subtree, one-column
 * updates and the stored picture bytes. Folder is 1 for a folder and 0 for a picture. The
 * one-column updates go through updateOne, which throws when no row has the ID. Only deleteSubtree
 * opens its own transaction; callers group the other calls themselves.
 */
#include "LibraryRows.h"

#include "PictureFiles.h"

#include <QFile>
#include <QFileInfo>

#include <functional>

namespace libraryrows {

int maxNodeId(db::Connection &library) {
    // max() on the primary key is answered from the end of the table's b-tree.
    db::Statement query = library.prepare("SELECT max(ID) FROM PData");
    query.step();
    return static_cast<int>(query.integer(0));
}

int insertNewFolder(db::Connection &library, int pid, const QString &name) {
    // The ID is taken as max(ID) + 1 inside the same statement, so the ID of a deleted last row is
    // reused: with IDs 1 to 7 and 7 deleted, the next folder gets 7. Name is bound to both FName
    // and Note.
    library
        .prepare("INSERT INTO PData(ID, PID, FName, Ext, Pic, Folder, BMark, Pass, Note) "
                 "VALUES((SELECT ifnull(max(ID), 0) + 1 FROM PData), ?1, ?2, '', NULL, 1, 0, '', ?2)")
        .bind(1, pid)
        .bind(2, name)
        .run();
    // ID is an INTEGER PRIMARY KEY, so the last rowid is the ID just chosen.
    return static_cast<int>(library.lastInsertRowId());
}

int insertNewPicture(db::Connection &library, int pid, const QString &name, const QString &extension,
                     const QByteArray &bytes, const QString &note) {
    library
        .prepare("INSERT INTO PData(ID, PID, FName, Ext, Pic, Folder, BMark, Pass, Note) "
                 "VALUES((SELECT ifnull(max(ID), 0) + 1 FROM PData), ?1, ?2, ?3, ?4, 0, 0, '', ?5)")
        .bind(1, pid)
        .bind(2, name)
        .bind(3, extension)
        .bindBlob(4, bytes)
        .bind(5, note)
        .run();
    return static_cast<int>(library.lastInsertRowId());
}

// Restores a folder under the record's own ID, keeping its Pass; its note is set to its name.
void insertFolderRow(db::Connection &library, int pid, const NodeRecord &record) {
    library
        .prepare("INSERT INTO PData(ID, PID, FName, Ext, Pic, Folder, BMark, Pass, Note) "
                 "VALUES(?1, ?2, ?3, '', NULL, 1, 0, ?4, ?3)")
        .bind(1, record.ID)
        .bind(2, pid)
        .bind(3, record.FName)
        .bind(4, record.Pass)
        .run();
}

QString lowerCaseExtension(const QString &filePath) {
    const QString name = QFileInfo(filePath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the file name is searched, so dots in directories are ignored: "dir.v/B.PNG" gives
    // ".png", "README" gives an empty string and ".hidden" gives ".hidden".
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

QByteArray readWholeFile(const QString &filePath, qint64 maxBytes) {
    // maxBytes caps how much is read.
    return readRegularFile(QFile::encodeName(filePath), filePath, maxBytes);
}

void insertPictureRow(db::Connection &library, int pid, const NodeRecord &record, const QString &filePath,
                      const QString &note) {
    insertPictureRow(library, pid, record, PictureFile::fromPath(filePath), note);
}

void insertPictureRow(db::Connection &library, int pid, const NodeRecord &record, const PictureFile &file,
                      const QString &note) {
    // A null note falls back to the file's path; an empty but non-null note is kept empty. The
    // connection's maxLength caps the read.
    insertPictureBytes(library, pid, record, lowerCaseExtension(file.fileName),
                       readRegularFile(file.nativePath, file.path, library.maxLength()),
                       note.isNull() ? file.path : note);
}

void insertPictureBytes(db::Connection &library, int pid, const NodeRecord &record, const QString &extension,
                        const QByteArray &bytes, const QString &note) {
    // The ID is written explicitly: the tree expects the row to carry the record's ID, which an
    // auto-increment counter would not give after the last rows were deleted.
    library
        .prepare("INSERT INTO PData(ID, PID, FName, Ext, Pic, Folder, BMark, Pass, Note) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, 0, 0, '', ?6)")
        .bind(1, record.ID)
        .bind(2, pid)
        .bind(3, record.FName)
        .bind(4, extension)
        .bindBlob(5, bytes)
        .bind(6, note)
        .run();
}

int insertRootPicture(db::Connection &library, const QString &name, const QString &extension,
                      const QByteArray &bytes, const QString &note) {
    // Only four columns are given, so the rest take their defaults: PID 0 (the root), Folder 0,
    // BMark 0, Pass '' and an AUTOINCREMENT ID.
    library.prepare("INSERT INTO PData(FName, Ext, Pic, Note) VALUES(?1, ?2, ?3, ?4)")
        .bind(1, name)
        .bind(2, extension)
        .bindBlob(3, bytes)
        .bind(4, note)
        .run();
    return static_cast<int>(library.lastInsertRowId());
}

void deleteNodeRow(db::Connection &library, int id) {
    library.prepare("DELETE FROM PData WHERE ID = ?1").bind(1, id).run();
}

void deleteSubtree(db::Connection &library, int topId, const std::vector<int> &idsBelow) {
    db::Transaction transaction(library);
    // Every row below the node in the table, including any the caller did not know of, which
    // would otherwise be left without a parent.
    library
        .prepare("WITH RECURSIVE below(ID) AS (SELECT ID FROM PData WHERE PID = ?1 "
                 "UNION SELECT PData.ID FROM PData JOIN below ON PData.PID = below.ID) "
                 "DELETE FROM PData WHERE ID IN below")
        .bind(1, topId)
        .run();
    // IDs the query already deleted match nothing here; the top row is deleted last, and the
    // commit comes only after all three steps.
    db::Statement remove = library.prepare("DELETE FROM PData WHERE ID = ?1");
    for (int id : idsBelow) {
        remove.bind(1, id).run();
        // reset lets the statement run again with the next ID bound.
        remove.reset();
    }
    remove.bind(1, topId).run();
    transaction.commit();
}

namespace {
void updateOne(db::Connection &library, const char *sql, int id,
               const std::function<void(db::Statement &)> &bindValue) {
    // Every SQL given here binds the new value as ?1 and the ID as ?2.
    db::Statement update = library.prepare(sql);
    bindValue(update);
    update.bind(2, id).run();
    // SQLite counts a matched row as changed even when its value was already the same, so this
    // throws only when no row has the ID.
    if (library.changes() == 0)
        throw std::runtime_error(QStringLiteral("找不到节点 %1 的记录").arg(id).toStdString());
}
} // namespace

void setBookmarkFlag(db::Connection &library, int id, bool flag) {
    updateOne(library, "UPDATE PData SET BMark = ?1 WHERE ID = ?2", id,
              [&](db::Statement &s) { s.bind(1, flag ? 1 : 0); });
}

void storeName(db::Connection &library, int id, const QString &name) {
    updateOne(library, "UPDATE PData SET FName = ?1 WHERE ID = ?2", id,
              [&](db::Statement &s) { s.bind(1, name); });
}

void storeNote(db::Connection &library, int id, const QString &note) {
    updateOne(library, "UPDATE PData SET Note = ?1 WHERE ID = ?2", id,
              [&](db::Statement &s) { s.bind(1, note); });
}

void storeParent(db::Connection &library, int id, int parentId) {
    updateOne(library, "UPDATE PData SET PID = ?1 WHERE ID = ?2", id,
              [&](db::Statement &s) { s.bind(1, parentId); });
}

void replacePicture(db::Connection &library, int id, const QString &filePath) {
    // The file is read before the update is prepared, so a file that cannot be read leaves the row
    // unchanged.
    const QByteArray bytes = readWholeFile(filePath, library.maxLength());
    db::Statement update = library.prepare("UPDATE PData SET Pic = ?1, Ext = ?3 WHERE ID = ?2");
    update.bindBlob(1, bytes).bind(3, lowerCaseExtension(filePath)).bind(2, id).run();
    if (library.changes() == 0)
        throw std::runtime_error(QStringLiteral("找不到节点 %1 的记录").arg(id).toStdString());
}

StoredPicture readStoredPicture(db::Connection &library, int id) {
    db::Statement read = library.prepare("SELECT Ext, Pic FROM PData WHERE ID = ?1");
    read.bind(1, id);
    // No row for the ID throws instead of answering empty bytes.
    if (!read.step())
        throw std::runtime_error(QStringLiteral("找不到节点 %1 的记录").arg(id).toStdString());
    return {read.text(0), read.blob(1)};
}

int countNodes(db::Connection &library, CountKind kind) {
    db::Statement query =
        library.prepare(kind == CountKind::Pictures ? "SELECT count(*) FROM PData WHERE Folder = 0"
                                                    : "SELECT count(*) FROM PData WHERE Folder <> 0");
    query.step();
    return static_cast<int>(query.integer(0));
}

} // namespace libraryrows
