#pragma once

#include <QString>

#include <stdexcept>

// One program at a time on a library: a lock on "<library>.lock" beside it, held while the object
// lives and released by the system however the program ends. A second program on the same library
// would otherwise write into a file the first has compacted away under it.
class LibraryLock {
public:
    explicit LibraryLock(const QString &libraryPath);
    ~LibraryLock();
    LibraryLock(const LibraryLock &) = delete;
    LibraryLock &operator=(const LibraryLock &) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The library is open in another program.
class LibraryInUse : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
