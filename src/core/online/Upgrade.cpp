#include "Upgrade.h"

#include "HttpDownload.h"
#include "ShippedFiles.h"
#include "UpgradeSigning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A signed information file is small; anything larger is not one.
constexpr qint64 maximumInfoBytes = 1024 * 1024;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file written under a temporary name beside its place; removed again unless it took the place.
struct StagedFile {
    QString name;
    QString target;
    QByteArray temporary;
    bool placed = false;

    ~StagedFile() {
        if (!temporary.isEmpty() && !placed)
            ::unlink(temporary.constData());
    }
};

// Folders made for new files, removed again (when empty) unless the update went through.
struct MadeFolders {
    QStringList paths; // outermost first
    bool kept = false;

    ~MadeFolders() {
        if (kept)
            return;
        for (auto path = paths.crbegin(); path != paths.crend(); ++path)
            QDir().rmdir(*path);
    }
};

// Whether the name's place lies inside the folder also after the links of the folders on the way
// are followed, and is not a folder itself.
bool placeInside(const QString &canonicalRoot, const QString &name) {
    const QStringList parts = name.split(QLatin1Char('/'));
    QString path = canonicalRoot;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += QLatin1Char('/') + parts[i];
        const QFileInfo folder(path);
        if (!folder.exists())
            return !QFileInfo(path).isSymLink(); // the rest is made by us
        if (!folder.isDir() || !folder.canonicalFilePath().startsWith(canonicalRoot + QLatin1Char('/')))
            return false;
    }
    const QFileInfo place(canonicalRoot + QLatin1Char('/') + name);
    return !(place.isDir() && !place.isSymLink());
}

// The mode the new file gets: the installed file's, so an executable stays one; a new file is
// readable by all, and executable where the information file says so.
mode_t modeFor(const QString &target, bool executable) {
    struct stat installed {};
    mode_t mode = 0644;
    if (::stat(QFile::encodeName(target).constData(), &installed) == 0 && S_ISREG(installed.st_mode))
        mode = installed.st_mode & 07777;
    if (executable)
        mode |= (mode & 0444) >> 2;
    return mode;
}

// Makes the folders on the way to the file that are missing, noting each one made.
bool makeFoldersFor(const QString &target, MadeFolders &made) {
    QStringList missing;
    for (QString folder = QFileInfo(target).absolutePath(); !QFileInfo::exists(folder);
         folder = QFileInfo(folder).absolutePath())
        missing.prepend(folder);
    for (const QString &folder : missing) {
        if (!QDir().mkdir(folder))
            return false;
        made.paths << folder;
    }
    return true;
}

// Writes the bytes to a new temporary file beside the target and flushes them to the disk; false with
// errno set when that fails.
bool writeBeside(StagedFile &staged, const QByteArray &bytes, mode_t mode) {
    const QFileInfo target(staged.target);
    QByteArray pattern = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                           QStringLiteral(".upgrade-XXXXXX"));
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    staged.temporary = pattern;
    bool written = ::fchmod(fd, mode) == 0;
    for (qsizetype done = 0; written && done < bytes.size();) {
        const ssize_t step = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        written = step > 0;
        done += std::max<ssize_t>(step, 0);
    }
    written = written && ::fsync(fd) == 0;
    const int error = errno;
    written = ::close(fd) == 0 && written;
    if (!written && errno == 0)
        errno = error;
    return written;
}

void syncFolder(const QString &folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Whether the listed file has to be fetched: a program file unless the installed one is exactly the
// signed one (a fix that keeps a file's length changes its bytes all the same), the empty catalogue
// only where there is none, as the user's favourites live in it.
bool installedDiffers(const QString &path, const UpgradeFile &file, ShippedFile kind,
                      const QByteArray &publicKey) {
    const QFileInfo installed(path);
    if (kind == ShippedFile::FirstCopy)
        return !installed.exists() && !installed.isSymLink();
    if (!installed.isFile() || installed.size() != file.size)
        return true;
    QFile bytes(path);
    if (!bytes.open(QIODevice::ReadOnly))
        return true;
    const QByteArray content = bytes.readAll();
    return bytes.error() != QFileDevice::NoError || !signatureMatches(content, file.signature, publicKey);
}

UpgradeOutcome transferFailure(const DownloadResult &result, UpgradeOutcome notThere) {
    if (!result.requestSent)
        return UpgradeOutcome::HostUnreachable;
    if (result.tooSlow)
        return UpgradeOutcome::TooSlow;
    // An answer other than 200; a status of 200 or none means the transfer broke or stalled.
    if (result.status != 200 && result.status != 0)
        return notThere;
    return UpgradeOutcome::ConnectionLost;
}

} // namespace

UpgradeCheck checkForUpgrade(const QString &server, int ourVersion, const QByteArray &publicKey,
                             const TransferLimits &limits) {
    UpgradeCheck check;
    const DownloadResult got =
        downloadWhole(server + QLatin1String(upgradeInfoPath), {}, nullptr, limits, maximumInfoBytes);
    if (!got.ok) {
        check.outcome =
            got.tooLarge ? UpgradeOutcome::BadInfoFile : transferFailure(got, UpgradeOutcome::NoInfoFile);
        return check;
    }
    ReadUpgradeInfo read = readSignedUpgradeInfo(got.body, publicKey);
    if (read.check == ReadUpgradeInfo::Check::BadSignature) {
        check.outcome = UpgradeOutcome::BadSignature;
        return check;
    }
    if (read.check == ReadUpgradeInfo::Check::Unreadable) {
        check.outcome = UpgradeOutcome::BadInfoFile;
        return check;
    }
    check.info = std::move(read.info);
    if (check.info.version <= ourVersion) {
        check.outcome = UpgradeOutcome::NoUpdate;
        return check;
    }
    for (const UpgradeFile &file : check.info.files)
        if (!safeUpgradeName(file.name)) {
            check.outcome = UpgradeOutcome::BadName;
            check.file = file.name;
            return check;
        }
    check.outcome = UpgradeOutcome::Available;
    return check;
}

QString upgradeFileAddress(const QString &server, int version, const QString &name) {
    QString address = server + QStringLiteral("/gtpup/files/") + QString::number(version);
    for (const QString &part : name.split(QLatin1Char('/')))
        address += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(part));
    return address;
}

UpgradeInstall installUpgrade(const QString &server, const UpgradeInfo &info, const QByteArray &publicKey,
                              const QString &programFolder,
                              const std::function<void(const UpgradeProgress &)> &progress,
                              const std::atomic<bool> *cancel, const TransferLimits &limits) {
    UpgradeInstall install;
    const auto failed = [&install](UpgradeOutcome outcome, const QString &file, const QString &reason = {}) {
        install.outcome = outcome;
        install.file = file;
        install.reason = reason;
        install.replaced.clear();
        return install;
    };
    const QString root = QFileInfo(programFolder).canonicalFilePath();
    if (root.isEmpty())
        return failed(UpgradeOutcome::WriteFailed, programFolder, systemError(ENOENT));

    std::vector<const UpgradeFile *> wanted;
    QStringList leftOut;
    for (const UpgradeFile &file : info.files) {
        if (!safeUpgradeName(file.name))
            return failed(UpgradeOutcome::BadName, file.name);
        // A list signed over a folder in use may name the library's journal or key files: installed
        // beside the user's library they would roll it back or lock it.
        const ShippedFile kind = shippedFile(file.name);
        if (kind == ShippedFile::No) {
            leftOut << file.name;
            continue;
        }
        if (!placeInside(root, file.name))
            return failed(UpgradeOutcome::BadName, file.name);
        if (!installedDiffers(root + QLatin1Char('/') + file.name, file, kind, publicKey))
            continue;
        wanted.push_back(&file);
    }

    MadeFolders made;
    std::vector<std::unique_ptr<StagedFile>> staged;
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    for (size_t index = 0; index < wanted.size(); ++index) {
        const UpgradeFile &file = *wanted[index];
        if (cancelled())
            return failed(UpgradeOutcome::Cancelled, file.name);
        const DownloadProgress relay = [&](qint64 expected, qint64 received) {
            if (progress)
                progress({file.name, int(index), int(wanted.size()), expected > 0 ? expected : file.size,
                          received});
        };
        // A body longer than listed is refused as it arrives.
        const DownloadResult got = downloadWhole(upgradeFileAddress(server, info.version, file.name), relay,
                                                 cancel, limits, file.size);
        if (cancelled())
            return failed(UpgradeOutcome::Cancelled, file.name);
        if (!got.ok)
            return failed(got.tooLarge ? UpgradeOutcome::WrongSize
                                       : transferFailure(got, UpgradeOutcome::LostFile),
                          file.name);
        if (got.body.size() != file.size)
            return failed(UpgradeOutcome::WrongSize, file.name);
        if (!signatureMatches(got.body, file.signature, publicKey))
            return failed(UpgradeOutcome::BadSignature, file.name);

        auto next = std::make_unique<StagedFile>();
        next->name = file.name;
        next->target = root + QLatin1Char('/') + file.name;
        errno = 0;
        if (!makeFoldersFor(next->target, made) ||
            !writeBeside(*next, got.body, modeFor(next->target, file.executable)))
            return failed(UpgradeOutcome::WriteFailed, file.name, systemError(errno));
        staged.push_back(std::move(next));
    }

    // Every new file is whole on the disk and verified: now they take their places.
    QSet<QString> folders;
    for (const std::unique_ptr<StagedFile> &file : staged) {
        if (::rename(file->temporary.constData(), QFile::encodeName(file->target).constData()) != 0) {
            const QString reason = systemError(errno);
            install.outcome = UpgradeOutcome::ReplaceFailed;
            install.file = file->name;
            install.reason = reason;
            made.kept = true;
            return install;
        }
        file->placed = true;
        install.replaced << file->name;
        folders.insert(QFileInfo(file->target).absolutePath());
    }
    for (const QString &folder : folders)
        syncFolder(folder);
    made.kept = true;
    install.outcome = UpgradeOutcome::Installed;
    install.leftOut = leftOut;
    return install;
}
