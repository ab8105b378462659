/*
 * Holds one library file's lock, key and connection, and routes every row, password and compaction
 * call through connection(), which refuses work while the session is closed or lent to another
 * thread. Opening takes the lock first, then stores the key and reopens; close commits a batch
 * left open before dropping the connection. Most row methods only forward to libraryrows, cutting
 * node names to nodeNameBytes where a name is passed in. compactFile leaves the session closed,
 * while changeProgramPassword reopens it itself. Lease writes borrower_, the one field read across
 * threads.
 */
#include "LibrarySession.h"

#include "Compaction.h"
#include "LibraryFiles.h"
#include "LibraryKey.h"
#include "PictureFiles.h"
#include "ProgramPassword.h"
#include "TextBytes.h"

#include <QFile>

#include <sqlite3.h>

#include <stdexcept>

namespace {

// An encrypted library is whole pages of the cipher's page size, and shows nothing readable where a
// plain SQLite file begins with its header; a text file, say, is neither.
bool looksEncrypted(const QString &path) {
    // A 32768-byte file is two whole pages and passes this test; a 20000-byte file does not.
    constexpr qint64 cipherPage = 16384;
    QFile file(path);
    // A file that cannot be opened, or an empty one, never counts as encrypted.
    return file.open(QIODevice::ReadOnly) && file.size() > 0 && file.size() % cipherPage == 0 &&
           !file.read(16).startsWith("SQLite format 3");
}

} // namespace

void LibrarySession::open(const QString &path) {
    try {
        open(path, libraryPassword());
    } catch (const db::Error &error) {
        // The engine would only say that the file is encrypted or not a database.
        if (error.code() == SQLITE_NOTADB && !libraryNeedsPassword(path) && looksEncrypted(path))
            throw std::runtime_error(missingKeyFileMessage(path).toStdString());
        // Every other failure goes up unchanged, including NOTADB on a file that begins with the
        // plain SQLite header.
        throw;
    }
}

void LibrarySession::open(const QString &path, const QByteArray &key) {
    // The lock comes first, so stale copies are removed before reopen reads the file.
    lock(path);
    key_ = key;
    reopen();
}

void LibrarySession::lock(const QString &path) {
    // Any open connection closes, even when the same path keeps its lock.
    connection_.reset();
    // The same path with a lock already held keeps that lock and does not run removeStaleCopies
    // again.
    if (!lock_ || path != path_) {
        // The old lock is dropped before the new one is tried, so a refused lock leaves the
        // session holding none, with path_ unchanged.
        lock_.reset();
        auto lock = std::make_unique<LibraryLock>(path);
        if (!lock->held())
            throw LibraryInUse(QStringLiteral("曲谱库正被另一个程序使用:\n%1\n\n请先关闭那个程序。")
                                   .arg(path)
                                   .toStdString());
        lock_ = std::move(lock);
        path_ = path;
        // Before anything of the library is read: a copy left by a compaction or a change of key
        // that was cut short may hold every row under the shared key.
        removeStaleCopies(path);
    }
    path_ = path;
}

void LibrarySession::reopen() {
    // The old connection closes before the new one opens; if openLibrary throws, the session stays
    // closed.
    connection_.reset();
    connection_.emplace(openLibrary(path_, key_));
}

void LibrarySession::close() {
    // The program may end, or the file be compacted, while a long operation has a batch open.
    if (connection_ && connection_->inTransaction()) {
        try {
            connection_->exec("COMMIT;");
        } catch (const db::Error &) {
            // Closing rolls back what could not be committed; the library stays sound.
        }
    }
    connection_.reset();
}

LibrarySession::Lease::Lease(LibrarySession &session) : session_(session) {
    // borrower_ is atomic because connection() reads it from other threads.
    session_.borrower_ = std::this_thread::get_id();
}

LibrarySession::Lease::~Lease() {
    session_.borrower_ = std::thread::id();
}

db::Connection &LibrarySession::connection() {
    // borrower_ is read once, so both comparisons see the same value. The lease check runs before
    // the open check, so a lent session reports the background write even while closed.
    if (const std::thread::id borrower = borrower_;
        borrower != std::thread::id() && borrower != std::this_thread::get_id())
        throw std::runtime_error(QStringLiteral("曲谱库正在后台写入, 请稍候再试").toStdString());
    if (!connection_)
        throw std::runtime_error(QStringLiteral("曲谱库没有打开: %1").arg(path_).toStdString());
    return *connection_;
}

void LibrarySession::compactFile() {
    // close commits any open batch first; the session stays closed until the caller calls
    // reopen().
    close();
    compactLibraryFile(path_, key_);
}

int LibrarySession::maxNodeId() {
    return libraryrows::maxNodeId(connection());
}

std::shared_ptr<NodeRecord> LibrarySession::addFolder(int pid, const QString &name) {
    // The same cut name goes into the row and the record, so the entry shows what was stored.
    const QString cut = cutToBytes(name, nodeNameBytes);
    return std::make_shared<NodeRecord>(
        NodeRecord{libraryrows::insertNewFolder(connection(), pid, cut), cut, {}});
}

std::shared_ptr<NodeRecord> LibrarySession::addPicture(int pid, const QString &filePath,
                                                       const QString &note) {
    return addPicture(pid, PictureFile::fromPath(filePath), note);
}

std::shared_ptr<NodeRecord> LibrarySession::addPicture(int pid, const PictureFile &file,
                                                       const QString &note) {
    db::Connection &library = connection();
    const QString name = pictureName(file.fileName);
    // The file is read before any insert, so a read failure or an over-long file throws with no
    // row written; the limit is the connection's maxLength.
    const QByteArray bytes = readRegularFile(file.nativePath, file.path, library.maxLength());
    const int id =
        libraryrows::insertNewPicture(library, pid, name, libraryrows::lowerCaseExtension(file.fileName),
                                      bytes, note.isNull() ? file.path : note);
    return std::make_shared<NodeRecord>(NodeRecord{id, name, {}});
}

std::shared_ptr<NodeRecord> LibrarySession::addPagePicture(int pid, const QString &name,
                                                           const QString &extension, const QByteArray &bytes,
                                                           const QString &note) {
    const QString cut = cutToBytes(name, nodeNameBytes);
    return std::make_shared<NodeRecord>(
        NodeRecord{libraryrows::insertNewPicture(connection(), pid, cut, extension, bytes, note), cut, {}});
}

int LibrarySession::addRootPicture(const QString &name, const QString &extension, const QByteArray &bytes,
                                   const QString &note) {
    return libraryrows::insertRootPicture(connection(), cutToBytes(name, nodeNameBytes), extension, bytes,
                                          note);
}

void LibrarySession::insertFolderRow(int pid, const NodeRecord &record) {
    libraryrows::insertFolderRow(connection(), pid, record);
}

void LibrarySession::insertPictureRow(int pid, const NodeRecord &record, const QString &filePath,
                                      const QString &note) {
    libraryrows::insertPictureRow(connection(), pid, record, filePath, note);
}

int LibrarySession::countNodes(libraryrows::CountKind kind) {
    return libraryrows::countNodes(connection(), kind);
}

void LibrarySession::deleteSubtree(int topId, const std::vector<int> &idsBelow) {
    libraryrows::deleteSubtree(connection(), topId, idsBelow);
}

void LibrarySession::setBookmarkFlag(int id, bool flag) {
    libraryrows::setBookmarkFlag(connection(), id, flag);
}

void LibrarySession::storeName(int id, const QString &name) {
    libraryrows::storeName(connection(), id, name);
}

void LibrarySession::storeNote(int id, const QString &note) {
    libraryrows::storeNote(connection(), id, note);
}

void LibrarySession::storeParent(int id, int parentId) {
    libraryrows::storeParent(connection(), id, parentId);
}

void LibrarySession::replacePicture(int id, const QString &filePath) {
    libraryrows::replacePicture(connection(), id, filePath);
}

libraryrows::StoredPicture LibrarySession::readStoredPicture(int id) {
    return libraryrows::readStoredPicture(connection(), id);
}

std::optional<ShownRow> LibrarySession::readShownRow(int id) {
    return ::readShownRow(connection(), id);
}

std::vector<TreeRow> LibrarySession::readTreeRows() {
    return ::readTreeRows(connection());
}

QString LibrarySession::programPassword() {
    return readProgramPassword(connection());
}

void LibrarySession::storeProgramPassword(const QString &typed) {
    ::storeProgramPassword(connection(), typed);
}

void LibrarySession::storeFolderPassword(int id, const QString &storedPassword) {
    ::storeFolderPassword(connection(), id, storedPassword);
}

// For example, an empty password on a library that needs no password gives false, so only the
// stored password changes.
bool LibrarySession::passwordChangesKey(const QString &typed) const {
    return !typed.isEmpty() || libraryNeedsPassword(path_);
}

void LibrarySession::changeProgramPassword(const QString &typed) {
    if (!passwordChangesKey(typed)) {
        storeProgramPassword(typed);
        return;
    }
    // newKey keeps libraryPassword()'s key unless a password is typed, so clearing the password
    // re-encrypts with that key.
    const QString pending = pendingKeyFilePath(path_);
    QByteArray newKey = libraryPassword();
    // The library is closed, committing any open batch, before its file is rewritten.
    close();
    try {
        // The new key's file is written first: a start after a kill finds the library under either
        // key, and the key file that matches it (see unlockLibrary).
        if (!typed.isEmpty()) {
            const KeyDerivation derivation = newKeyDerivation();
            writeKeyFile(pending, derivation);
            newKey = deriveLibraryKey(typed, derivation);
        }
        // The new password is written into the rekeyed copy, so the password row and the key
        // change in the same replacement.
        rekeyLibraryFile(path_, key_, newKey,
                         [&typed](db::Connection &copy) { ::storeProgramPassword(copy, typed); });
    } catch (...) {
        // key_ is still the old key here, so reopen opens the untouched library as before.
        QFile::remove(pending);
        reopen();
        throw;
    }
    // key_ changes only after rekeying has succeeded.
    key_ = newKey;
    // The library carries its new key now; the key file follows.
    const QString current = keyFilePath(path_);
    // With an empty password the old key file is removed and nothing takes its place.
    QFile::remove(current);
    if (!typed.isEmpty())
        QFile::rename(pending, current);
    reopen();
}
