#include "LibraryExport.h"

#include "TreeRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int maxNameBytes = 200;

[[noreturn]] void fail(const QString &message) {
    throw std::runtime_error(message.toStdString());
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool isDeviceName(const QString &name) {
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name.section(QLatin1Char('.'), 0, 0).trimmed()).hasMatch();
}

// The stored extension as a file's suffix: a dot and letters or digits only, else none.
QString safeExtension(const QString &stored) {
    static const QRegularExpression plain(QStringLiteral("^\\.[a-z0-9]{1,10}$"));
    const QString lower = stored.trimmed().toLower();
    return plain.match(lower).hasMatch() ? lower : QString();
}

// The names one directory of the export holds, case folded, so that a copy onto a file system
// that ignores case keeps every file.
class DirectoryNames {
public:
    explicit DirectoryNames(QString path) : path_(std::move(path)) {}

    const QString &path() const { return path_; }

    // The first of stem, "stem (2)", "stem (3)"... for which stem + each suffix is free, here and
    // on the disk; the names are then taken.
    QString take(const QString &stem, const QStringList &suffixes) {
        for (int number = 1;; ++number) {
            QString candidate = stem;
            if (number > 1) {
                const QString tail = QStringLiteral(" (%1)").arg(number);
                candidate = exportFileName(cutTo(stem, maxNameBytes - 20) + tail);
            }
            bool free = true;
            for (const QString &suffix : suffixes) {
                const QString name = candidate + suffix;
                if (taken_.contains(name.toCaseFolded()) || QFileInfo::exists(QDir(path_).filePath(name)) ||
                    QFileInfo(QDir(path_).filePath(name)).isSymLink())
                    free = false;
            }
            if (!free)
                continue;
            for (const QString &suffix : suffixes)
                taken_.insert((candidate + suffix).toCaseFolded());
            return candidate;
        }
    }

    static QString cutTo(const QString &text, int bytes) {
        QString cut = text;
        while (cut.toUtf8().size() > bytes) {
            cut.chop(1);
            if (!cut.isEmpty() && cut.back().isHighSurrogate())
                cut.chop(1);
        }
        return cut;
    }

private:
    QString path_;
    QSet<QString> taken_;
};

// A new file holding bytes; never replaces one that exists.
void writeNewFile(const QString &path, const QByteArray &bytes) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(QStringLiteral("无法创建文件 \"%1\": %2").arg(QDir::toNativeSeparators(path), systemError()));
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t wrote =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            const QString reason = systemError();
            ::close(fd);
            ::unlink(native.constData());
            fail(QStringLiteral("无法写入文件 \"%1\": %2").arg(QDir::toNativeSeparators(path), reason));
        }
        written += wrote;
    }
    if (::close(fd) != 0) {
        const QString reason = systemError();
        ::unlink(native.constData());
        fail(QStringLiteral("无法写入文件 \"%1\": %2").arg(QDir::toNativeSeparators(path), reason));
    }
}

QString makeDirectory(DirectoryNames &names, const QString &name) {
    for (;;) {
        const QString path = QDir(names.path()).filePath(names.take(exportFileName(name), {QString()}));
        if (::mkdir(QFile::encodeName(path).constData(), 0755) == 0)
            return path;
        // Made by someone else meanwhile: the next name.
        if (errno != EEXIST)
            fail(
                QStringLiteral("无法创建目录 \"%1\": %2").arg(QDir::toNativeSeparators(path), systemError()));
    }
}

class Exporter {
public:
    Exporter(db::Connection &library, const QSet<int> &leftOut, ExportObserver &observer)
        : leftOut_(leftOut), observer_(observer),
          read_(library.prepare("SELECT Ext, Pic, Note FROM PData WHERE ID = ?1")) {
        for (const TreeRow &row : readTreeRows(library))
            rows_[row.PID].push_back(row);
        for (auto &siblings : rows_)
            std::sort(siblings.begin(), siblings.end(),
                      [](const TreeRow &a, const TreeRow &b) { return a.ID < b.ID; });
    }

    int picturesBelow(int folderId) const {
        int count = 0;
        for (const TreeRow &row : rows_.value(folderId)) {
            if (row.Folder == 0)
                ++count;
            else if (!leftOut_.contains(row.ID) && row.ID != folderId)
                count += picturesBelow(row.ID);
        }
        return count;
    }

    // False once the user has cancelled.
    bool exportInto(int folderId, const QString &directory, ExportReport &report, int depth = 0) {
        // A chain of parents that loops would never end.
        if (depth > 200)
            return true;
        DirectoryNames names(directory);
        for (const TreeRow &row : rows_.value(folderId)) {
            if (observer_.cancelled())
                return false;
            if (row.ID == folderId || leftOut_.contains(row.ID))
                continue;
            if (row.Folder != 0) {
                if (!exportInto(row.ID, makeDirectory(names, row.FName), report, depth + 1))
                    return false;
                continue;
            }
            read_.reset();
            read_.bind(1, row.ID);
            if (!read_.step())
                continue; // deleted meanwhile
            const QString extension = safeExtension(read_.text(0));
            const QString note = read_.text(2);
            QStringList suffixes{extension};
            if (!note.isEmpty())
                suffixes << QStringLiteral(".txt");
            const QString stem = names.take(exportFileName(row.FName), suffixes);
            observer_.writing(stem + extension, report.pictures + 1, report.total);
            writeNewFile(QDir(directory).filePath(stem + extension), read_.blob(1));
            ++report.pictures;
            if (!note.isEmpty()) {
                writeNewFile(QDir(directory).filePath(stem + QStringLiteral(".txt")), note.toUtf8());
                ++report.notes;
            }
        }
        return true;
    }

private:
    const QSet<int> &leftOut_;
    ExportObserver &observer_;
    db::Statement read_;
    QHash<int, std::vector<TreeRow>> rows_;
};

void syncFileSystemOf(const QString &directory) {
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::syncfs(fd);
    ::close(fd);
}

} // namespace

QString exportFileName(const QString &name) {
    static const QString reserved = QStringLiteral("/\\:*?\"<>|");
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name)
        safe += (c.unicode() < 0x20 || c.unicode() == 0x7f || reserved.contains(c)) ? QChar(u'_') : c;
    safe = DirectoryNames::cutTo(safe.trimmed(), maxNameBytes);
    while (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' ')))
        safe.chop(1);
    if (safe.isEmpty())
        return QStringLiteral("未命名");
    if (isDeviceName(safe))
        safe.prepend(QLatin1Char('_'));
    return safe;
}

ExportReport exportFolder(db::Connection &library, int folderId, const QString &targetDirectory,
                          const QSet<int> &leftOut, ExportObserver &observer) {
    QString folderName;
    {
        db::Statement folder = library.prepare("SELECT FName FROM PData WHERE ID = ?1 AND Folder <> 0");
        folder.bind(1, folderId);
        if (!folder.step())
            fail(QStringLiteral("找不到要导出的目录"));
        folderName = folder.text(0);
    }
    if (!QFileInfo(targetDirectory).isDir())
        fail(QStringLiteral("目录 \"%1\" 不存在").arg(QDir::toNativeSeparators(targetDirectory)));
    Exporter exporter(library, leftOut, observer);
    ExportReport report;
    report.total = exporter.picturesBelow(folderId);
    DirectoryNames top(targetDirectory);
    report.directory = makeDirectory(top, folderName);
    try {
        report.cancelled = !exporter.exportInto(folderId, report.directory, report);
    } catch (...) {
        syncFileSystemOf(report.directory);
        throw;
    }
    syncFileSystemOf(report.directory);
    return report;
}
