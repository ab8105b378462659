#include "LibrarySession.h"

#include "Compaction.h"
#include "LibraryFiles.h"
#include "PictureFiles.h"
#include "ProgramPassword.h"
#include "TextBytes.h"

#include <stdexcept>

void LibrarySession::open(const QString &path) {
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
    reopen();
}

void LibrarySession::reopen() {
    connection_.reset();
    connection_.emplace(openLibrary(path_));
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
    compactLibraryFile(path_);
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
