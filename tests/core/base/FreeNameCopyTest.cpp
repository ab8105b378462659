/*
 * Tests copyWithoutOverwriting, which copies to the target or, when it exists, to the name
 * numberedName gives, and returns the path it used; a failed copy throws runtime_error and leaves
 * no file. numberedName's placement of the number is checked on its own.
 */
#include "FreeNameCopy.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is closed when the QFile leaves scope.
    file.write(bytes);
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    // "(missing)" makes an absent file show up in a failed comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

TEST(FreeNameCopyTest, AnExistingTargetMakesTheCopyTakeTheFirstFreeName) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Temp.wav"));
    write(source, "recording");
    const QString target = dir.filePath(QStringLiteral("take.wav"));

    EXPECT_EQ(copyWithoutOverwriting(source, target), target);
    write(target, "older take");
    // The existing target is kept and numbering starts at 2.
    EXPECT_EQ(copyWithoutOverwriting(source, target), dir.filePath(QStringLiteral("take (2).wav")));
    EXPECT_EQ(copyWithoutOverwriting(source, target), dir.filePath(QStringLiteral("take (3).wav")));

    EXPECT_EQ(readAll(target), "older take");
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("take (2).wav"))), "recording");
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("take (3).wav"))), "recording");
    // Exactly four files: the source, take, take (2) and take (3); counting hidden files shows
    // that no temporary file was left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);

    // The number goes before what follows the file name's last dot.
    EXPECT_EQ(numberedName(QStringLiteral("/a.b/take.wav.wav"), 2), QStringLiteral("/a.b/take.wav (2).wav"));
    // With no dot the number goes at the end.
    EXPECT_EQ(numberedName(QStringLiteral("/a.b/notes"), 4), QStringLiteral("/a.b/notes (4)"));
    // A name that starts with its only dot takes the number after the whole name.
    EXPECT_EQ(numberedName(QStringLiteral("/a/.wav"), 2), QStringLiteral("/a/.wav (2)"));
}

TEST(FreeNameCopyTest, AFailedCopyIsReportedAndLeavesNothingBehind) {
    QTemporaryDir dir;
    EXPECT_THROW(copyWithoutOverwriting(dir.filePath(QStringLiteral("missing.wav")),
                                        dir.filePath(QStringLiteral("take.wav"))),
                 std::runtime_error);
    // A missing source leaves no file at all.
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::Files | QDir::Hidden));

    const SmallDisk disk(dir.filePath(QStringLiteral("disk")), QStringLiteral("1m"));
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QString source = dir.filePath(QStringLiteral("Temp.wav"));
    // A 2 MiB source cannot fit on the 1 MiB disk.
    write(source, QByteArray(2 * 1024 * 1024, 'a'));
    try {
        copyWithoutOverwriting(source, QDir(disk.path()).filePath(QStringLiteral("take.wav")));
        FAIL() << "a copy larger than the disk was reported written";
    } catch (const std::runtime_error &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("No space left")))
            << error.what();
    }
    // The partial copy is removed from the full disk.
    EXPECT_TRUE(QDir(disk.path()).isEmpty(QDir::Files | QDir::Hidden));
}

} // namespace
