// Files held by another open file, by a whole-file lock or a record lock, are in use.
#include "FileInUse.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Another open file of the same path, as another program would hold it.
class Holder {
public:
    explicit Holder(const QString &path) : fd_(::open(QFile::encodeName(path).constData(), O_RDWR)) {}
    ~Holder() { ::close(fd_); }
    bool wholeFile(int operation) { return ::flock(fd_, operation | LOCK_NB) == 0; }
    bool record(short type, off_t start, off_t length) {
        struct flock lock {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = start;
        lock.l_len = length;
        return ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    }

private:
    int fd_;
};

TEST(FileInUseTest, LockedFilesAreInUse) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tmp.gp5"));
    EXPECT_FALSE(fileInUse(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("score bytes");
    file.close();
    EXPECT_FALSE(fileInUse(path));
    EXPECT_TRUE(fileInUse(dir.path())) << "a folder cannot be opened for writing";

    const struct {
        const char *what;
        std::function<bool(Holder &)> hold;
    } locks[] = {
        {"exclusive whole-file lock", [](Holder &h) { return h.wholeFile(LOCK_EX); }},
        {"shared whole-file lock", [](Holder &h) { return h.wholeFile(LOCK_SH); }},
        {"write lock on a record", [](Holder &h) { return h.record(F_WRLCK, 3, 2); }},
        {"read lock on the whole file", [](Holder &h) { return h.record(F_RDLCK, 0, 0); }},
    };
    for (const auto &lock : locks) {
        SCOPED_TRACE(lock.what);
        {
            Holder holder(path);
            ASSERT_TRUE(lock.hold(holder));
            EXPECT_TRUE(fileInUse(path));
            // Asking takes nothing from the holder.
            EXPECT_TRUE(fileInUse(path));
        }
        EXPECT_FALSE(fileInUse(path));
    }
    // Asking leaves no lock behind either.
    Holder after(path);
    EXPECT_TRUE(after.wholeFile(LOCK_EX));
    EXPECT_TRUE(after.record(F_WRLCK, 0, 0));
}

} // namespace
