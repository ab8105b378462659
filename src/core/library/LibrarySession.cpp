#include "LibrarySession.h"

#include "Compaction.h"
#include "LibraryFiles.h"
#include "LibraryKey.h"
#include "PictureFiles.h"
#include "ProgramPassword.h"
#include "TextBytes.h"

#include <QFile>

#include <stdexcept>

void LibrarySession::open(const QString &path) {
    open(path, libraryPassword());
}

void LibrarySession::open(const QString &path, const QByteArray &key) {
    lock(path);
    key_ = key;
    reopen();
}

void LibrarySession::lock(const QString &path) {
    connection_.reset();
    if (!lock_ || path != path_) {
        lock_.reset();
        auto lock = std::make_unique<LibraryLock>(path);
        if (!lock->held())
            throw LibraryInUse(QStringLiteral("曲谱库正被另一个程序使用:\n%1\n\n请先关闭那个程序。")
                                   .arg(path)
                                   .toStdString());
        lock_ = std::move(lock);
    }
    path_ = path;
}

void LibrarySession::reopen() {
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

db::Connection &LibrarySession::connection() {
    if (!connection_)
        throw std::runtime_error(QStringLiteral("曲谱库没有打开: %1").arg(path_).toStdString());
    return *connection_;
}

void LibrarySession::compactFile() {
    close();
    compactLibraryFile(path_, key_);
}

int LibrarySession::maxNodeId() {
    return libraryrows::maxNodeId(connection());
}

std::shared_ptr<NodeRecord> LibrarySession::addFolder(int pid, const QString &name) {
    auto record =
        std::make_shared<NodeRecord>(NodeRecord{maxNodeId() + 1, cutToBytes(name, nodeNameBytes), {}});
    insertFolderRow(pid, *record);
    return record;
}

std::shared_ptr<NodeRecord> LibrarySession::addPicture(int pid, const QString &filePath,
                                                       const QString &note) {
    return addPicture(pid, PictureFile::fromPath(filePath), note);
}

std::shared_ptr<NodeRecord> LibrarySession::addPicture(int pid, const PictureFile &file,
                                                       const QString &note) {
    auto record = std::make_shared<NodeRecord>(NodeRecord{maxNodeId() + 1, pictureName(file.fileName), {}});
    libraryrows::insertPictureRow(connection(), pid, *record, file, note);
    return record;
}

std::shared_ptr<NodeRecord> LibrarySession::addPagePicture(int pid, const QString &name,
                                                           const QString &extension, const QByteArray &bytes,
                                                           const QString &note) {
    auto record =
        std::make_shared<NodeRecord>(NodeRecord{maxNodeId() + 1, cutToBytes(name, nodeNameBytes), {}});
    libraryrows::insertPictureBytes(connection(), pid, *record, extension, bytes, note);
    return record;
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

bool LibrarySession::passwordChangesKey(const QString &typed) const {
    return !typed.isEmpty() || libraryNeedsPassword(path_);
}

void LibrarySession::changeProgramPassword(const QString &typed) {
    if (!passwordChangesKey(typed)) {
        storeProgramPassword(typed);
        return;
    }
    const QString pending = pendingKeyFilePath(path_);
    QByteArray newKey = libraryPassword();
    close();
    try {
        // The new key's file is written first: a start after a kill finds the library under either
        // key, and the key file that matches it (see unlockLibrary).
        if (!typed.isEmpty()) {
            const KeyDerivation derivation = newKeyDerivation();
            writeKeyFile(pending, derivation);
            newKey = deriveLibraryKey(typed, derivation);
        }
        rekeyLibraryFile(path_, key_, newKey,
                         [&typed](db::Connection &copy) { ::storeProgramPassword(copy, typed); });
    } catch (...) {
        QFile::remove(pending);
        reopen();
        throw;
    }
    key_ = newKey;
    // The library carries its new key now; the key file follows.
    const QString current = keyFilePath(path_);
    QFile::remove(current);
    if (!typed.isEmpty())
        QFile::rename(pending, current);
    reopen();
}
