/*
 * Tests importDirectory, which turns a directory tree into folder and picture rows of the
 * library's PData table. Each test writes source files into a temporary directory and runs one
 * import inside a WriteBatch that is committed afterwards. It then reads the table back as text
 * rows, or checks what the observer recorded. Recorder is that observer: it checks against the
 * table that each row it is told of already exists under the parent it was given, and it logs
 * events and shown names. It cancels when its cancelAfter says so.
 */
#include "DirectoryImport.h"
#include "ErrorOf.h"
#include "LibrarySession.h"
#include "PdfFiles.h"
#include "TempProgramFolder.h"
#include "WriteBatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Records what the import tells, checking that each row exists before it is told of, and cancels
// when asked to.
class Recorder final : public ImportObserver {
public:
    // Holds the session by reference, so the fixture declares library before recorder.
    explicit Recorder(LibrarySession &library) : library_(library) {}

    // Once true it stays true, because told only ever ORs cancelAfter into it.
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
    // The row is looked up through the library's own connection, so a row that is written but not
    // yet committed by the batch is still found. A failure means the import told the observer
    // before writing the row, or told it the wrong parent.
    void told(const QString &event, int id, int parentId) {
        db::Statement row = library_.connection().prepare("SELECT PID FROM PData WHERE ID = ?1");
        row.bind(1, id);
        EXPECT_TRUE(row.step() && row.integer(0) == parentId) << event.toStdString();
        events << event;
        // The event is logged before cancelAfter runs, so a predicate on events.size() counts this
        // event. After the first true, the || no longer calls cancelAfter.
        cancelled_ = cancelled_ || cancelAfter();
    }

    LibrarySession &library_;
    bool cancelled_ = false;
};

class DirectoryImportTest : public ::testing::Test {
protected:
    DirectoryImportTest() { library.open(folder.libraryPath()); }

    // One import in batches, committed at its end; answers what it could not take.
    ImportReport importAll(int parentId, const QString &directory, ImportObserver &observer) {
        // The batch is committed even after a cancel, which is how the cancel tests see the rows
        // written before it. An exception from importDirectory skips the commit.
        WriteBatch batch(library);
        const ImportReport report = importDirectory(library, batch, parentId, directory, observer);
        batch.commit();
        return report;
    }
    // The same, answering the names it could not decode.
    QStringList import(int parentId, const QString &directory, ImportObserver &observer) {
        return importAll(parentId, directory, observer).undecodable;
    }

    // Each source file holds the bytes of its own relative path, so every picture's content
    // differs.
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
        // A row reads, e.g., "2 1 folder B B": folder B with ID 2 under ID 1, whose note is its
        // name.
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
    // Target is the only row added outside the import, so it gets ID 1 and the import's rows start
    // at 2.
    const int target = library.addFolder(0, QStringLiteral("Target"))->ID;
    source(QStringLiteral("A/B/p1.JPG"));
    // Of B's files only p1.JPG and .hidden.jpg are taken; the .jpeg, .gif and .txt files are
    // passed over, as the six rows below show.
    source(QStringLiteral("A/B/skipped.jpeg"));
    source(QStringLiteral("A/B/skipped.gif"));
    source(QStringLiteral("A/B/readme.txt"));
    source(QStringLiteral("A/B/.hidden.jpg"));
    source(QStringLiteral("A/B/C/deep.bmp"));
    source(QStringLiteral("A/D/notes.txt"));
    // A directory named like a picture is no picture, so D, which holds only it and a text file,
    // gets no folder.
    QDir().mkpath(sources.filePath(QStringLiteral("A/D/E.jpg")));

    import(target, sources.filePath(QStringLiteral("A")), recorder);

    // B's pictures, in the order the file system lists them, come before C.
    const QStringList all = rows();
    // The rows are Target, B, B's two pictures, C and deep. A holds only directories, so it gets
    // no folder and B lands straight under Target.
    ASSERT_EQ(all.size(), 6);
    EXPECT_EQ(all[1], QStringLiteral("2 1 folder B B"));
    // section drops the IDs, which depend on listing order. A picture's name is its file name
    // without the last extension, so .hidden.jpg is named .hidden.
    QStringList picturesOfB{all[2].section(QLatin1Char(' '), 1), all[3].section(QLatin1Char(' '), 1)};
    picturesOfB.sort();
    EXPECT_EQ(picturesOfB, (QStringList{QStringLiteral("2 picture .hidden .hidden.jpg"),
                                        QStringLiteral("2 picture p1 p1.JPG")}));
    EXPECT_EQ(all.mid(4),
              (QStringList{QStringLiteral("5 2 folder C C"), QStringLiteral("6 5 picture deep deep.bmp")}));
    // One event per row the import wrote; Target was added directly and is not told.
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

    // The link inside Sub leads back to Loop, which was already entered, so Loop and Sub appear
    // once each.
    EXPECT_EQ(rows(),
              (QStringList{QStringLiteral("1 0 folder Loop Loop"), QStringLiteral("2 1 picture x x.jpg"),
                           QStringLiteral("3 1 folder Sub Sub"), QStringLiteral("4 3 picture y y.jpg")}));
}

TEST_F(DirectoryImportTest, CancellingStopsBetweenItemsAndKeepsWhatWasWritten) {
    for (int i = 0; i < 5; ++i)
        source(QStringLiteral("Many/p%1.jpg").arg(i));
    source(QStringLiteral("Many/Sub/later.jpg"));
    // Each case gives the events before the cancel and the rows then kept. After 1 event (Many's
    // folder), its first picture is already stored, giving 2. After 6 events come the folder and
    // all five pictures, and Sub is never started.
    const struct {
        int cancelAfterEvents;
        int rows;
    } cases[] = {{1, 2}, {3, 3}, {6, 6}}; // a folder's row is always followed by its first picture's
    for (const auto &c : cases) {
        // Emptying the table keeps the counts per import; a fresh Recorder restarts the events and
        // the cancel flag.
        library.connection().exec("DELETE FROM PData");
        Recorder cancelling{library};
        cancelling.cancelAfter = [&] { return cancelling.events.size() == c.cancelAfterEvents; };
        import(0, sources.filePath(QStringLiteral("Many")), cancelling);
        EXPECT_EQ(rows().size(), c.rows) << "cancelled after " << c.cancelAfterEvents;
        // later.jpg lies in Sub, which comes after Many's pictures, so no case stores it.
        EXPECT_FALSE(rows().join(QLatin1Char(',')).contains(QStringLiteral("later")));
    }
}

TEST_F(DirectoryImportTest, ADirectoryThatCannotBeEnteredStopsTheImport) {
    source(QStringLiteral("a file"));
    for (const QString &path :
         {sources.filePath(QStringLiteral("missing")), sources.filePath(QStringLiteral("a file"))}) {
        // A missing path and a path naming a regular file both throw the same message, with the
        // path in native separators.
        EXPECT_EQ(errorOf([&] { import(0, path, recorder); }),
                  QStringLiteral("无法进入目录 \"%1\"").arg(QDir::toNativeSeparators(path)).toStdString());
    }
    // Neither import left rows, since the throw skips the commit.
    EXPECT_TRUE(rows().isEmpty());
}

// Writes a file by the bytes of its path, making the directories above it.
void writeNative(const QByteArray &path, const QByteArray &bytes) {
    // Starts at index 1 to skip the root's slash and makes each ancestor in turn. For /t/A/b.jpg
    // it makes /t and then /t/A; mkdir failing on an existing one is ignored.
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0700);
    // fopen on raw bytes lets names that are not UTF-8 reach the file system unchanged; the
    // unique_ptr closes the file on every return.
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.constData(), "wb"), &std::fclose);
    ASSERT_TRUE(file);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file.get());
}

TEST_F(DirectoryImportTest, NamesThatAreNotUtf8AreDecodedOrReported) {
    const QByteArray root = QFile::encodeName(sources.filePath(QStringLiteral("Archive")));
    writeNative(root + "/\xd6\xd0\xce\xc4/\xb8\xe8.jpg", "gbk song"); // 中文/歌.jpg in GBK
    writeNative(root + "/\xd6\xd0\xce\xc4/\xff\xfe.jpg", "neither");  // no encoding fits
    writeNative(root + "/\xd6\xd0\xce\xc4/\xff\xfe.txt", "not a picture anyway");
    writeNative(root + "/\xff\xfd/inside.jpg", "in a folder no encoding fits");

    // The undecodable .txt is not reported, being no picture. The undecodable directory is
    // reported once, and nothing inside it is imported.
    const QStringList undecodable = import(0, sources.filePath(QStringLiteral("Archive")), recorder);

    EXPECT_EQ(rows(),
              (QStringList{QStringLiteral("1 0 folder 中文 中文"), QStringLiteral("2 1 picture 歌 歌.jpg")}));
    EXPECT_EQ(library.readStoredPicture(2).Pic, "gbk song");
    const QString shown = sources.filePath(QStringLiteral("Archive"));
    QStringList sorted = undecodable;
    sorted.sort();
    // Bytes that no encoding fits appear as \xHH escapes after the decoded part of the path.
    EXPECT_EQ(sorted, (QStringList{shown + QStringLiteral("/\\xFF\\xFD"),
                                   shown + QStringLiteral("/中文/\\xFF\\xFE.jpg")}));
}

TEST_F(DirectoryImportTest, LinksLeadingOutOfTheImportedDirectoryAreNotFollowed) {
    source(QStringLiteral("Tree/a.jpg"));
    source(QStringLiteral("Tree/Sub/s.jpg"));
    source(QStringLiteral("Outside/o.jpg"));
    ASSERT_TRUE(QFile::link(sources.filePath(QStringLiteral("Outside")),
                            sources.filePath(QStringLiteral("Tree/out"))));
    ASSERT_TRUE(QFile::link(sources.path(), sources.filePath(QStringLiteral("Tree/up"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), sources.filePath(QStringLiteral("Tree/disk"))));
    ASSERT_TRUE(QFile::link(sources.filePath(QStringLiteral("Tree/Sub")),
                            sources.filePath(QStringLiteral("Tree/inner"))));

    import(0, sources.filePath(QStringLiteral("Tree")), recorder);

    // None of out (beside the tree), up (the tree's parent), disk (the root) or inner (Sub again)
    // is followed, so only the tree's own directories become folders.
    EXPECT_EQ(rows(),
              (QStringList{QStringLiteral("1 0 folder Tree Tree"), QStringLiteral("2 1 picture a a.jpg"),
                           QStringLiteral("3 1 folder Sub Sub"), QStringLiteral("4 3 picture s s.jpg")}));
}

// A pipe, a device or a file too large for the library is passed over, named with its reason, and
// the import goes on; a directory holding nothing else gets no folder.
TEST_F(DirectoryImportTest, SpecialAndTooLargeFilesArePassedOverAndReported) {
    // Caps any value on this connection at 1000 bytes, so big.jpg at 1001 is one too many, while
    // the other sources, holding their short paths, fit.
    sqlite3_limit(library.connection().handle(), SQLITE_LIMIT_LENGTH, 1000);
    const QString mixed = sources.filePath(QStringLiteral("Mixed"));
    source(QStringLiteral("Mixed/a.jpg"));
    source(QStringLiteral("Mixed/z.png"));
    const QString pipe = sources.filePath(QStringLiteral("Mixed/pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = sources.filePath(QStringLiteral("Mixed/zero.bmp"));
    // A link to a device is reported like the pipe, as not a regular file.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString big = sources.filePath(QStringLiteral("Mixed/big.jpg"));
    folder.writeFile(big, QByteArray(1001, 'x'));
    // Pipes holds only a pipe, so it gets no folder and only the pipe is reported.
    const QString lonePipe = sources.filePath(QStringLiteral("Mixed/Pipes/only.jpg"));
    QDir().mkpath(QFileInfo(lonePipe).path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(lonePipe).constData(), 0600), 0);

    ImportReport report;
    // Nothing here stops the import: errorOf answers "no error".
    ASSERT_EQ(errorOf([&] { report = importAll(0, mixed, recorder); }), "no error");

    // In the order the file system lists them: compared sorted.
    QStringList skipped = report.skipped;
    skipped.sort();
    QStringList expected{QStringLiteral("%1 (有 1001 字节, 曲谱库最多只能存 1000 字节)").arg(big),
                         QStringLiteral("%1 (不是普通文件)").arg(lonePipe),
                         QStringLiteral("%1 (不是普通文件)").arg(pipe),
                         QStringLiteral("%1 (不是普通文件)").arg(zero)};
    expected.sort();
    EXPECT_EQ(skipped.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
    // The rows without their IDs, which follow the order the file system lists the files in.
    QStringList stored;
    for (const QString &row : rows())
        stored << row.section(QLatin1Char(' '), 1);
    stored.sort();
    // Mixed is the only folder (ID 1, under the root), holding a.jpg and z.png.
    EXPECT_EQ(stored,
              (QStringList{QStringLiteral("0 folder Mixed Mixed"), QStringLiteral("1 picture a a.jpg"),
                           QStringLiteral("1 picture z z.png")}));
}

TEST_F(DirectoryImportTest, APdfBecomesAFolderOfItsPagesAndAnUnreadableOneIsReported) {
    source(QStringLiteral("Scores/a.png"));
    folder.writeFile(sources.filePath(QStringLiteral("Scores/Two pages.PDF")), scorePdf(2));
    folder.writeFile(sources.filePath(QStringLiteral("Scores/bad.pdf")), "%PDF-1.4\nbroken");
    // A directory whose only PDF gives nothing gets no folder.
    folder.writeFile(sources.filePath(QStringLiteral("Scores/Nothing/empty.pdf")), emptyPdf());

    const ImportReport report = importAll(0, sources.filePath(QStringLiteral("Scores")), recorder);

    // Each row under its parent's name, whatever order the directory listed its files in.
    db::Statement read = library.connection().prepare(
        "SELECT ifnull(p.FName, '-'), c.Folder, c.FName, c.Note, c.Ext, c.Pic FROM PData c "
        "LEFT JOIN PData p ON p.ID = c.PID ORDER BY c.ID");
    QStringList written;
    std::vector<QImage> pages;
    while (read.step()) {
        written << QStringLiteral("%1: %2 %3 (%4)")
                       .arg(read.text(0),
                            read.integer(1) ? QStringLiteral("folder") : QStringLiteral("picture"),
                            read.text(2), read.text(3));
        // Page rows are found by the marker their notes carry; each must have an image extension
        // and decode as an image.
        if (read.text(3).contains(QStringLiteral("第"))) {
            EXPECT_TRUE(read.text(4) == QStringLiteral(".png") || read.text(4) == QStringLiteral(".jpg"));
            pages.push_back(QImage::fromData(read.blob(5)));
        }
    }
    written.sort();
    // A PDF becomes a folder named after its file without the extension, and each page a picture
    // whose note is the file name and the page. bad.pdf and the page-less PDF get no rows, and
    // Nothing gets no folder.
    EXPECT_EQ(written, (QStringList{QStringLiteral("-: folder Scores (Scores)"),
                                    QStringLiteral("Scores: folder Two pages (Two pages)"),
                                    QStringLiteral("Scores: picture a (a.png)"),
                                    QStringLiteral("Two pages: picture 第1页 (Two pages.PDF 第1页)"),
                                    QStringLiteral("Two pages: picture 第2页 (Two pages.PDF 第2页)")}));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_FALSE(pages[0].isNull());
    // Different images show that each page was rendered on its own.
    EXPECT_NE(pages[0], pages[1]);
    EXPECT_EQ(recorder.shown.filter(QStringLiteral("第")),
              (QStringList{QStringLiteral("Two pages.PDF 第1页"), QStringLiteral("Two pages.PDF 第2页")}));
    QStringList unreadable = report.unreadable;
    unreadable.sort();
    // Both unreadable PDFs are reported with their reasons, including the one whose folder got no
    // row.
    EXPECT_EQ(unreadable, (QStringList{sources.filePath(QStringLiteral("Scores/Nothing/empty.pdf")) +
                                           QStringLiteral(" (文件里没有任何页面)"),
                                       sources.filePath(QStringLiteral("Scores/bad.pdf")) +
                                           QStringLiteral(" (文件已损坏或不是 PDF 文件)")}));
}

TEST_F(DirectoryImportTest, CancellingInAPdfKeepsThePagesStored) {
    folder.writeFile(sources.filePath(QStringLiteral("Book/book.pdf")), scorePdf(6));
    source(QStringLiteral("Book/Later/later.jpg"));
    // Cancels right after the second of six pages is told.
    recorder.cancelAfter = [&] { return recorder.events.last().contains(QStringLiteral("第2页")); };

    import(0, sources.filePath(QStringLiteral("Book")), recorder);

    // The two pages written so far are committed with the batch; no later page and nothing from
    // Later is written.
    EXPECT_EQ(rows(),
              (QStringList{QStringLiteral("1 0 folder Book Book"), QStringLiteral("2 1 folder book book"),
                           QStringLiteral("3 2 picture 第1页 book.pdf 第1页"),
                           QStringLiteral("4 2 picture 第2页 book.pdf 第2页")}));
}

} // namespace
