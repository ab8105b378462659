/*
 * Tests writeWholeFile, which either replaces a file's contents completely or throws
 * std::runtime_error. SmallDisk mounts a 1 MB tmpfs to reach a full disk, and those tests are
 * skipped when it is not mounted. After a failure the tests check that the old file is kept and
 * that no partial file is left.
 */
#include "WholeFile.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(WholeFileTest, AFileIsWrittenWholeOrNotAtAll) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("score.rar"));
    // The large write first proves the later small one leaves no tail: the file must hold exactly
    // "new".
    writeWholeFile(path, QByteArray(300 * 1024, 'a'));
    writeWholeFile(path, "new");
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "new");
    // A missing parent folder is an error; the folder is not created.
    EXPECT_THROW(writeWholeFile(dir.filePath(QStringLiteral("no folder/x")), "x"), std::runtime_error);
}

TEST(WholeFileTest, AFullDiskIsReportedWithItsReasonAndLeavesNothing) {
    QTemporaryDir dir;
    const SmallDisk disk(dir.filePath(QStringLiteral("disk")), QStringLiteral("1m"));
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QString path = QDir(disk.path()).filePath(QStringLiteral("score.rar"));
    try {
        // 2 MB onto a 1 MB disk cannot fit.
        writeWholeFile(path, QByteArray(2 * 1024 * 1024, 'a'));
        FAIL() << "a file larger than the disk was reported written";
    } catch (const std::runtime_error &error) {
        // The message must carry the system's reason, not just a generic failure.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("No space left")))
            << error.what();
    }
    // Hidden files are counted too, so a leftover dot-file from the failed write would also fail
    // the test.
    EXPECT_TRUE(QDir(disk.path()).isEmpty(QDir::Files | QDir::Hidden));
}

TEST(WholeFileTest, ASmallFileOnAFullDiskIsReportedAndTheOldOneKept) {
    QTemporaryDir dir;
    const SmallDisk disk(dir.filePath(QStringLiteral("disk")), QStringLiteral("1m"));
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QString path = QDir(disk.path()).filePath(QStringLiteral("config.ini"));
    writeWholeFile(path, "[skin]\r\npath=.\\Skin\\gtpskin.skn\r\n");
    QFile filler(QDir(disk.path()).filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    // Writes 64 KB blocks until a write returns 0 or -1, i.e. until the disk is full.
    while (filler.write(QByteArray(64 * 1024, 'f')) > 0) {
    }
    filler.close();

    // Even a few bytes cannot be written now, and the earlier contents must still be there.
    EXPECT_THROW(writeWholeFile(path, "[skin]\r\npath=.\\Skin\\dnskin.skn\r\n"), std::runtime_error);
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("[skin]\r\npath=.\\Skin\\gtpskin.skn\r\n"));
}

} // namespace
