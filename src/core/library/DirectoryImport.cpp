#include "DirectoryImport.h"

#include "LibrarySession.h"
#include "PictureFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <stdexcept>

namespace {

class Walk {
public:
    Walk(LibrarySession &library, ImportObserver &observer) : library_(library), observer_(observer) {}

    void import(int parentId, const QString &directory) {
        if (!observer_.keepGoing())
            return;
        // A directory reached twice through links is imported once, and a link loop ends.
        const QString canonical = QFileInfo(directory).canonicalFilePath();
        if (visited_.contains(canonical))
            return;
        visited_.insert(canonical);

        const QDir dir(directory);
        if (!dir.exists() || !dir.isReadable())
            throw std::runtime_error(
                QStringLiteral("无法进入目录 \"%1\"").arg(QDir::toNativeSeparators(directory)).toStdString());
        // In the order the file system lists them, hidden and system entries included.
        const QFileInfoList entries = dir.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);

        std::shared_ptr<NodeRecord> folder;
        for (const QFileInfo &entry : entries) {
            if (!observer_.keepGoing())
                break;
            if (entry.isDir() || !isPictureFile(entry.fileName()))
                continue;
            observer_.showFileName(entry.fileName());
            if (!folder) {
                folder = library_.addFolder(parentId, dir.dirName());
                observer_.folderAdded(parentId, folder);
            }
            const auto picture = library_.addPicture(folder->ID, entry.filePath(), entry.fileName());
            observer_.pictureAdded(folder->ID, picture);
        }
        if (observer_.cancelled())
            return;
        for (const QFileInfo &entry : entries) {
            if (!observer_.keepGoing())
                return;
            if (entry.isDir())
                import(folder ? folder->ID : parentId, entry.filePath());
        }
    }

private:
    LibrarySession &library_;
    ImportObserver &observer_;
    QSet<QString> visited_;
};

} // namespace

void importDirectory(LibrarySession &library, int parentId, const QString &directory,
                     ImportObserver &observer) {
    Walk(library, observer).import(parentId, directory);
}
