/*
 * Walks a directory tree depth first and writes its picture and PDF files into the library as
 * folders and pictures. importDirectory builds one Walk, whose import lists a directory, handles
 * its files, then recurses into its subdirectories; each directory's folder row is made lazily by
 * the first file that needs it. The Walk keeps the canonical root, for judging where links lead,
 * and the set of directories already listed, shared across the whole recursion so that link loops
 * end. Everything passed over accumulates in one ImportReport returned at the end.
 */
#include "DirectoryImport.h"

#include "FileNameText.h"
#include "LibrarySession.h"
#include "PdfImport.h"
#include "PictureFiles.h"
#include "WriteBatch.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// Lets a unique_ptr close the directory stream on every return and throw out of list.
struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

enum class EntryKind { Directory, LinkedDirectory, File, Other };

struct Entry {
    QByteArray name;
    EntryKind kind;
};

// What an entry is. Links are followed to see what they lead to; a broken link counts as a file
// (reading it then says why it cannot be read).
EntryKind kindOf(const QByteArray &path, unsigned char type) {
    // d_type spares a stat call when the file system fills it in; DT_UNKNOWN means it did not, and
    // lstat then tells the same thing.
    if (type == DT_DIR)
        return EntryKind::Directory;
    if (type == DT_REG)
        return EntryKind::File;
    struct stat status {};
    if (type == DT_UNKNOWN) {
        // An entry that cannot be looked at is treated as a file, so a picture name on it fails
        // visibly later instead of vanishing.
        if (::lstat(path.constData(), &status) != 0)
            return EntryKind::File;
        if (S_ISDIR(status.st_mode))
            return EntryKind::Directory;
        if (!S_ISLNK(status.st_mode))
            return EntryKind::File;
    } else if (type != DT_LNK) {
        // A pipe, a device or a socket: a picture name on it is passed over and reported.
        return EntryKind::File;
    }
    // stat follows the link; a link whose target is missing or is not a directory ends up as a
    // file.
    if (::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode))
        return EntryKind::LinkedDirectory;
    return EntryKind::File;
}

QByteArray realPath(const QByteArray &path) {
    // realpath with a null buffer allocates the result, which std::free releases; failure gives an
    // empty path, which isInside then refuses.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.constData(), nullptr), &std::free);
    return resolved ? QByteArray(resolved.get()) : QByteArray();
}

class Walk {
public:
    Walk(LibrarySession &library, WriteBatch &batch, ImportObserver &observer, const QByteArray &root)
        : library_(library), batch_(batch), observer_(observer), root_(realPath(root)) {}

    // nativePath is what the file system is asked; shownPath and folderName are its text.
    void import(int parentId, const QByteArray &nativePath, const QString &shownPath,
                const QString &folderName) {
        if (observer_.cancelled())
            return;
        const std::vector<Entry> entries = list(nativePath, shownPath);

        // Stays empty until the first storable picture, or a PDF that asks for it, so a directory
        // holding none produces no row.
        std::shared_ptr<NodeRecord> folder;
        for (const Entry &entry : entries) {
            if (observer_.cancelled())
                break;
            const bool pdf = isPdfFileName(entry.name);
            // Only files with a picture or PDF name are considered; links to files count as files
            // through kindOf.
            if (entry.kind != EntryKind::File || !(pdf || isPictureFileName(entry.name)))
                continue;
            const std::optional<QString> fileName = decodeFileName(entry.name);
            if (!fileName) {
                report_.undecodable << shownPath + QLatin1Char('/') + escapedBytes(entry.name);
                continue;
            }
            observer_.showFileName(*fileName);
            // Creates this directory's folder on the first call and returns its ID thereafter; it
            // is also handed to importPdf, so a PDF's folder of pages lands inside this one.
            const auto directoryFolder = [&] {
                if (!folder) {
                    batch_.beforeWrite();
                    folder = library_.addFolder(parentId, folderName);
                    observer_.folderAdded(parentId, folder);
                }
                return folder->ID;
            };
            const PictureFile file{nativePath + '/' + entry.name, shownPath + QLatin1Char('/') + *fileName,
                                   *fileName};
            // Before its folder is made: a directory of such files alone gets none.
            if (std::optional<QString> skipped =
                    whyNotStorable(file.nativePath, file.path, library_.connection().maxLength())) {
                report_.skipped << *std::move(skipped);
                continue;
            }
            if (pdf) {
                // A PDF that fails is recorded with its reason and the walk goes on to the next
                // entry.
                if (const QString failure = importPdf(library_, batch_, directoryFolder, file, observer_);
                    !failure.isEmpty())
                    report_.unreadable << failure;
                continue;
            }
            directoryFolder();
            // beforeWrite is called before each row is written, the folder's included, and
            // pictureWritten after each picture.
            batch_.beforeWrite();
            const auto picture = library_.addPicture(folder->ID, file, *fileName);
            observer_.pictureAdded(folder->ID, picture);
            batch_.pictureWritten();
        }
        if (observer_.cancelled())
            return;
        // Subdirectories come after all files, so a directory's pictures precede its subfolders in
        // the library.
        for (const Entry &entry : entries) {
            if (observer_.cancelled())
                return;
            if (entry.kind != EntryKind::Directory && entry.kind != EntryKind::LinkedDirectory)
                continue;
            const QByteArray path = nativePath + '/' + entry.name;
            // A link out of the chosen directory could lead anywhere, the whole disk included.
            if (entry.kind == EntryKind::LinkedDirectory && !isInside(realPath(path)))
                continue;
            const std::optional<QString> name = decodeFileName(entry.name);
            if (!name) {
                report_.undecodable << shownPath + QLatin1Char('/') + escapedBytes(entry.name);
                continue;
            }
            import(folder ? folder->ID : parentId, path, shownPath + QLatin1Char('/') + *name, *name);
        }
    }

    const ImportReport &report() const { return report_; }

private:
    // The entries of a directory in the order the file system lists them, hidden ones included;
    // empty for a directory already imported (through a link, or a link loop).
    std::vector<Entry> list(const QByteArray &nativePath, const QString &shownPath) {
        // Throws when the directory cannot be opened, which ends the whole import with the rows
        // already written kept.
        const std::unique_ptr<DIR, DirCloser> dir(::opendir(nativePath.constData()));
        struct stat status {};
        if (!dir || ::fstat(dirfd(dir.get()), &status) != 0)
            throw std::runtime_error(
                QStringLiteral("无法进入目录 \"%1\"").arg(QDir::toNativeSeparators(shownPath)).toStdString());
        // Directories are identified by device and inode, so one reached a second time under any
        // path, through a link or a loop, is listed as empty.
        if (!visited_.insert({status.st_dev, status.st_ino}).second)
            return {};
        std::vector<Entry> entries;
        while (const dirent *entry = ::readdir(dir.get())) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            // kindOf needs the full path for lstat and stat.
            entries.push_back({name, kindOf(nativePath + '/' + name, entry->d_type)});
        }
        return entries;
    }

    bool isInside(const QByteArray &path) const {
        if (path.isEmpty() || root_.isEmpty())
            return false;
        // The separator keeps siblings out: with root /a/b, /a/b/c is inside but /a/bc is not; a
        // root of / holds every path.
        return path == root_ || root_ == "/" || path.startsWith(root_ + '/');
    }

    LibrarySession &library_;
    WriteBatch &batch_;
    ImportObserver &observer_;
    const QByteArray root_;
    std::set<std::pair<dev_t, ino_t>> visited_;
    ImportReport report_;
};

} // namespace

std::optional<QString> whyNotStorable(const QByteArray &nativePath, const QString &shownPath,
                                      qint64 maxBytes) {
    struct stat status {};
    // A file that cannot be looked at gives no reason here, so reading it later reports the actual
    // error.
    if (::stat(nativePath.constData(), &status) != 0)
        return std::nullopt;
    const QString path = QDir::toNativeSeparators(shownPath);
    // stat follows links, so a link to a regular file passes. Example: with maxBytes 1000, a file
    // of 1001 bytes is skipped and one of 1000 is kept.
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("%1 (不是普通文件)").arg(path);
    if (status.st_size > maxBytes)
        return QStringLiteral("%1 (有 %2 字节, 曲谱库最多只能存 %3 字节)")
            .arg(path)
            .arg(status.st_size)
            .arg(maxBytes);
    return std::nullopt;
}

ImportReport importDirectory(LibrarySession &library, WriteBatch &batch, int parentId,
                             const QString &directory, ImportObserver &observer) {
    // The chosen directory becomes the top folder, named after its last path component and placed
    // under parentId.
    const QByteArray nativePath = QFile::encodeName(directory);
    Walk walk(library, batch, observer, nativePath);
    walk.import(parentId, nativePath, directory, QDir(directory).dirName());
    return walk.report();
}
