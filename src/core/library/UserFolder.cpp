#include "UserFolder.h"

#include "LibraryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &message) {
    throw std::runtime_error(message.toStdString());
}

// Each file is made beside its place and renamed into it, so a full disk or a kill never leaves a
// half file that later starts would take for whole.
template <class Make> void makeInPlace(const QString &path, const QString &failure, Make make) {
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    QString reason;
    try {
        if (make(partial) && QFile::rename(partial, path))
            return;
    } catch (const std::exception &error) {
        reason = QStringLiteral("\n\n") + QString::fromUtf8(error.what());
    }
    QFile::remove(partial);
    // Another copy of the program starting at the same moment made it first.
    if (QFileInfo::exists(path))
        return;
    fail(failure + QStringLiteral(":\n") + QDir::toNativeSeparators(path) + reason);
}

} // namespace

void prepareUserFolder(const ProgramFolders &folders) {
    if (folders.portable)
        return;
    if (!QDir().mkpath(folders.data))
        fail(QStringLiteral("无法建立用户数据文件夹:\n") + QDir::toNativeSeparators(folders.data));
    const QString library = folders.data + QLatin1String(libraryFileName);
    if (!QFileInfo::exists(library))
        makeInPlace(library, QStringLiteral("无法建立曲谱库"),
                    [](const QString &partial) { return createLibraryFile(partial); });
    const QString catalogue = folders.data + QLatin1String(catalogueFileName);
    if (QFileInfo::exists(catalogue))
        return;
    const QString installed = folders.assets + QLatin1String(catalogueFileName);
    makeInPlace(catalogue, QStringLiteral("无法建立曲谱目录文件"), [&installed](const QString &partial) {
        if (!QFileInfo::exists(installed))
            return createCatalogueFile(partial);
        // The installed copy is read-only; the user's copy takes the user's favourites.
        return QFile::copy(installed, partial) &&
               QFile::setPermissions(partial, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                  QFile::ReadOther);
    });
}
