#pragma once

#include <QString>

#include <atomic>

// The file a running recording is written into, handed to the pipeline's writer as an open
// descriptor. It carries kUnfinishedSuffix after the final name until the recording is whole, and is
// locked while it is written, so that a recovery in another recorder leaves it alone. With space
// reserved in advance the writer fills the reserved blocks instead of growing the file.
class RecordingFile {
public:
    static constexpr QLatin1String kUnfinishedSuffix{".recording"};

    RecordingFile() = default;
    ~RecordingFile();
    RecordingFile(const RecordingFile &) = delete;
    RecordingFile &operator=(const RecordingFile &) = delete;

    // Makes an empty file at path, replacing one there.
    bool create(const QString &path);
    // Makes sure the reserve file holds bytes of allocated space (anew when asked, or when it is
    // smaller), then takes it over under path.
    static bool reserve(const QString &reservePath, qint64 bytes, bool recreate, QString &error);
    bool adopt(const QString &reservePath, const QString &path);

    int descriptor() const { return fd_; }
    const QString &path() const { return path_; }
    QString errorString() const { return error_; }
    qint64 reservedBytes() const { return reserved_; }

    // Streaming thread: where the writer moved to, and what it wrote there.
    void noteSeek(qint64 offset) { position_ = offset; }
    void noteWrite(qint64 bytes);
    qint64 writtenEnd() const { return writtenEnd_; }
    // Free space on the file's disk, beyond what is reserved in the file itself.
    qint64 freeBytes() const;

    // Cuts the unused reserve off; the file stays open and locked.
    bool trimReserve();
    // Gives the file another name; never replaces a file that has that name.
    bool moveTo(const QString &path);
    // Closes the file, releasing the lock.
    void close();

    static bool renameWithoutReplacing(const QString &from, const QString &to);

    // True while a recorder writes the file at path.
    static bool isInUse(const QString &path);

    // Network file systems (and those of user-space drivers) that cannot be counted on to keep up
    // with a recording; by the file system type statfs reports.
    static bool isNetworkFileSystem(qint64 type);
    static bool onNetworkDrive(const QString &folder);

private:
    bool openLocked(const QString &path, bool truncate);

    int fd_ = -1;
    QString path_;
    QString error_;
    qint64 reserved_ = 0;
    qint64 position_ = 0; // streaming thread only
    std::atomic<qint64> writtenEnd_{0};
};
