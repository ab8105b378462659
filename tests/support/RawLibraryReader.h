#pragma once

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <vector>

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

// The rows a query answers, read the same way: each row its columns' bytes as SQLite hands them
// out (text as UTF-8, blobs as they are, NULL as a null QByteArray). Empty when the file does not open
// with that key or the query fails.
inline std::vector<std::vector<QByteArray>> rawRowsWithKey(const QString &path, const QByteArray &key,
                                                           const char *sql) {
    std::vector<std::vector<QByteArray>> rows;
    sqlite3 *raw = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        (key.isEmpty() ||
         (sqlite3_key(raw, key.constData(), int(key.size())) == SQLITE_OK &&
          sqlite3_exec(raw, "PRAGMA cipher_page_size = 16384;", nullptr, nullptr, nullptr) == SQLITE_OK))) {
        sqlite3_stmt *query = nullptr;
        if (sqlite3_prepare_v2(raw, sql, -1, &query, nullptr) == SQLITE_OK) {
            while (sqlite3_step(query) == SQLITE_ROW) {
                std::vector<QByteArray> row;
                for (int column = 0; column < sqlite3_column_count(query); ++column) {
                    const void *data = sqlite3_column_blob(query, column);
                    row.push_back(data ? QByteArray(static_cast<const char *>(data),
                                                    sqlite3_column_bytes(query, column))
                                       : QByteArray());
                }
                rows.push_back(std::move(row));
            }
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(raw);
    return rows;
}

// What PRAGMA integrity_check answers for the file, "ok" when it is sound; empty when it does not open.
inline QByteArray integrityWithKey(const QString &path, const QByteArray &key) {
    QByteArray answer;
    for (const std::vector<QByteArray> &row : rawRowsWithKey(path, key, "PRAGMA integrity_check"))
        answer += (answer.isEmpty() ? QByteArray() : QByteArray("\n")) + row.at(0);
    return answer;
}
