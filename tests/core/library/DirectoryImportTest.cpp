#include "DirectoryImport.h"
#include "ErrorOf.h"
#include "LibrarySession.h"
#include "TempProgramFolder.h"
#include "WriteBatch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Records what the import tells, checking that each row exists before it is told of, and cancels
// when asked to.
class Recorder final : public ImportObserver {
public:
    explicit Recorder(LibrarySession &library) : library_(library) {}

    bool keepGoing() override { return !cancelled_; }
    bool cancelled() override { return cancelled_; }
    void showFileName(const QString &fileName) override { shown << fileName; }
    void folderAdded(int parentId, const std::shared_ptr<NodeRecord> &record) override {
        told(QStringLiteral("folder %1 under %2").arg(record->FName).arg(parentId), record->ID, parentId);
    }
    void pictureAdded(int folderId, const std::shared_ptr<NodeRecord> &record) override {
        told(QStringLiteral("picture %1 in %2").arg(record->FName).arg(folderId), record->ID, folderId);
    }

    QStringList events;
    QStringList shown;
    // Called after each event; true cancels.
    std::function<bool()> cancelAfter = [] { return false; };

private:
    void told(const QString &event, int id, int parentId) {
        db::Statement row = library_.connection().prepare("SELECT PID FROM PData WHERE ID = ?1");
        row.bind(1, id);
        EXPECT_TRUE(row.step() && row.integer(0) == parentId) << event.toStdString();
        events << event;
        cancelled_ = cancelled_ || cancelAfter();
    }

    LibrarySession &library_;
    bool cancelled_ = false;
};

class DirectoryImportTest : public ::testing::Test {
protected:
    DirectoryImportTest() { library.open(folder.libraryPath()); }

    // One import in batches, committed at its end; answers the names it could not decode.
    QStringList import(int parentId, const QString &directory, ImportObserver &observer) {
        WriteBatch batch(library);
        const QStringList undecodable = importDirectory(library, batch, parentId, directory, observer);
        batch.commit();
        return undecodable;
    }

    QString source(const QString &relativePath) {
        const QString path = sources.filePath(relativePath);
        folder.writeFile(path, relativePath.toUtf8());
        return path;
    }

    // Every row: "<ID> <PID> <folder or picture> <name> <note>", by ID.
    QStringList rows() {
        db::Statement read =
            library.connection().prepare("SELECT ID, PID, Folder, FName, Note, Pic FROM PData ORDER BY ID");
        QStringList result;
        while (read.step())
            result << QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(read.integer(0))
                          .arg(read.integer(1))
                          .arg(read.integer(2) ? QStringLiteral("folder") : QStringLiteral("picture"))
                          .arg(read.text(3), read.text(4));
        return result;
    }

    TempProgramFolder folder;
    LibrarySession library;
    QTemporaryDir sources;
    Recorder recorder{library};
};

TEST_F(DirectoryImportTest, DirectoriesBecomeFoldersOnlyWhenTheyHoldPictures) {
    const int target = library.addFolder(0, QStringLiteral("Target"))->ID;
    source(QStringLiteral("A/B/p1.JPG"));
    source(QStringLiteral("A/B/skipped.jpeg"));
    source(QStringLiteral("A/B/skipped.gif"));
    source(QStringLiteral("A/B/readme.txt"));
    source(QStringLiteral("A/B/.hidden.jpg"));
    source(QStringLiteral("A/B/C/deep.bmp"));
    source(QStringLiteral("A/D/notes.txt"));
    QDir().mkpath(sources.filePath(QStringLiteral("A/D/E.jpg")));

    import(target, sources.filePath(QStringLiteral("A")), recorder);

    // B's pictures, in the order the file system lists them, come before C.
    const QStringList all = rows();
    ASSERT_EQ(all.size(), 6);
    EXPECT_EQ(all[1], QStringLiteral("2 1 folder B B"));
    QStringList picturesOfB{all[2].section(QLatin1Char(' '), 1), all[3].section(QLatin1Char(' '), 1)};
    picturesOfB.sort();
    EXPECT_EQ(picturesOfB, (QStringList{QStringLiteral("2 picture .hidden .hidden.jpg"),
                                        QStringLiteral("2 picture p1 p1.JPG")}));
    EXPECT_EQ(all.mid(4),
              (QStringList{QStringLiteral("5 2 folder C C"), QStringLiteral("6 5 picture deep deep.bmp")}));
    EXPECT_EQ(recorder.events.size(), 5);
    EXPECT_EQ(recorder.events.first(), QStringLiteral("folder B under 1"));
    EXPECT_EQ(recorder.shown.size(), 3);
    EXPECT_EQ(recorder.shown.last(), QStringLiteral("deep.bmp"));
}

TEST_F(DirectoryImportTest, ADirectoryReachedAgainThroughLinksIsImportedOnce) {
    source(QStringLiteral("Loop/x.jpg"));
    source(QStringLiteral("Loop/Sub/y.jpg"));
    ASSERT_TRUE(QFile::link(sources.filePath(QStringLiteral("Loop")),
                            sources.filePath(QStringLiteral("Loop/Sub/up"))));

    import(0, sources.filePath(QStringLiteral("Loop")), recorder);

    EXPECT_EQ(rows(),
              (QStringList{QStringLiteral("1 0 folder Loop Loop"), QStringLiteral("2 1 picture x x.jpg"),
                           QStringLiteral("3 1 folder Sub Sub"), QStringLiteral("4 3 picture y y.jpg")}));
}

TEST_F(DirectoryImportTest, CancellingStopsBetweenItemsAndKeepsWhatWasWritten) {
    for (int i = 0; i < 5; ++i)
        source(QStringLiteral("Many/p%1.jpg").arg(i));
    source(QStringLiteral("Many/Sub/later.jpg"));
    const struct {
        int cancelAfterEvents;
        int rows;
    } cases[] = {{1, 2}, {3, 3}, {6, 6}}; // a folder's row is always followed by its first picture's
    for (const auto &c : cases) {
        library.connection().exec("DELETE FROM PData");
        Recorder cancelling{library};
        cancelling.cancelAfter = [&] { return cancelling.events.size() == c.cancelAfterEvents; };
        import(0, sources.filePath(QStringLiteral("Many")), cancelling);
        EXPECT_EQ(rows().size(), c.rows) << "cancelled after " << c.cancelAfterEvents;
        EXPECT_FALSE(rows().join(QLatin1Char(',')).contains(QStringLiteral("later")));
    }
}

TEST_F(DirectoryImportTest, ADirectoryThatCannotBeEnteredStopsTheImport) {
    source(QStringLiteral("a file"));
    for (const QString &path :
         {sources.filePath(QStringLiteral("missing")), sources.filePath(QStringLiteral("a file"))}) {
        EXPECT_EQ(errorOf([&] { import(0, path, recorder); }),
                  QStringLiteral("无法进入目录 \"%1\"").arg(QDir::toNativeSeparators(path)).toStdString());
    }
    EXPECT_TRUE(rows().isEmpty());
}

} // namespace
