/*
 * Thin helpers for the rows of PData on the db wrapper. Each prepares one statement, binds its
 * values by position, and then runs or steps it. IDs are always supplied by the caller. A
 * picture's file is read whole before its insert is prepared, so a failed read writes no row.
 */
#include "LibraryRows.h"

#include <QFile>
#include <QFileInfo>

namespace libraryrows {

int maxNodeId(db::Connection &library) {
    // max() on the primary key is answered from the end of the table's b-tree.
    db::Statement query = library.prepare("SELECT max(ID) FROM PData");
    query.step();
    // The 64-bit result is narrowed to int.
    return static_cast<int>(query.integer(0));
}

void insertFolderRow(db::Connection &library, int pid, const NodeRecord &record) {
    // Parameter ?3 appears twice, so the folder's name is stored as both FName and Note, while
    // Pass takes the record's value.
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
    // The dot is searched in the file name only, so a dot in a folder name is ignored. "x.tar.GZ"
    // gives ".gz", ".profile" gives ".profile", and "README" gives an empty string.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

void insertPictureRow(db::Connection &library, int pid, const NodeRecord &record, const QString &filePath,
                      const QString &note) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("无法打开文件 \"%1\": %2").arg(filePath, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    // The error is checked after readAll, so a read that stops partway throws instead of storing
    // truncated bytes.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("无法读取文件 \"%1\": %2").arg(filePath, file.errorString()).toStdString());

    // The ID is written explicitly: the tree expects the row to carry the record's ID, which an
    // auto-increment counter would not give after the last rows were deleted.
    library
        .prepare("INSERT INTO PData(ID, PID, FName, Ext, Pic, Folder, BMark, Pass, Note) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, 0, 0, '', ?6)")
        .bind(1, record.ID)
        .bind(2, pid)
        .bind(3, record.FName)
        .bind(4, lowerCaseExtension(filePath))
        .bindBlob(5, bytes)
        .bind(6, note.isNull() ? filePath : note)
        .run();
}

void deleteNodeRow(db::Connection &library, int id) {
    library.prepare("DELETE FROM PData WHERE ID = ?1").bind(1, id).run();
}

int countNodes(db::Connection &library, CountKind kind) {
    db::Statement query =
        library.prepare(kind == CountKind::Pictures ? "SELECT count(*) FROM PData WHERE Folder = 0"
                                                    : "SELECT count(*) FROM PData WHERE Folder <> 0");
    query.step();
    return static_cast<int>(query.integer(0));
}

} // namespace libraryrows
