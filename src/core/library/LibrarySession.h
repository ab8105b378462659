#pragma once

#include "Database.h"
#include "LibraryLock.h"
#include "LibraryRows.h"
#include "NodeRecord.h"
#include "PictureFiles.h"
#include "ShownRow.h"
#include "TreeRows.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// The program's connection to its library file and every operation on the library's rows. The main
// window holds one session for its whole life and lends it by reference to the features that read
// or write the library. A session can stand closed: when its file could not be opened, and while
// the file is compacted; every row operation then throws "曲谱库没有打开: <path>".
//
// The library has one writer at a time. Long work runs on a worker that holds the session through a
// Lease for as long as it runs; every operation from another thread meanwhile throws instead of
// writing into the worker's open batch.
class LibrarySession {
public:
    // Lends the session to the thread that makes the lease, until the lease goes.
    class Lease {
    public:
        explicit Lease(LibrarySession &session);
        ~Lease();
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;

    private:
        LibrarySession &session_;
    };

    LibrarySession() = default;
    LibrarySession(const LibrarySession &) = delete;
    LibrarySession &operator=(const LibrarySession &) = delete;

    // Takes path as the library's and opens it, holding the library's lock for the session's life.
    // Taking the lock removes what a compaction or a change of key cut short left beside the
    // library (removeStaleCopies), before anything else.
    // Throws LibraryInUse when another program holds the lock; throws, leaving the session closed
    // on that path, when the file is missing, damaged or keyed otherwise (encrypted while no key file
    // is beside it: missingKeyFileMessage).
    void open(const QString &path);
    // Takes the library's lock only, for work on its files before it is opened (unlocking it).
    // Throws LibraryInUse when another program holds it.
    void lock(const QString &path);
    // The same for a library encrypted with the key given (one derived from the program password).
    void open(const QString &path, const QByteArray &key);
    // Opens the library at path() again.
    void reopen();
    // Commits a batch left open by a long operation (WriteBatch), then closes.
    void close();
    bool isOpen() const { return connection_.has_value(); }
    const QString &path() const { return path_; }
    // The key the library is encrypted with.
    const QByteArray &key() const { return key_; }
    // The open connection; throws when the session is closed or lent to another thread.
    db::Connection &connection();

    // Closes the library and rewrites its file compactly, keeping every row and ID; reopen()
    // afterwards. Throws, leaving the file as it was, when compaction fails.
    void compactFile();

    // ---- Rows of PData (see libraryrows) ---------------------------------------------------------
    int maxNodeId();
    // New nodes take the ID after the largest, chosen by the statement that writes their row, and
    // answer the record that their entries share. A folder's name is cut to the byte limit.
    std::shared_ptr<NodeRecord> addFolder(int pid, const QString &name);
    // A picture is named after its file (pictureName); its note is filePath unless one is given.
    // Throws, writing nothing, when the file cannot be read.
    std::shared_ptr<NodeRecord> addPicture(int pid, const QString &filePath, const QString &note = {});
    // The same for a file found by its bytes (see libraryrows::insertPictureRow).
    std::shared_ptr<NodeRecord> addPicture(int pid, const PictureFile &file, const QString &note = {});
    // A picture from bytes at hand (a page of a PDF), named as given, cut to the byte limit.
    std::shared_ptr<NodeRecord> addPagePicture(int pid, const QString &name, const QString &extension,
                                               const QByteArray &bytes, const QString &note);
    // A root picture from bytes at hand; its name is cut to the byte limit like every node's.
    int addRootPicture(const QString &name, const QString &extension, const QByteArray &bytes,
                       const QString &note);
    // Rows with the record's ID as given.
    void insertFolderRow(int pid, const NodeRecord &record);
    void insertPictureRow(int pid, const NodeRecord &record, const QString &filePath,
                          const QString &note = {});
    int countNodes(libraryrows::CountKind kind);
    void deleteSubtree(int topId, const std::vector<int> &idsBelow);
    void setBookmarkFlag(int id, bool flag);
    void storeName(int id, const QString &name);
    void storeNote(int id, const QString &note);
    void storeParent(int id, int parentId);
    void replacePicture(int id, const QString &filePath);
    libraryrows::StoredPicture readStoredPicture(int id);
    std::optional<ShownRow> readShownRow(int id);
    std::vector<TreeRow> readTreeRows();

    // ---- Passwords ------------------------------------------------------------------------------
    // The program password as stored; empty when there is none.
    QString programPassword();
    void storeProgramPassword(const QString &typed);
    // Whether setting this password changes the library's key: a password set, or one taken away
    // from a library encrypted with it.
    bool passwordChangesKey(const QString &typed) const;
    // Keeps the program password and encrypts the library with a key derived from it (with the
    // shared key again for an empty password), in one atomic replacement of the file; closes and
    // reopens the library. Throws, leaving the library, its key and its password as they were.
    void changeProgramPassword(const QString &typed);
    void storeFolderPassword(int id, const QString &storedPassword);

private:
    QString path_;
    QByteArray key_;
    std::unique_ptr<LibraryLock> lock_;
    std::optional<db::Connection> connection_;
    // The thread a Lease lent the session to; none while it is not lent.
    std::atomic<std::thread::id> borrower_;
};
