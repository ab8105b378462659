/*
 * Publishes a new version into a web folder for clients to fetch. publishUpgrade walks the source
 * folder recursively and keeps only the program's own files. It copies each into the version's
 * files folder and signs its bytes, then writes the signed information file listing them. Any
 * failure throws a runtime_error with the reason through fail; files copied before the throw stay,
 * but the information file is not written.
 */
#include "UpgradePublish.h"

#include "ShippedFiles.h"
#include "WholeFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &what) {
    throw std::runtime_error(what.toStdString());
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // The error is checked after readAll as well, since a read that fails midway returns the bytes
    // so far instead of failing at open.
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return bytes;
}

} // namespace

PublishedUpgrade publishUpgrade(const QString &newFiles, const QString &webFolder, const SigningKeyPair &keys,
                                int version, const QString &message, const QString &date,
                                const EmptyCatalogueCheck &isEmptyCatalogue) {
    if (version <= 0)
        fail(QStringLiteral("the version must be a positive number"));
    const QDir source(newFiles);
    if (!source.exists())
        fail(QStringLiteral("%1 is not a folder").arg(newFiles));
    QStringList names;
    // Links are listed so that they can be named as left out: what they lead to is not the folder's.
    QDirIterator found(source.absolutePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList links;
    while (found.hasNext()) {
        const QString name = source.relativeFilePath(found.next());
        names << name;
        if (found.fileInfo().isSymLink())
            links << name;
    }
    // Sorted so that the same folder always yields the same order of entries in the information
    // file.
    std::sort(names.begin(), names.end());

    PublishedUpgrade published;
    published.info.version = version;
    published.info.message = message;
    published.info.date = date;
    const QDir web(webFolder);
    const QString filesFolder = QStringLiteral("gtpup/files/%1/").arg(version);
    for (const QString &name : names) {
        // Only what the program ships: a folder in use also holds a library, its hot journal and
        // key files, which installed beside a user's library would roll it back or lock it.
        const ShippedFile kind = shippedFile(name);
        const QString path = source.filePath(name);
        if (kind == ShippedFile::No || links.contains(name) ||
            (kind == ShippedFile::FirstCopy && !(isEmptyCatalogue && isEmptyCatalogue(path)))) {
            published.leftOut << name;
            continue;
        }
        // Only names about to be published are checked, so a left-out name never throws.
        if (!safeUpgradeName(name))
            fail(QStringLiteral("%1 cannot be carried by an update").arg(name));
        const QByteArray bytes = readAll(path);
        const QString target = web.filePath(filesFolder + name);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            fail(QStringLiteral("cannot make the folder of %1").arg(target));
        writeWholeFile(target, bytes);
        // Size and signature come from the very bytes just written, so a served file matches its
        // entry; the executable flag is the source file's.
        published.info.files.push_back(
            {name, bytes.size(), QFileInfo(path).isExecutable(), signDetached(bytes, keys.secretKey)});
    }
    if (!QDir().mkpath(web.filePath(QStringLiteral("gtpup"))))
        fail(QStringLiteral("cannot make %1").arg(web.filePath(QStringLiteral("gtpup"))));
    // Written last, once every listed file is in place.
    writeWholeFile(web.filePath(QStringLiteral("gtpup/AutoUpgraderPro.inf")),
                   signedUpgradeInfo(published.info, keys.secretKey));
    return published;
}
