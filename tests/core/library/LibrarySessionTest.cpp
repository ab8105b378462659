/*
 * Tests for LibrarySession, each on a fresh TempProgramFolder with its own session. It checks that
 * a failed open leaves the session closed but still naming its path, and that new nodes take the
 * next free ID with their names cut. It also checks that a lease held on one thread refuses writes
 * from the others, and that compaction closes the library until reopen() opens the same path
 * again.
 */
#include "LibrarySession.h"
#include "ErrorOf.h"
#include "TempProgramFolder.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

namespace {

// Opening a missing file throws and does not create it. Each later call then fails with a message
// that carries the path the session remembers.
TEST(LibrarySessionTest, AClosedSessionNamesItsLibrary) {
    TempProgramFolder folder;
    LibrarySession session;
    const QString missing = folder.file(QStringLiteral("missing.pdb"));
    EXPECT_THROW(session.open(missing), std::runtime_error);
    EXPECT_FALSE(session.isOpen());
    EXPECT_EQ(session.path(), missing);
    const std::string expected = QStringLiteral("曲谱库没有打开: %1").arg(missing).toStdString();
    EXPECT_EQ(errorOf([&] { session.maxNodeId(); }), expected);
    EXPECT_EQ(errorOf([&] { session.readTreeRows(); }), expected);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(LibrarySessionTest, NewNodesTakeTheNextIdAndTheirNames) {
    TempProgramFolder folder;
    LibrarySession session;
    session.open(folder.libraryPath());
    // Thirty 'n' and twenty U+8C31 characters; the stored name keeps the first 40 characters (all
    // the 'n' and ten of the others), as the length 40 in the first row below shows.
    const QString longName = QString(30, QLatin1Char('n')) + QString(20, QChar(0x8C31)); // 70 bytes
    const auto songs = session.addFolder(0, longName);
    folder.writeFile(QStringLiteral("Blue Bossa.JPG"), "jpeg bytes");
    // The picture's name is its file name without extension, while the stored extension is lower
    // case: "Blue Bossa.JPG" becomes "Blue Bossa" with ".jpg".
    const auto picture = session.addPicture(songs->ID, folder.file(QStringLiteral("Blue Bossa.JPG")));
    const auto noted =
        session.addPicture(0, folder.file(QStringLiteral("Blue Bossa.JPG")), QStringLiteral("a note"));
    // A missing file throws and adds no row, so the table below still has only IDs 1 to 3.
    EXPECT_THROW(session.addPicture(0, folder.file(QStringLiteral("gone.jpg"))), std::runtime_error);

    EXPECT_EQ(songs->ID, 1);
    EXPECT_EQ(songs->FName, QString(30, QLatin1Char('n')) + QString(10, QChar(0x8C31)));
    EXPECT_EQ(picture->ID, 2);
    EXPECT_EQ(picture->FName, QStringLiteral("Blue Bossa"));
    EXPECT_EQ(noted->ID, 3);
    db::Statement rows =
        session.connection().prepare("SELECT ID, PID, FName, Ext, Pic, Folder, Note FROM PData ORDER BY ID");
    QStringList seen;
    while (rows.step())
        seen << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                    .arg(rows.integer(0))
                    .arg(rows.integer(1))
                    .arg(rows.text(2).size())
                    .arg(rows.text(3), QString::fromLatin1(rows.blob(4)))
                    .arg(rows.integer(5))
                    .arg(rows.text(6).section(QLatin1Char('/'), -1));
    // Each row reads ID|PID|name length|Ext|Pic bytes|Folder flag|last part of Note. The folder
    // has no extension or picture, and its note ends with its name. A picture added without a note
    // keeps its source path as the note, and "a note" replaces it when given.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1|0|40|||1|") + songs->FName,
                                 QStringLiteral("2|1|10|.jpg|jpeg bytes|0|Blue Bossa.JPG"),
                                 QStringLiteral("3|0|10|.jpg|jpeg bytes|0|a note")}));
}

// While a worker holds the session, the library has that one writer: another thread's call is
// refused, saying why, and writes nothing.
TEST(LibrarySessionTest, ALentSessionRefusesOtherThreads) {
    TempProgramFolder folder;
    LibrarySession session;
    session.open(folder.libraryPath());
    std::promise<void> leased, done;
    std::thread worker([&] {
        // The lease lives until the worker's lambda ends, so both of its addFolder calls run while
        // it is held.
        const LibrarySession::Lease lease(session);
        session.addFolder(0, QStringLiteral("worker's"));
        leased.set_value();
        done.get_future().wait();
        session.addFolder(0, QStringLiteral("worker's too"));
    });
    leased.get_future().wait();
    // The window's call comes after the worker's first write and before its second, so it meets
    // the held lease and is refused.
    EXPECT_EQ(errorOf([&] { session.addFolder(0, QStringLiteral("window's")); }),
              QStringLiteral("曲谱库正在后台写入, 请稍候再试").toStdString());
    done.set_value();
    worker.join();
    // The worker's two folders took IDs 1 and 2, and the refused call used no ID, so this one gets
    // 3.
    EXPECT_EQ(session.addFolder(0, QStringLiteral("window's"))->ID, 3);
    // Three folders in all: the refused call wrote nothing.
    EXPECT_EQ(session.countNodes(libraryrows::CountKind::Folders), 3);
}

TEST(LibrarySessionTest, CompactionClosesTheLibraryAndKeepsEveryRow) {
    TempProgramFolder folder;
    LibrarySession session;
    session.open(folder.libraryPath());
    session.addFolder(0, QStringLiteral("kept"));
    session.addFolder(0, QStringLiteral("dropped"));
    // Removes "dropped" (ID 2), so compaction has a freed row to drop.
    session.deleteSubtree(2, {});

    session.compactFile();
    EXPECT_FALSE(session.isOpen());
    // reopen() needs no path: it uses the one the session kept through compaction.
    session.reopen();

    EXPECT_TRUE(session.isOpen());
    EXPECT_EQ(session.maxNodeId(), 1);
    EXPECT_EQ(session.countNodes(libraryrows::CountKind::Folders), 1);
}

} // namespace
