/*
 * Checks how a library folder is exported to disk. Names are made fit for a file system, the
 * subtree is written file by file with numbered names where names clash, and the export can be
 * cancelled, refused or stopped by a full disk. Marks are written as overlays and, on request, as
 * marked copies. RecordingObserver logs each progress call and can ask for a cancel, filesBelow
 * reads back everything written, and storedColumn fetches the expected bytes straight from the
 * library so each file can be compared with its row.
 */
#include "LibraryExport.h"
#include "SmallDisk.h"

#include "AnnotationStore.h"
#include "LibraryBuilder.h"
#include "LibraryFiles.h"
#include "RawLibraryReader.h"
#include "TempProgramFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// Counts the progress calls and reports a cancel once their number reaches cancelAfter. With
// cancelAfter 2, cancelled() stays false after the first writing() call and turns true after the
// second.
class RecordingObserver final : public ExportObserver {
public:
    bool cancelled() override { return cancelAfter >= 0 && static_cast<int>(written.size()) >= cancelAfter; }
    void writing(const QString &fileName, int number, int total) override {
        written.push_back(QStringLiteral("%1 %2/%3").arg(fileName).arg(number).arg(total));
    }
    // Negative means never cancel.
    int cancelAfter = -1;
    std::vector<QString> written;
};

// Every file below directory, by its path relative to it, with its bytes.
std::map<QString, QByteArray> filesBelow(const QString &directory) {
    std::map<QString, QByteArray> files;
    // Hidden is included so dot files are counted, and subdirectories are walked so nested files
    // show up as "Sub/x.jpg".
    QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // Keys are relative to the given directory, which lets the maps be compared whatever the
        // temporary path is.
        files[QDir(directory).relativeFilePath(file.fileName())] = file.readAll();
    }
    return files;
}

// The picture and note bytes of a row as the engine itself hands them out.
QByteArray storedColumn(const QString &library, int id, const char *column) {
    // The column name is pasted into the statement as it is, so callers pass only literal column
    // names.
    const QByteArray sql =
        QByteArray("SELECT ") + column + " FROM PData WHERE ID = " + QByteArray::number(id);
    const auto rows = rawRowsWithKey(library, libraryPassword(), sql.constData());
    // "<no row>" makes a missing row compare unequal to any file, even an empty one.
    return rows.empty() ? QByteArray("<no row>") : rows.at(0).at(0);
}

TEST(ExportFileNameTest, IsSafeEverywhere) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Blue Bossa"), QStringLiteral("Blue Bossa")},
        {QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"), QStringLiteral("a_b_c_d_e_f_g_h_i_j")},
        {QStringLiteral("tab\there\n"), QStringLiteral("tab_here_")},
        {QStringLiteral("  trailing dots... "), QStringLiteral("trailing dots")},
        {QStringLiteral(".."), QStringLiteral("未命名")},
        {QString(), QStringLiteral("未命名")},
        {QStringLiteral("con"), QStringLiteral("_con")},
        {QStringLiteral("LPT1.txt"), QStringLiteral("_LPT1.txt")},
        {QStringLiteral("CONSOLE"), QStringLiteral("CONSOLE")},
        {QStringLiteral("吉他谱"), QStringLiteral("吉他谱")},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(exportFileName(name), expected) << name.toStdString();
    // 150 copies of U+8C31 come to 450 UTF-8 bytes, and the result must be cut to 200 bytes or
    // fewer.
    EXPECT_LE(exportFileName(QString(150, QChar(0x8C31))).toUtf8().size(), 200);
}

class LibraryExportTest : public ::testing::Test {
protected:
    // Top holds two pictures whose names differ only in case, a name with unsafe characters, a
    // device name, and folders "Sub" and "sub" that clash without regard to case. It also holds a
    // locked folder. One more picture sits at the root, outside Top.
    LibraryExportTest() {
        LibraryBuilder library(folder.libraryPath());
        top = library.folder(0, QStringLiteral("Top"));
        autumn = library.picture(top, QStringLiteral("Autumn Leaves"), QStringLiteral(".jpg"), "jpeg 1",
                                 QStringLiteral("第一首\n慢"));
        autumnAgain = library.picture(top, QStringLiteral("autumn leaves"), QStringLiteral(".JPG"), "jpeg 2");
        unsafe = library.picture(top, QStringLiteral("a/b:c*"), QStringLiteral(".BMP"), "bmp 3",
                                 QStringLiteral("n"));
        device = library.picture(top, QStringLiteral("CON"), QStringLiteral(".jpg"), "jpeg 4");
        sub = library.folder(top, QStringLiteral("Sub"));
        // At 300000 bytes this picture does not fit on the 200k disk of the full-disk test, so the
        // export fails there.
        inSub = library.picture(sub, QStringLiteral("x"), QStringLiteral(".jpg"), QByteArray(300000, 'x'));
        subAgain = library.folder(top, QStringLiteral("sub"));
        inSubAgain =
            library.picture(subAgain, QStringLiteral("Autumn Leaves"), QStringLiteral(".jpg"), "jpeg 5");
        locked = library.folder(top, QStringLiteral("Locked"), true);
        library.picture(locked, QStringLiteral("secret"), QStringLiteral(".jpg"), "jpeg 6");
        // Lies outside the exported subtree and must never appear among the written files.
        library.picture(0, QStringLiteral("outside"), QStringLiteral(".jpg"), "jpeg 7");
        // Pictures without a note.
        library.connection()
            .prepare("UPDATE PData SET Note = '' WHERE ID IN (?1, ?2, ?3, ?4)")
            .bind(1, autumnAgain)
            .bind(2, device)
            .bind(3, inSub)
            .bind(4, inSubAgain)
            .run();
    }

    TempProgramFolder folder;
    QTemporaryDir target;
    int top, autumn, autumnAgain, unsafe, device, sub, inSub, subAgain, inSubAgain, locked;
};

// Checked file by file against the rows as the engine reads them: the folder's own directory comes
// beside one of its name that was there already, nothing of that one is touched, locked folders
// left out stay out.
TEST_F(LibraryExportTest, WritesTheSubtreeFileByFile) {
    // A "Top" directory with a file of its own already exists, so the export has to pick "Top (2)"
    // and leave this one untouched.
    ASSERT_TRUE(QDir(target.path()).mkdir(QStringLiteral("Top")));
    QFile existing(target.filePath(QStringLiteral("Top/Autumn Leaves.jpg")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();

    RecordingObserver observer;
    db::Connection library = openLibrary(folder.libraryPath());
    // Locked is passed as a folder to leave out, so its picture is not written.
    const ExportReport report = exportFolder(library, top, target.path(), {locked}, observer);

    EXPECT_EQ(report.directory, target.filePath(QStringLiteral("Top (2)")));
    // Six pictures: the four in Top plus one in each of Sub and sub. The locked folder's picture
    // and the root picture are not counted.
    EXPECT_EQ(report.pictures, 6);
    EXPECT_EQ(report.total, 6);
    // Only autumn and unsafe still have a note after the fixture cleared the others.
    EXPECT_EQ(report.notes, 2);
    EXPECT_FALSE(report.cancelled);
    const QString lib = folder.libraryPath();
    // Extensions come out lower case (".JPG" becomes ".jpg"). A clash without regard to case gets
    // " (2)" on the later name, as with "autumn leaves (2).jpg" and "sub (2)". Notes go to a .txt
    // file with the picture's stem.
    const std::map<QString, QByteArray> expected{
        {QStringLiteral("Autumn Leaves.jpg"), storedColumn(lib, autumn, "Pic")},
        {QStringLiteral("Autumn Leaves.txt"), storedColumn(lib, autumn, "Note")},
        {QStringLiteral("autumn leaves (2).jpg"), storedColumn(lib, autumnAgain, "Pic")},
        {QStringLiteral("a_b_c_.bmp"), storedColumn(lib, unsafe, "Pic")},
        {QStringLiteral("a_b_c_.txt"), storedColumn(lib, unsafe, "Note")},
        {QStringLiteral("_CON.jpg"), storedColumn(lib, device, "Pic")},
        {QStringLiteral("Sub/x.jpg"), storedColumn(lib, inSub, "Pic")},
        {QStringLiteral("sub (2)/Autumn Leaves.jpg"), storedColumn(lib, inSubAgain, "Pic")},
    };
    const std::map<QString, QByteArray> written = filesBelow(report.directory);
    // An extra file fails here by name as "<not expected>", and a missing one fails in the size
    // check below.
    for (const auto &[name, bytes] : written)
        EXPECT_EQ(bytes, expected.count(name) ? expected.at(name) : QByteArray("<not expected>"))
            << name.toStdString();
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_EQ(filesBelow(target.filePath(QStringLiteral("Top"))),
              (std::map<QString, QByteArray>{{QStringLiteral("Autumn Leaves.jpg"), "mine"}}));
    // There is one progress call per picture, numbered 1/6 to 6/6. The two pictures written as
    // "Autumn Leaves.jpg" come first and last, so the name passed carries no directory.
    ASSERT_EQ(observer.written.size(), 6u);
    EXPECT_EQ(observer.written.front(), QStringLiteral("Autumn Leaves.jpg 1/6"));
    EXPECT_EQ(observer.written.back(), QStringLiteral("Autumn Leaves.jpg 6/6"));
}

TEST_F(LibraryExportTest, ACancelKeepsWhatWasWritten) {
    RecordingObserver observer;
    // The same observer serves both exports below, so its count carries over from the first.
    observer.cancelAfter = 2;
    db::Connection library = openLibrary(folder.libraryPath());
    const ExportReport report = exportFolder(library, sub, target.path(), {}, observer);
    EXPECT_FALSE(report.cancelled); // one picture only: done before the cancel is looked at

    // The earlier export left one entry. The first picture here brings the count to 2, so the
    // cancel is seen after one picture and its note are on disk.
    const ExportReport cancelled = exportFolder(library, top, target.path(), {}, observer);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.pictures, 1);
    EXPECT_EQ(filesBelow(cancelled.directory).size(), 2u); // the first picture and its note
}

TEST_F(LibraryExportTest, RefusesWhatIsNoFolder) {
    RecordingObserver observer;
    db::Connection library = openLibrary(folder.libraryPath());
    // Exporting a picture's id and exporting into a missing directory must both throw before
    // anything is created in the target.
    EXPECT_THROW(exportFolder(library, autumn, target.path(), {}, observer), std::runtime_error);
    EXPECT_THROW(exportFolder(library, top, target.filePath(QStringLiteral("missing")), {}, observer),
                 std::runtime_error);
    EXPECT_TRUE(QDir(target.path()).isEmpty());
}

// A disk that fills up midway: the failure is told with the file it came at, that file is not
// left half written, and what was written before stays.
TEST_F(LibraryExportTest, AFullDiskStopsWithTheFileItCameAt) {
    // A 200k file system mounted under the target, too small for the 300000-byte picture in Sub.
    const SmallDisk disk(target.filePath(QStringLiteral("disk")), QStringLiteral("200k"));
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small disk needs root";
    RecordingObserver observer;
    db::Connection library = openLibrary(folder.libraryPath());
    try {
        exportFolder(library, top, disk.path(), {locked}, observer);
        ADD_FAILURE() << "the export went through on a full disk";
    } catch (const std::runtime_error &error) {
        const QString message = QString::fromUtf8(error.what());
        // The message must carry both the failure text and the name of the file that did not fit.
        EXPECT_TRUE(message.contains(QStringLiteral("无法写入文件"))) << error.what();
        EXPECT_TRUE(message.contains(QStringLiteral("x.jpg"))) << error.what();
    }
    const std::map<QString, QByteArray> written =
        filesBelow(QDir(disk.path()).filePath(QStringLiteral("Top")));
    // The file that failed must not be left behind half written.
    EXPECT_EQ(written.count(QStringLiteral("Sub/x.jpg")), 0u);
    EXPECT_EQ(written.at(QStringLiteral("Autumn Leaves.jpg")),
              storedColumn(folder.libraryPath(), autumn, "Pic"));
}

// A picture as Qt's own reader decodes a written file, with the format the reader found.
QImage readImage(const QString &path, QByteArray *format = nullptr) {
    QImageReader reader(path);
    if (format)
        *format = reader.format();
    // The format is read before the image is decoded. Converting to ARGB32 lets pixels from PNG
    // and JPEG files be compared as plain 0xAARRGGBB values.
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// A picture with marks is written with an overlay of its size beside it, and on request with a copy
// that has them drawn in; a picture whose marks cannot be read is written alone and named.
TEST(LibraryExportMarksTest, MarkedPicturesGetAnOverlayAndOnRequestAMarkedCopy) {
    TempProgramFolder folder;
    QTemporaryDir target;
    int marked = 0, page = 0, pageAgain = 0, damaged = 0;
    annotations::Layer layer;
    annotations::Mark stroke;
    stroke.colour = 0xffff0000;
    stroke.width = 6;
    // A red stroke 6 wide along y = 40. (60, 40) lies on it, while (60, 46) is 6 below the centre,
    // beyond the half width of 3, and (60, 20) is well clear of it.
    stroke.points = {{10, 40}, {110, 40}};
    layer.marks.push_back(stroke);
    {
        // Scoped so the builder is done with before the export opens the library.
        LibraryBuilder library(folder.libraryPath());
        marked = library.folder(0, QStringLiteral("Marked"));
        page = library.picture(marked, QStringLiteral("Page"), QStringLiteral(".jpg"),
                               encodedPicture(QSize(120, 80), "JPG"));
        // Same name as the JPEG, so it is written as "Page (2)".
        pageAgain = library.picture(marked, QStringLiteral("Page"), QStringLiteral(".png"),
                                    encodedPicture(QSize(120, 80), "PNG"));
        damaged = library.picture(marked, QStringLiteral("Damaged"), QStringLiteral(".png"),
                                  encodedPicture(QSize(50, 50), "PNG"));
        library.picture(marked, QStringLiteral("Plain"), QStringLiteral(".png"),
                        encodedPicture(QSize(50, 50), "PNG"));
        for (const int id : {page, pageAgain, damaged})
            annotations::writeLayer(library.connection(), id, layer);
        // A single zero byte replaces Damaged's stored marks so they cannot be read, which puts it
        // in marksLeftOut.
        library.connection()
            .prepare("UPDATE Annotations SET Data = x'00' WHERE NodeID = ?1")
            .bind(1, damaged)
            .run();
    }
    db::Connection library = openLibrary(folder.libraryPath());
    // Both runs export into the same target, and report.directory points to whichever directory
    // each run chose.
    for (const bool copies : {false, true}) {
        RecordingObserver observer;
        const ExportReport report = exportFolder(library, marked, target.path(), {}, observer,
                                                 ExportOptions{.annotatedCopies = copies});
        EXPECT_EQ(report.pictures, 4);
        // Only Page and Page (2) get overlays. Damaged's marks are unreadable and Plain has none.
        EXPECT_EQ(report.overlays, 2);
        EXPECT_EQ(report.marksLeftOut, QStringList{QStringLiteral("Damaged")});
        QStringList names;
        for (const auto &[name, bytes] : filesBelow(report.directory))
            names << name;
        // Each picture's name as its note, written beside it.
        QStringList expected{QStringLiteral("Damaged.png"),       QStringLiteral("Damaged.txt"),
                             QStringLiteral("Page (2).png"),      QStringLiteral("Page (2).txt"),
                             QStringLiteral("Page (2).标注.png"), QStringLiteral("Page.jpg"),
                             QStringLiteral("Page.txt"),          QStringLiteral("Page.标注.png"),
                             QStringLiteral("Plain.png"),         QStringLiteral("Plain.txt")};
        if (copies)
            expected << QStringLiteral("Page (2).带标注.png") << QStringLiteral("Page.带标注.png");
        // Both lists are sorted and joined, so a failure prints the whole set of names at once.
        expected.sort();
        names.sort();
        EXPECT_EQ(names.join(u'|'), expected.join(u'|'));

        const QDir written(report.directory);
        for (const char *name : {"Page.标注.png", "Page (2).标注.png"}) {
            QByteArray format;
            const QImage overlay = readImage(written.filePath(QString::fromUtf8(name)), &format);
            // Overlays are PNG even for the JPEG page, at the picture's 120x80 size, red on the
            // stroke and fully transparent (0) off it.
            EXPECT_EQ(format, "png");
            EXPECT_EQ(overlay.size(), QSize(120, 80));
            EXPECT_EQ(overlay.pixel(60, 40), 0xffff0000u) << name;
            EXPECT_EQ(overlay.pixel(60, 20), 0u) << name;
            EXPECT_EQ(overlay.pixel(60, 46), 0u) << name;
        }
        if (!copies)
            continue;
        for (const char *name : {"Page.jpg", "Page (2).png"}) {
            // The stem is the text before the first dot, so "Page (2).png" gives "Page (2)".
            const QString stem = QString::fromUtf8(name).section(QLatin1Char('.'), 0, 0);
            const QImage picture = readImage(written.filePath(QString::fromUtf8(name)));
            QByteArray format;
            const QImage copy = readImage(written.filePath(stem + QStringLiteral(".带标注.png")), &format);
            EXPECT_EQ(format, "png");
            ASSERT_EQ(copy.size(), picture.size());
            EXPECT_EQ(copy.pixel(60, 40), 0xffff0000u) << name;
            // Away from the stroke, the marked copy keeps the picture's own pixel.
            EXPECT_EQ(copy.pixel(60, 20), picture.pixel(60, 20)) << name;
        }
    }
}

} // namespace
