/*
 * Reads and writes the program password in table PassW and a folder's password in PData. The
 * program password is hashed here; a folder's arrives already in stored form.
 */
#include "ProgramPassword.h"

#include "PasswordHash.h"

#include <stdexcept>

QString readProgramPassword(db::Connection &library) {
    db::Statement first = library.prepare("SELECT Pass FROM PassW ORDER BY rowid LIMIT 1");
    return first.step() ? first.text(0) : QString();
}

void storeProgramPassword(db::Connection &library, const QString &typed) {
    // Hashed before the transaction begins, so the transaction is not held open while hashing. An
    // empty password gives empty text.
    const QString stored = hashPassword(typed);
    db::Transaction transaction(library);
    library.prepare("UPDATE PassW SET Pass = ?1 WHERE rowid = (SELECT min(rowid) FROM PassW)")
        .bind(1, stored)
        .run();
    // No row updated means PassW is empty, so the first row is made.
    if (library.changes() == 0)
        library.prepare("INSERT INTO PassW(Pass) VALUES(?1)").bind(1, stored).run();
    transaction.commit();
}

void storeFolderPassword(db::Connection &library, int id, const QString &storedPassword) {
    library.prepare("UPDATE PData SET Pass = ?1, Folder = ?2 WHERE ID = ?3")
        .bind(1, storedPassword)
        .bind(2, storedPassword.isEmpty() ? 1 : 2)
        .bind(3, id)
        .run();
    // No row changed means there is no node with that ID.
    if (library.changes() == 0)
        throw std::runtime_error(QStringLiteral("找不到节点 %1 的记录").arg(id).toStdString());
}
