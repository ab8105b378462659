#pragma once

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

// Counts a table's rows through SQLCipher's own C API, as any other client of the file would read
// it: with the key given (empty for a plain file) and the library's page size. -1 when the file
// does not open with that key or has no such table.
inline int rowsWithKey(const QString &path, const QByteArray &key, const char *table = "PData") {
    sqlite3 *raw = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        (key.isEmpty() ||
         (sqlite3_key(raw, key.constData(), int(key.size())) == SQLITE_OK &&
          sqlite3_exec(raw, "PRAGMA cipher_page_size = 16384;", nullptr, nullptr, nullptr) == SQLITE_OK))) {
        sqlite3_stmt *count = nullptr;
        const QByteArray sql = QByteArray("SELECT count(*) FROM ") + table;
        if (sqlite3_prepare_v2(raw, sql.constData(), -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
    }
    sqlite3_close(raw);
    return rows;
}
