#pragma once

#include <QElapsedTimer>

#include <functional>

class LibrarySession;

// The rows of a long operation (adding, importing, dropping) committed in batches rather than one
// by one: a commit costs the disk a flush, so committing every picture made an import several
// times slower than copying its files. A batch is committed once it holds filesPerBatch pictures
// or has been open for batchMilliseconds, whichever comes first, and whenever finish() is called.
// A program killed in the middle loses at most the rows of the open batch; the library stays
// sound, since the engine rolls an unfinished batch back.
class WriteBatch {
public:
    static constexpr int filesPerBatch = 64;
    static constexpr qint64 batchMilliseconds = 250;
    // Milliseconds on a steady clock; tests give their own.
    using Clock = std::function<qint64()>;

    explicit WriteBatch(LibrarySession &library, Clock clock = {});
    // Commits what is still open, also when an error ends the operation: the rows written before
    // it stay, as they always did.
    ~WriteBatch();
    WriteBatch(const WriteBatch &) = delete;
    WriteBatch &operator=(const WriteBatch &) = delete;

    // Call before each row the operation writes: opens a batch when none is open.
    void beforeWrite();
    // Call after each picture's row: commits the batch when it is full or old enough.
    void pictureWritten();
    // Commits the open batch; throws when the engine cannot, leaving it for finish().
    void commit();
    // Commits the open batch without throwing. False when rows written since the last commit were lost,
    // because the engine rolled the batch back after an error or the library was closed meanwhile; the
    // catalogue should then be read again.
    bool finish() noexcept;

private:
    LibrarySession &library_;
    Clock clock_;
    QElapsedTimer steady_;
    bool open_ = false;
    int pictures_ = 0;
    qint64 openedAt_ = 0;
};
