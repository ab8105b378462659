#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_blob;
struct sqlite3_stmt;

// A small RAII layer over the SQLCipher C API. Failures throw db::Error carrying the engine's own
// message, which the window's handler guard shows as it stands; only a full disk is said in Chinese,
// naming the folder that needs room.
namespace db {

class Error : public std::runtime_error {
public:
    Error(const std::string &message, int code) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

class Statement;

enum class OpenMode { ExistingOnly, CreateIfMissing };

class Connection {
public:
    // Opens path. A non-empty key makes it an encrypted file; every open must use the same cipher
    // settings, which this layer fixes. Throws when the file is missing (ExistingOnly), not a
    // database, or the key is wrong; nothing is created or changed in those cases.
    static Connection open(const QString &path, const QByteArray &key,
                           OpenMode mode = OpenMode::ExistingOnly);

    Connection(Connection &&) noexcept;
    Connection &operator=(Connection &&) noexcept;
    ~Connection();

    // Runs one or more statements that return no rows.
    void exec(const char *sql);
    Statement prepare(const char *sql);

    std::int64_t lastInsertRowId() const;
    // Rows changed by the last statement.
    int changes() const;
    // The largest text or blob a row can hold here (SQLite's length limit).
    qint64 maxLength() const;
    // Whether a transaction is open, which also tells whether the engine rolled one back by itself.
    bool inTransaction() const;
    sqlite3 *handle() const { return db_.get(); }
    const QString &path() const { return path_; }

private:
    struct Closer {
        void operator()(sqlite3 *db) const;
    };
    Connection(std::unique_ptr<sqlite3, Closer> db, QString path);

    std::unique_ptr<sqlite3, Closer> db_;
    QString path_;
};

// A prepared statement. Parameters are numbered from 1, columns from 0.
class Statement {
public:
    Statement(Statement &&) noexcept;
    Statement &operator=(Statement &&) noexcept;
    ~Statement();

    Statement &bind(int index, std::int64_t value);
    Statement &bind(int index, int value) { return bind(index, std::int64_t{value}); }
    Statement &bind(int index, const QString &text);
    Statement &bindBlob(int index, const QByteArray &bytes);
    Statement &bindNull(int index);

    // Advances to the next row; false at the end. Throws on failure.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();

    // NULL reads as 0, empty text or an empty blob.
    std::int64_t integer(int column) const;
    bool boolean(int column) const { return integer(column) != 0; }
    QString text(int column) const;
    QByteArray blob(int column) const;
    bool isNull(int column) const;
    int columnIndex(const char *name) const; // throws when the result has no such column

private:
    friend class Connection;
    Statement(sqlite3 *db, sqlite3_stmt *statement);
    void check(int result) const;

    sqlite3 *db_;
    struct Finalizer {
        void operator()(sqlite3_stmt *statement) const;
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

// One blob of a row, read or written in pieces (the engine's incremental I/O), so that a large
// value is never held whole. Its size is fixed when the row is written (zeroblob(n) reserves it).
class Blob {
public:
    Blob(Connection &connection, const char *table, const char *column, std::int64_t rowId, bool writable);
    Blob(Blob &&) noexcept;
    Blob &operator=(Blob &&) noexcept;
    ~Blob();

    qint64 size() const;
    void read(qint64 offset, char *into, int length);
    void write(qint64 offset, const char *from, int length);

private:
    struct Closer {
        void operator()(sqlite3_blob *blob) const;
    };
    sqlite3 *db_;
    std::unique_ptr<sqlite3_blob, Closer> blob_;
};

// Commits when commit() is called; otherwise rolls back when it goes out of scope.
class Transaction {
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Connection &connection_;
    bool open_ = true;
};

} // namespace db
