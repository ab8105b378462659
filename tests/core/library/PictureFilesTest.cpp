/*
 * Tests readRegularFile, which reads a file whole up to a byte limit. It refuses pipes, links to
 * devices, directories, files over the limit and missing files, each time with a message that
 * names the file. It also tests addPicture, which refuses a file above the connection's SQLite
 * length limit and inserts nothing.
 */
#include "PictureFiles.h"
#include "ErrorOf.h"
#include "LibraryRows.h"
#include "LibrarySession.h"
#include "TempProgramFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// The fixture keeps test files in a TempProgramFolder and stores the last bytes read.
class ReadRegularFileTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return folder.file(name); }
    std::string read(const QString &name, qint64 maxBytes = 1000) {
        // Passes the encoded file name for opening and the plain path for messages. errorOf
        // returns the thrown message, or "no error" when the read succeeds.
        return errorOf([&] { bytes = readRegularFile(QFile::encodeName(path(name)), path(name), maxBytes); });
    }

    TempProgramFolder folder{false};
    QByteArray bytes;
};

TEST_F(ReadRegularFileTest, ReadsARegularFileWholeUpToTheLimit) {
    folder.writeFile(path(QStringLiteral("ten.jpg")), "0123456789");
    // A file of exactly the limit, 10 bytes, is read whole.
    EXPECT_EQ(read(QStringLiteral("ten.jpg"), 10), "no error");
    EXPECT_EQ(bytes, "0123456789");
    folder.writeFile(path(QStringLiteral("empty.jpg")), {});
    EXPECT_EQ(read(QStringLiteral("empty.jpg")), "no error");
    EXPECT_TRUE(bytes.isEmpty());
}

// Each of these once hung the window or ate memory; each is refused at once, naming the file.
TEST_F(ReadRegularFileTest, RefusesWhatIsNotARegularFileOrIsTooLarge) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.jpg"))).constData(), 0600), 0);
    // A link to /dev/zero would never end if followed, so it must be refused as not a regular
    // file.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path(QStringLiteral("x.jpg"))));
    QDir(folder.path()).mkdir(QStringLiteral("dir.jpg"));
    folder.writeFile(path(QStringLiteral("eleven.jpg")), "0123456789A");
    const struct {
        const char *name;
        QString expected;
    } cases[] = {
        {"pipe.jpg", QStringLiteral("无法读取文件 \"%1\": 不是普通文件")},
        {"x.jpg", QStringLiteral("无法读取文件 \"%1\": 不是普通文件")},
        {"dir.jpg", QStringLiteral("无法读取文件 \"%1\": 不是普通文件")},
        {"eleven.jpg", QStringLiteral("无法添加文件 \"%1\": 它有 11 字节, 曲谱库最多只能存 10 字节")},
        {"missing.jpg", QStringLiteral("无法打开文件 \"%1\": No such file or directory")},
    };
    // Each case reads with a limit of 10, so the eleven-byte file is over it by one.
    for (const auto &c : cases) {
        const QString name = QLatin1String(c.name);
        EXPECT_EQ(read(name, 10), c.expected.arg(path(name)).toStdString());
    }
}

TEST(InsertPictureRowTest, AFileLargerThanTheLibraryCanHoldIsRefusedBeforeItIsRead) {
    TempProgramFolder folder;
    LibrarySession library;
    library.open(folder.libraryPath());
    // Lowers SQLite's largest string or blob to 1000 bytes, so the 1001-byte file is refused by
    // its size before any read.
    sqlite3_limit(library.connection().handle(), SQLITE_LIMIT_LENGTH, 1000);
    const QString big = folder.file(QStringLiteral("big.jpg"));
    folder.writeFile(big, QByteArray(1001, 'x'));
    EXPECT_EQ(errorOf([&] { library.addPicture(0, big); }),
              QStringLiteral("无法添加文件 \"%1\": 它有 1001 字节, 曲谱库最多只能存 1000 字节")
                  .arg(big)
                  .toStdString());
    // The refused picture left no row behind.
    EXPECT_EQ(library.countNodes(libraryrows::CountKind::Pictures), 0);
}

} // namespace
