#include "LibraryExport.h"

#include "AnnotationPainter.h"
#include "AnnotationStore.h"
#include "TreeRows.h"

#include <QBuffer>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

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
    // The disk starts on this file while the next is read from the library; the flush at the end
    // then waits for little. A hint only: its failure changes nothing.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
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

// As many pixels as the viewer shows at most: a picture claiming more shows no marks either.
constexpr qint64 largestMarkedPixels = qint64(64) << 20;

const QString overlaySuffix = QStringLiteral(".标注.png");
const QString annotatedCopySuffix = QStringLiteral(".带标注.png");

QByteArray pngOf(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        fail(QStringLiteral("无法生成标注图片: %1").arg(writer.errorString()));
    return bytes;
}

// A picture decoded as the viewer shows it: by its content, without turning it as its metadata
// asks, so that the marks' picture coordinates fall on the same pixels. Null when it cannot be read.
QImage decodedPicture(const QByteArray &bytes, QSize *sizeOnly) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    if (sizeOnly) {
        *sizeOnly = reader.size();
        return {};
    }
    return reader.read();
}

// Writes files on a thread of its own, in the order given, while the library is read on the
// caller's: reading (each page decrypted) and writing then take their time side by side. The first
// failure is thrown to the caller at its next post or at finish; what was queued after it is
// dropped.
class QueuedFileWriter {
public:
    QueuedFileWriter() : thread_([this] { run(); }) {}
    ~QueuedFileWriter() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            queue_.clear();
        }
        changed_.notify_all();
        thread_.join();
    }
    QueuedFileWriter(const QueuedFileWriter &) = delete;
    QueuedFileWriter &operator=(const QueuedFileWriter &) = delete;

    void post(QString path, QByteArray bytes) {
        std::unique_lock lock(mutex_);
        // A few files ahead at most: memory stays small, and a failure is heard soon.
        changed_.wait(lock, [this] { return queue_.size() < maxQueued || failure_; });
        rethrowFailure();
        queue_.push_back({std::move(path), std::move(bytes)});
        changed_.notify_all();
    }

    // Waits until every file posted is written.
    void finish() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return (queue_.empty() && !writing_) || failure_; });
        rethrowFailure();
    }

private:
    static constexpr std::size_t maxQueued = 8;

    void rethrowFailure() {
        if (failure_) {
            queue_.clear();
            std::rethrow_exception(failure_);
        }
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            std::pair<QString, QByteArray> file = std::move(queue_.front());
            queue_.pop_front();
            writing_ = true;
            lock.unlock();
            std::exception_ptr failure;
            try {
                writeNewFile(file.first, file.second);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            writing_ = false;
            if (failure && !failure_) {
                failure_ = failure;
                queue_.clear();
            }
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<QString, QByteArray>> queue_;
    std::exception_ptr failure_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_; // last: started once everything it uses exists
};

// The marks to write beside a picture; empty when it has none. A picture whose marks cannot be
// read, or whose size cannot be, is named in the report and exported without them.
struct PictureMarks {
    annotations::Layer layer;
    QSize size;
};

class Exporter {
public:
    Exporter(db::Connection &library, const QSet<int> &leftOut, ExportObserver &observer,
             const ExportOptions &options)
        : library_(library), leftOut_(leftOut), observer_(observer), options_(options),
          read_(library.prepare("SELECT Ext, Pic, Note FROM PData WHERE ID = ?1")) {
        for (const int id : annotations::annotatedNodes(library))
            annotated_.insert(id);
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

    // Every file queued so far written; throws the first failure.
    void finishWrites() { writer_.finish(); }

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
            const QByteArray picture = read_.blob(1);
            const PictureMarks marks = marksOf(row, picture, report);
            const bool withMarks = !marks.layer.marks.empty();
            QStringList suffixes{extension};
            if (!note.isEmpty())
                suffixes << QStringLiteral(".txt");
            if (withMarks) {
                suffixes << overlaySuffix;
                if (options_.annotatedCopies)
                    suffixes << annotatedCopySuffix;
            }
            const QString stem = names.take(exportFileName(row.FName), suffixes);
            observer_.writing(stem + extension, report.pictures + 1, report.total);
            writer_.post(QDir(directory).filePath(stem + extension), picture);
            ++report.pictures;
            if (!note.isEmpty()) {
                writer_.post(QDir(directory).filePath(stem + QStringLiteral(".txt")), note.toUtf8());
                ++report.notes;
            }
            if (withMarks)
                writeMarks(QDir(directory).filePath(stem), picture, marks, row.FName, report);
        }
        return true;
    }

private:
    PictureMarks marksOf(const TreeRow &row, const QByteArray &picture, ExportReport &report) {
        if (!annotated_.contains(row.ID))
            return {};
        annotations::StoredLayer stored = annotations::readLayer(library_, row.ID);
        PictureMarks marks;
        if (!stored.damaged && !stored.layer.marks.empty())
            decodedPicture(picture, &marks.size);
        if (stored.damaged || (!stored.layer.marks.empty() &&
                               (marks.size.isEmpty() ||
                                qint64(marks.size.width()) * marks.size.height() > largestMarkedPixels))) {
            report.marksLeftOut << row.FName;
            return {};
        }
        marks.layer = std::move(stored.layer);
        return marks;
    }

    // The overlay, and the copy with the marks drawn in when asked for. A copy whose picture cannot
    // be decoded is left out, and the score named.
    void writeMarks(const QString &stemPath, const QByteArray &picture, const PictureMarks &marks,
                    const QString &name, ExportReport &report) {
        QImage overlay(marks.size, QImage::Format_ARGB32_Premultiplied);
        if (overlay.isNull())
            fail(QStringLiteral("内存不足, 无法生成“%1”的标注图片").arg(name));
        overlay.fill(Qt::transparent);
        {
            QPainter painter(&overlay);
            annotations::paintLayer(painter, marks.layer, {});
        }
        writeNewFile(stemPath + overlaySuffix, pngOf(overlay));
        ++report.overlays;
        if (!options_.annotatedCopies)
            return;
        QImage copy = decodedPicture(picture, nullptr);
        if (copy.isNull()) {
            report.marksLeftOut << name;
            return;
        }
        copy.convertTo(copy.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        {
            QPainter painter(&copy);
            annotations::paintLayer(painter, marks.layer, {});
        }
        writeNewFile(stemPath + annotatedCopySuffix, pngOf(copy));
    }

    db::Connection &library_;
    const QSet<int> &leftOut_;
    ExportObserver &observer_;
    const ExportOptions &options_;
    QSet<int> annotated_;
    db::Statement read_;
    QHash<int, std::vector<TreeRow>> rows_;
    QueuedFileWriter writer_;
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
                          const QSet<int> &leftOut, ExportObserver &observer, const ExportOptions &options) {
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
    Exporter exporter(library, leftOut, observer, options);
    ExportReport report;
    report.total = exporter.picturesBelow(folderId);
    DirectoryNames top(targetDirectory);
    report.directory = makeDirectory(top, folderName);
    try {
        report.cancelled = !exporter.exportInto(folderId, report.directory, report);
        exporter.finishWrites();
    } catch (...) {
        syncFileSystemOf(report.directory);
        throw;
    }
    syncFileSystemOf(report.directory);
    return report;
}
