// PNG pictures and PDF files reaching the library as a user brings them: the file dialog, the
// import of a directory and a drop from the file manager.
#include "FullScreenBrowser.h"
#include "LibraryBuilder.h"
#include "MainWindowFixture.h"
#include "NodeItem.h"
#include "PdfFiles.h"
#include "PictureControl.h"
#include "ProgressDialog.h"

#include <QBuffer>
#include <QDir>
#include <QDropEvent>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>

#include <cstdlib>

namespace {

// The columns of one stored catalogue row; every field is empty when row() finds no match, so a
// missing entry fails the expectations that compare it instead of crashing.
struct StoredRow {
    QString FName, Ext, Note;
    QByteArray Pic;
};

// The column-0 texts of the direct children, in tree order; a null parent (an entry not found)
// gives an empty list because the loop condition checks it first.
QStringList childNames(const QTreeWidgetItem *parent) {
    QStringList names;
    for (int i = 0; parent && i < parent->childCount(); ++i)
        names << parent->child(i)->text(0);
    return names;
}

class ScoreFilesTest : public MainWindowFixture {
protected:
    // Each test starts with a top-level folder "Target" under the root id 0, and selectTarget()
    // makes it the current item so that added files land inside it.
    void SetUp() override { library.folder(0, QStringLiteral("Target")); }

    // Writes the bytes under the temporary source directory and answers the full path. That path
    // is what the dialogs hand back and what the failure message quotes.
    QString source(const QString &relativePath, const QByteArray &bytes) {
        const QString path = sources.filePath(relativePath);
        folder.writeFile(path, bytes);
        return path;
    }

    void selectTarget() { form->TreeView1->setCurrentItem(catalogueEntry(QStringLiteral("Target"))); }

    // Looks the row up by its own name and its parent's name through a self-join on PID, so two
    // pages both called "第1页" in different books are told apart. Only the first matching row is
    // read.
    StoredRow row(const QString &name, const QString &parentName) {
        db::Statement read = library.connection().prepare(
            "SELECT c.FName, c.Ext, c.Note, c.Pic FROM PData c JOIN PData p ON p.ID = c.PID "
            "WHERE c.FName = ?1 AND p.FName = ?2");
        read.bind(1, name).bind(2, parentName);
        if (!read.step())
            return {};
        return {read.text(0), read.text(1), read.text(2), read.blob(3)};
    }

    // The texts the progress dialog showed each time an entry came into the catalogue.
    void recordProgressLabels() {
        // The form is the connection's context, so the slot goes with the window. A row inserted
        // while no progress dialog exists adds no label.
        QObject::connect(form->TreeView1->model(), &QAbstractItemModel::rowsInserted, form.get(), [this] {
            if (auto *progress = form->findChild<TAviForm *>())
                progressLabels << progress->Label1->text();
        });
    }

    // Built from the fixture's library path, so the window opened later reads the rows the tests
    // write here.
    LibraryBuilder library{folder.libraryPath()};
    QTemporaryDir sources;
    QStringList progressLabels;
};

// Read back by Qt's image reader, the format told by the bytes themselves.
QImage readBack(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).read();
}

// Page size is checked against an A4 page at 200 dots per inch, within one pixel for rounding.
TEST_F(ScoreFilesTest, AnAddedPdfBecomesAFolderOfItsPagesDrawnAtTwoHundredDotsPerInch) {
    const QString pdf = source(QStringLiteral("Two pages.pdf"), scorePdf(2));
    TForm1 &window = openWindow();
    selectTarget();
    recordProgressLabels();
    // The file dialog that the menu opens takes this queued answer.
    dialogs->files.push_back({pdf});

    window.AddPicMenu->trigger();
    ASSERT_TRUE(workDone());

    EXPECT_EQ(dialogs->calls[0].text,
              QStringLiteral("曲谱文件 (*.jpg;*.bmp;*.png;*.pdf)|*.jpg;*.bmp;*.png;*.pdf;|图片文件 "
                             "(*.jpg;*.bmp;*.png)|*.jpg;*.bmp;*.png;|PDF 文件 (*.pdf)|*.pdf;"));
    // Exactly one dialog appears, the file chooser. On failure, any other messages are printed.
    EXPECT_EQ(dialogs->calls.size(), 1u) << dialogs->messages().join(QLatin1Char('\n')).toStdString();
    QTreeWidgetItem *book = catalogueEntry(QStringLiteral("Two pages"));
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->parent(), catalogueEntry(QStringLiteral("Target")));
    EXPECT_EQ(childNames(book), (QStringList{QStringLiteral("第1页"), QStringLiteral("第2页")}));
    // Three labels for two pages: the book's own folder row and its first page are both inserted
    // while the first page's text is up, then the second page brings its own.
    EXPECT_EQ(progressLabels, (QStringList{QStringLiteral("第 1 张：Two pages.pdf 第1页"),
                                           QStringLiteral("第 1 张：Two pages.pdf 第1页"),
                                           QStringLiteral("第 2 张：Two pages.pdf 第2页")}));
    QImage pages[2];
    for (int n = 1; n <= 2; ++n) {
        const StoredRow page = row(QStringLiteral("第%1页").arg(n), QStringLiteral("Two pages"));
        EXPECT_EQ(page.Note, QStringLiteral("Two pages.pdf 第%1页").arg(n));
        EXPECT_EQ(page.Ext, QStringLiteral(".png"));
        pages[n - 1] = readBack(page.Pic);
        EXPECT_LE(std::abs(pages[n - 1].width() - a4Pixels(200).width()), 1);
        EXPECT_LE(std::abs(pages[n - 1].height() - a4Pixels(200).height()), 1);
    }
    // The two stored pictures differ, so each page is drawn on its own rather than one image being
    // stored twice.
    EXPECT_NE(pages[0], pages[1]);

    // Shown as any picture is, at its own size.
    window.ShowNode(asNode(book->child(1))->nodeId());
    EXPECT_EQ(window.Image1->picture().size(), pages[1].size());
    EXPECT_EQ(window.Memo1->toPlainText(), QStringLiteral("Two pages.pdf 第2页"));
}

// An A0 page and one of 200 inches square, each too large for the viewer at two hundred dots per
// inch (the first was stored at 6622 x 9361 and could not be shown, the second became a dot): both
// are stored at the resolution that keeps them within about 40 megapixels, say so in their notes,
// and are shown at their stored size.
TEST_F(ScoreFilesTest, LargePagesAreStoredAtASizeTheViewerShows) {
    const struct {
        const char *file;
        QSizeF points;
        int dotsPerInch;
    } pdfs[] = {{"A0.pdf", QPageSize(QPageSize::A0).sizePoints(), 160}, {"Huge.pdf", {14400, 14400}, 31}};
    TForm1 &window = openWindow();
    for (const auto &pdf : pdfs) {
        SCOPED_TRACE(pdf.file);
        const QString name = QString::fromUtf8(pdf.file);
        selectTarget();
        // Cleared on each pass so that the checks below see only this file's dialog calls.
        dialogs->calls.clear();
        dialogs->files.push_back({source(name, pagePdf(pdf.points))});
        window.AddPicMenu->trigger();
        ASSERT_TRUE(workDone());
        EXPECT_TRUE(dialogs->messages().isEmpty()) << dialogs->messages().join(u'\n').toStdString();

        // chopped(4) drops ".pdf", giving the book folder's name, for example "A0".
        const StoredRow page = row(QStringLiteral("第1页"), name.chopped(4));
        EXPECT_EQ(
            page.Note,
            QStringLiteral("%1 第1页 (页面很大, 按每英寸 %2 点存为图片)").arg(name).arg(pdf.dotsPerInch));
        QBuffer buffer;
        buffer.setData(page.Pic);
        buffer.open(QIODevice::ReadOnly);
        const QSize stored = QImageReader(&buffer).size();
        // The expected size is points times dots per inch over 72 points per inch, e.g. 14400 x 31
        // / 72 = 6200, with one pixel of slack.
        EXPECT_LE(std::abs(stored.width() - pdf.points.width() * pdf.dotsPerInch / 72), 1.0);
        EXPECT_LE(std::abs(stored.height() - pdf.points.height() * pdf.dotsPerInch / 72), 1.0);
        // A little above 40 megapixels, which leaves room for the one-pixel rounding allowed on
        // each side.
        EXPECT_LE(qint64(stored.width()) * stored.height(), 40'020'000);

        QTreeWidgetItem *book = catalogueEntry(name.chopped(4));
        ASSERT_NE(book, nullptr);
        window.ShowNode(asNode(book->child(0))->nodeId());
        EXPECT_TRUE(dialogs->messages().isEmpty()) << dialogs->messages().join(u'\n').toStdString();
        EXPECT_EQ(window.Image1->picture().size(), stored);
        EXPECT_EQ(window.Memo1->toPlainText(), page.Note);
    }
}

TEST_F(ScoreFilesTest, AnUnreadablePdfIsReportedByNameAndTheNextFileStillComes) {
    // A PDF header followed by nothing a reader can parse, then a valid 8 x 6 PNG that must still
    // arrive after the failure.
    const QStringList dropped{source(QStringLiteral("broken.pdf"), "%PDF-1.4\nbroken"),
                              source(QStringLiteral("after.png"), encodedPicture({8, 6}, "PNG"))};
    TForm1 &window = openWindow();
    selectTarget();

    window.DropFiles(dropped);
    ASSERT_TRUE(workDone());

    // The broken PDF leaves no entry at all, not even an empty book folder.
    EXPECT_EQ(childNames(catalogueEntry(QStringLiteral("Target"))), QStringList{QStringLiteral("after")});
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Warning);
    // The warning names the file by the full path it was dropped from.
    EXPECT_EQ(dialogs->calls[0].text,
              QStringLiteral("有 1 个 PDF 文件无法转换为曲谱图片:\n%1 (文件已损坏或不是 PDF 文件)")
                  .arg(dropped[0]));
}

TEST_F(ScoreFilesTest, CancellingDuringAPdfKeepsThePagesDone) {
    source(QStringLiteral("Book/Many pages.pdf"), scorePdf(8));
    TForm1 &window = openWindow();
    selectTarget();
    // The directory dialog that the import menu opens takes this queued answer.
    dialogs->directories.push_back(sources.filePath(QStringLiteral("Book")));
    // The user presses "取消" once the second page is in the tree; the worker keeps pace with the
    // tree.
    QObject::connect(window.TreeView1->model(), &QAbstractItemModel::rowsInserted, &window, [&] {
        // Runs on every inserted row. The click comes only once the second page exists, so the
        // book folder and page 1 have already arrived.
        if (catalogueEntry(QStringLiteral("第2页")))
            window.findChild<TAviForm *>()->Button1->click();
    });
    workInLockStep();

    window.InFolderMenu->trigger();
    ASSERT_TRUE(workDone());

    EXPECT_EQ(childNames(catalogueEntry(QStringLiteral("Many pages"))),
              (QStringList{QStringLiteral("第1页"), QStringLiteral("第2页")}));
    // Counts every stored page row across the library. Two means the cancelled third page never
    // reached the database either.
    db::Statement pages = library.connection().prepare("SELECT count(*) FROM PData WHERE FName LIKE '第%'");
    pages.step();
    EXPECT_EQ(pages.integer(0), 2);
    // The chosen directory is the only message, so cancelling reports nothing further.
    EXPECT_EQ(dialogs->messages().size(), 1); // the chosen directory, nothing after it
}

TEST_F(ScoreFilesTest, APngKeepsItsOwnBytesFromAddingToSaving) {
    // With transparency and a text chunk, which any re-encoding would lose.
    QImage picture(30, 20, QImage::Format_ARGB32);
    // An alpha of 120 makes every pixel half transparent.
    picture.fill(qRgba(10, 200, 30, 120));
    picture.setText(QStringLiteral("Title"), QStringLiteral("Blue Bossa"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The upper-case extension is stored lower-cased as ".png", and the name keeps no extension.
    const QString file = source(QStringLiteral("Blue Bossa.PNG"), bytes);
    TForm1 &window = openWindow();
    selectTarget();
    dialogs->files.push_back({file});
    window.AddPicMenu->trigger();
    ASSERT_TRUE(workDone());

    const StoredRow stored = row(QStringLiteral("Blue Bossa"), QStringLiteral("Target"));
    EXPECT_EQ(stored.Ext, QStringLiteral(".png"));
    // Equal bytes show that the file was stored as read, not decoded and written again.
    EXPECT_EQ(stored.Pic, bytes);

    window.TreeView1->setCurrentItem(catalogueEntry(QStringLiteral("Blue Bossa")));
    EXPECT_EQ(window.Image1->picture().size(), QSize(30, 20));
    const QString saved = sources.filePath(QStringLiteral("copy"));
    // Given without an extension. The save appends ".png" from the stored Ext, as the read of
    // saved + ".png" below expects.
    dialogs->savedNames.push_back(saved);
    window.N20->trigger();
    EXPECT_EQ(dialogs->calls.back().caption, QStringLiteral("另存曲谱"));
    EXPECT_EQ(dialogs->calls.back().text, QStringLiteral("*.png|*.png"));
    EXPECT_EQ(folder.readFile(saved + QStringLiteral(".png")), bytes);
}

TEST_F(ScoreFilesTest, TheFullScreenBrowserOpensAPng) {
    // The returned id is the node that ShowNode opens below.
    const int png =
        library.picture(0, QStringLiteral("png"), QStringLiteral(".png"), encodedPicture({40, 30}, "PNG"));
    TForm1 &window = openWindow();
    QSize shown;
    // The browser is modal. This handler records its picture control's size and then closes it by
    // returning Rejected.
    dialogs->modals.push_back([&](QDialog &dialog) {
        shown = static_cast<TForm3 &>(dialog).Image1->size();
        return int(QDialog::Rejected);
    });
    window.ShowNode(png);
    window.Button3->click();
    // The browser shows the PNG at its encoded 40 x 30 size.
    EXPECT_EQ(shown, QSize(40, 30));
}

TEST_F(ScoreFilesTest, APngAndAPdfDroppedFromTheFileManager) {
    const QByteArray png = encodedPicture({12, 9}, "PNG");
    // Two local file URLs, as a file manager puts them on a drag.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(source(QStringLiteral("loose.png"), png)),
                  QUrl::fromLocalFile(source(QStringLiteral("One page.pdf"), scorePdf(1)))});
    TForm1 &window = openWindow();
    selectTarget();
    QWidget *target = window.TreeView1->viewport();
    // The drag-enter is sent before the drop, as a real drag would.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());

    // Lets events queued by the drop run before waiting for the work.
    QCoreApplication::processEvents();
    ASSERT_TRUE(workDone());

    // The entries arrive in the order the files were dropped: the PNG under its own name, the PDF
    // as a book folder.
    EXPECT_EQ(childNames(catalogueEntry(QStringLiteral("Target"))),
              (QStringList{QStringLiteral("loose"), QStringLiteral("One page")}));
    EXPECT_EQ(childNames(catalogueEntry(QStringLiteral("One page"))), QStringList{QStringLiteral("第1页")});
    EXPECT_EQ(row(QStringLiteral("loose"), QStringLiteral("Target")).Pic, png);
    // The PDF page is stored as a picture Qt can decode; the PNG above keeps its exact bytes.
    EXPECT_FALSE(readBack(row(QStringLiteral("第1页"), QStringLiteral("One page")).Pic).isNull());
    // Neither file raises a dialog, since a drop chooses no file or directory.
    EXPECT_TRUE(dialogs->calls.empty());
}

} // namespace
