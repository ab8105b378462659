/*
 * Wraps the SQLCipher C API in owning types: Connection opens, keys and checks a file, then hands
 * out Statement and Blob objects that borrow its raw handle, and Transaction brackets writes on
 * it. Every failing engine call goes through raise or messageFor, so callers see one db::Error
 * carrying the engine's code, with a full disk turned into a message naming the folder. Statements
 * and blobs keep only the raw sqlite3 pointer, so the Connection must outlive every one of them;
 * moving a Connection keeps the handle they point at.
 */
#include "Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace db {

namespace {

// A larger cipher page than SQLCipher's 1 KB default makes blob-heavy writes much faster; it has
// to be given again on every open of the file.
constexpr const char *cipherSettings = "PRAGMA cipher_page_size = 16384;";

// The engine's own text, except where the user can do something about it: a full disk is said in
// the user's language, with the folder that needs room.
std::string messageFor(sqlite3 *db, int code, const std::string &engineText) {
    // With extended result codes switched on in open, the low byte is the primary code, so
    // SQLITE_FULL is matched whatever extended variant the engine reports.
    if ((code & 0xff) != SQLITE_FULL)
        return engineText;
    // The main database's file name may be empty (a temporary or in-memory database), in which
    // case the message names no folder.
    const char *file = db ? sqlite3_db_filename(db, "main") : nullptr;
    const QString folder = file && *file
                               ? QDir::toNativeSeparators(QFileInfo(QFile::decodeName(file)).absolutePath())
                               : QString();
    return QStringLiteral("磁盘已满, 无法写入文件夹 \"%1\"。\n请在这个磁盘上腾出空间后再试。")
        .arg(folder)
        .toStdString();
}

// Prefers the connection's own message, which can be more specific, and falls back to the generic
// text for the code when there is no connection.
[[noreturn]] void raise(sqlite3 *db, int code) {
    throw Error(messageFor(db, code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code)), code);
}

} // namespace

void Connection::Closer::operator()(sqlite3 *db) const {
    sqlite3_close_v2(db);
}

Connection::Connection(std::unique_ptr<sqlite3, Closer> db, QString path)
    : db_(std::move(db)), path_(std::move(path)) {}
Connection::Connection(Connection &&) noexcept = default;
Connection &Connection::operator=(Connection &&) noexcept = default;
Connection::~Connection() = default;

// The steps run in a fixed order: open, switch on extended codes and the busy timeout, apply the
// key and cipher settings, then one read; any failure throws and the handle is closed by its
// owner.
Connection Connection::open(const QString &path, const QByteArray &key, OpenMode mode) {
    const QByteArray nativePath = QFile::encodeName(path);
    int flags = SQLITE_OPEN_READWRITE;
    if (mode == OpenMode::CreateIfMissing)
        flags |= SQLITE_OPEN_CREATE;
    sqlite3 *raw = nullptr;
    const int opened = sqlite3_open_v2(nativePath.constData(), &raw, flags, nullptr);
    // The engine may hand back a handle even when opening fails; owning it at once closes it on
    // every throw below and lets its message be read first.
    std::unique_ptr<sqlite3, Closer> handle(raw);
    if (opened != SQLITE_OK) {
        const std::string reason = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(opened);
        throw Error(messageFor(raw, opened, reason + ": " + path.toStdString()), opened);
    }
    sqlite3_extended_result_codes(raw, 1);
    // Waits up to five seconds for another connection's lock before a statement fails with a busy
    // error.
    sqlite3_busy_timeout(raw, 5000);

    Connection connection(std::move(handle), path);
    // An empty key opens the file as plain SQLite, with no cipher settings applied.
    if (!key.isEmpty()) {
        if (const int keyed = sqlite3_key(raw, key.constData(), static_cast<int>(key.size()));
            keyed != SQLITE_OK)
            raise(raw, keyed);
        // The cipher settings must follow the key and come before the first read of the file,
        // which is the order kept here.
        connection.exec(cipherSettings);
    }
    // The first read is what detects a wrong key or a file that is not a database.
    connection.exec("SELECT count(*) FROM sqlite_master;");
    return connection;
}

void Connection::exec(const char *sql) {
    char *message = nullptr;
    const int result = sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        // The engine's message is copied before it is freed; when exec gives none, the
        // connection's last message is used.
        const std::string text = message ? message : sqlite3_errmsg(db_.get());
        sqlite3_free(message);
        throw Error(messageFor(db_.get(), result, text), result);
    }
}

Statement Connection::prepare(const char *sql) {
    sqlite3_stmt *statement = nullptr;
    // A length of -1 makes the engine read the SQL up to its terminating NUL; only the first
    // statement in the text is prepared.
    if (const int result = sqlite3_prepare_v2(db_.get(), sql, -1, &statement, nullptr); result != SQLITE_OK)
        raise(db_.get(), result);
    return Statement(db_.get(), statement);
}

std::int64_t Connection::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_.get());
}

int Connection::changes() const {
    return sqlite3_changes(db_.get());
}

qint64 Connection::maxLength() const {
    // Passing -1 reads the limit without changing it.
    return sqlite3_limit(db_.get(), SQLITE_LIMIT_LENGTH, -1);
}

bool Connection::inTransaction() const {
    // The engine is in autocommit mode exactly when no transaction is open, including after it
    // rolled one back on its own.
    return sqlite3_get_autocommit(db_.get()) == 0;
}

void Statement::Finalizer::operator()(sqlite3_stmt *statement) const {
    sqlite3_finalize(statement);
}

// The statement keeps the connection's raw handle only to read error messages; it does not own or
// close it.
Statement::Statement(sqlite3 *db, sqlite3_stmt *statement) : db_(db), statement_(statement) {}
Statement::Statement(Statement &&) noexcept = default;
Statement &Statement::operator=(Statement &&) noexcept = default;
Statement::~Statement() = default;

void Statement::check(int result) const {
    if (result != SQLITE_OK)
        raise(db_, result);
}

Statement &Statement::bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement_.get(), index, value));
    return *this;
}

Statement &Statement::bind(int index, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes the engine copy the text, needed because utf8 is destroyed when this
    // method returns.
    check(sqlite3_bind_text64(statement_.get(), index, utf8.constData(),
                              static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

// SQLITE_STATIC means the engine does not copy, so bytes must stay alive until the statement has
// run or been reset.
Statement &Statement::bindBlob(int index, const QByteArray &bytes) {
    // A zero-length blob stays a blob rather than turning into NULL.
    check(sqlite3_bind_blob64(statement_.get(), index, bytes.isEmpty() ? "" : bytes.constData(),
                              static_cast<sqlite3_uint64>(bytes.size()), SQLITE_STATIC));
    return *this;
}

Statement &Statement::bindNull(int index) {
    check(sqlite3_bind_null(statement_.get(), index));
    return *this;
}

bool Statement::step() {
    const int result = sqlite3_step(statement_.get());
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    // Any other result, a busy timeout or a constraint violation among them, throws; raise never
    // returns.
    raise(db_, result);
}

void Statement::run() {
    // Rows the statement returns are stepped over and dropped.
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(statement_.get());
    // Bindings are cleared too, so a reused statement must have every parameter bound again; one
    // left unbound reads as NULL.
    sqlite3_clear_bindings(statement_.get());
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(statement_.get(), column);
}

QString Statement::text(int column) const {
    // Text is fetched before its byte count, so the count is that of the UTF-8 form; a NULL value
    // gives a null QString.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement_.get(), column));
    const int size = sqlite3_column_bytes(statement_.get(), column);
    return text ? QString::fromUtf8(text, size) : QString();
}

QByteArray Statement::blob(int column) const {
    const void *data = sqlite3_column_blob(statement_.get(), column);
    const int size = sqlite3_column_bytes(statement_.get(), column);
    // A NULL value and a zero-length blob both give a null QByteArray.
    return data ? QByteArray(static_cast<const char *>(data), size) : QByteArray();
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

int Statement::columnIndex(const char *name) const {
    const int count = sqlite3_column_count(statement_.get());
    for (int i = 0; i < count; ++i)
        if (sqlite3_stricmp(sqlite3_column_name(statement_.get(), i), name) == 0)
            return i;
    throw Error(std::string("no such column: ") + name, SQLITE_ERROR);
}

void Blob::Closer::operator()(sqlite3_blob *blob) const {
    sqlite3_blob_close(blob);
}

Blob::Blob(Connection &connection, const char *table, const char *column, std::int64_t rowId, bool writable)
    : db_(connection.handle()) {
    sqlite3_blob *raw = nullptr;
    const int opened = sqlite3_blob_open(db_, "main", table, column, rowId, writable ? 1 : 0, &raw);
    // Owning the handle before checking the result frees whatever the engine left in it when
    // opening failed.
    blob_.reset(raw);
    if (opened != SQLITE_OK)
        raise(db_, opened);
}

Blob::Blob(Blob &&) noexcept = default;
Blob &Blob::operator=(Blob &&) noexcept = default;
Blob::~Blob() = default;

qint64 Blob::size() const {
    // The size is fixed for the handle's life; read and write cannot reach past it and throw if
    // asked to.
    return sqlite3_blob_bytes(blob_.get());
}

void Blob::read(qint64 offset, char *into, int length) {
    if (const int result = sqlite3_blob_read(blob_.get(), into, length, static_cast<int>(offset));
        result != SQLITE_OK)
        raise(db_, result);
}

void Blob::write(qint64 offset, const char *from, int length) {
    if (const int result = sqlite3_blob_write(blob_.get(), from, length, static_cast<int>(offset));
        result != SQLITE_OK)
        raise(db_, result);
}

Transaction::Transaction(Connection &connection) : connection_(connection) {
    // IMMEDIATE takes the write lock at once, so a conflict with another writer shows here, after
    // the busy timeout, rather than at the first write.
    connection_.exec("BEGIN IMMEDIATE;");
}

Transaction::~Transaction() {
    // A destructor must not throw, so a failing rollback, such as one after the engine already
    // ended the transaction, is swallowed.
    if (open_) {
        try {
            connection_.exec("ROLLBACK;");
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    // open_ is cleared only after COMMIT succeeds, so a failed commit still leaves the destructor
    // to roll back.
    connection_.exec("COMMIT;");
    open_ = false;
}

} // namespace db
