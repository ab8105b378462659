/*
 * Tests TForm1::ShowNode against pictures stored in a library that each test builds: decoding of
 * each stored extension, folder rows, unknown extensions, missing ids and bytes that fail to
 * decode, then the zoom buttons and mouse-wheel scrolling of the picture area. Each test adds rows
 * through the fixture's LibraryBuilder, opens the main window and calls ShowNode with the returned
 * id. It then checks Image1, Memo1 and the dialog calls the fixture recorded. Zoom and wheel cases
 * are traced with the sizes they set up, so the expected numbers can be worked out by hand.
 */
#include "HandlerGuard.h"
#include "LibraryBuilder.h"
#include "MainWindowFixture.h"
#include "PictureControl.h"
#include "UserInput.h"

#include <QCoreApplication>

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

class ShowNodeTest : public MainWindowFixture {
protected:
    // A shown window with a picture far taller than its picture area.
    TForm1 &showTallPicture() {
        // A 50 × 3000 BMP at the library's root, tall enough for the picture area to scroll.
        const int id = library.picture(0, QStringLiteral("tall"), QStringLiteral(".bmp"),
                                       encodedPicture({50, 3000}, "BMP"));
        TForm1 &window = openWindow();
        // The window is shown, so the scroll area has a real viewport height; processEvents lets
        // the layout settle before the wheel tests measure it.
        window.show();
        window.ShowNode(id);
        QCoreApplication::processEvents();
        return window;
    }

    // MainWindowFixture, the base class, is constructed first, so folder already exists when this
    // initialiser runs.
    LibraryBuilder library{folder.libraryPath()};
};

// A stored extension, the bytes stored with it and the size the decoded picture must have.
struct StoredFormat {
    const char *extension;
    QByteArray bytes;
    QSize size;
};

// Google Test prints a parameter with this, so a failing case shows its extension instead of the
// raw bytes.
void PrintTo(const StoredFormat &format, std::ostream *out) {
    *out << format.extension;
}

class DecodedFormatTest : public ShowNodeTest, public ::testing::WithParamInterface<StoredFormat> {};

TEST_P(DecodedFormatTest, PictureIsShownAtItsOwnSizeWithItsNote) {
    const int id = library.picture(0, QStringLiteral("score"), QString::fromUtf8(GetParam().extension),
                                   GetParam().bytes, QStringLiteral("the note"));
    TForm1 &window = openWindow();
    window.ShowNode(id);
    EXPECT_TRUE(dialogs->calls.empty());
    EXPECT_EQ(window.Image1->picture().size(), GetParam().size);
    // The widget is as large as the picture itself, so it is neither stretched nor zoomed.
    EXPECT_EQ(window.Image1->size(), GetParam().size);
    EXPECT_FALSE(window.Image1->stretch());
    EXPECT_EQ(window.Memo1->toPlainText(), QStringLiteral("the note"));
}

// ".JPG" and ".Gif" show that the case of the extension does not matter.
INSTANTIATE_TEST_SUITE_P(Formats, DecodedFormatTest,
                         ::testing::Values(StoredFormat{".jpg", encodedPicture({120, 90}, "JPG"), {120, 90}},
                                           StoredFormat{".JPG", encodedPicture({64, 48}, "JPG"), {64, 48}},
                                           StoredFormat{".bmp", encodedPicture({33, 17}, "BMP"), {33, 17}},
                                           StoredFormat{".Gif", tinyGif(), {1, 1}}),
                         [](const auto &info) {
                             // Drops the leading dot, because test names may hold only letters,
                             // digits and underscores, and appends the index, so ".JPG" at index 1
                             // becomes "JPG1".
                             return std::string(info.param.extension + 1) + std::to_string(info.index);
                         });

// A photograph of 6000 x 6000, more than Qt's reader takes by default, is shown like any other.
TEST_F(ShowNodeTest, ALargePhotographIsShown) {
    const int id = library.picture(0, QStringLiteral("photo"), QStringLiteral(".jpg"),
                                   encodedPicture({6000, 6000}, "JPG"));
    TForm1 &window = openWindow();
    window.ShowNode(id);
    EXPECT_TRUE(dialogs->calls.empty()) << dialogs->messages().join(u'\n').toStdString();
    EXPECT_EQ(window.Image1->picture().size(), QSize(6000, 6000));
}

TEST_F(ShowNodeTest, FolderClearsThePictureAndShowsItsNote) {
    const int picture =
        library.picture(0, QStringLiteral("p"), QStringLiteral(".jpg"), encodedPicture({10, 10}, "JPG"));
    const int folderId = library.folder(0, QStringLiteral("My folder"));
    TForm1 &window = openWindow();
    window.ShowNode(picture);
    window.ShowNode(folderId);
    // A folder row removes the picture and puts the folder's name in the note.
    EXPECT_FALSE(window.Image1->hasPicture());
    EXPECT_EQ(window.Memo1->toPlainText(), QStringLiteral("My folder"));
}

TEST_F(ShowNodeTest, UnknownExtensionKeepsThePreviousPicture) {
    const int shown =
        library.picture(0, QStringLiteral("p"), QStringLiteral(".jpg"), encodedPicture({10, 12}, "JPG"));
    // The .tif row holds PNG bytes that could be decoded, so it is the extension alone that leaves
    // the 10 × 12 picture in place, with no dialog.
    const int tiff = library.picture(0, QStringLiteral("tiff"), QStringLiteral(".tif"),
                                     encodedPicture({5, 5}, "PNG"), QStringLiteral("tiff note"));
    const int jpeg =
        library.picture(0, QStringLiteral("jpeg"), QStringLiteral(".jpeg"), encodedPicture({5, 5}, "JPG"));
    TForm1 &window = openWindow();
    window.ShowNode(shown);
    for (int id : {tiff, jpeg}) {
        window.ShowNode(id);
        EXPECT_EQ(window.Image1->picture().size(), QSize(10, 12));
    }
    EXPECT_TRUE(dialogs->calls.empty());
}

TEST_F(ShowNodeTest, MissingRowWarnsAndChangesNothing) {
    const int shown = library.picture(0, QStringLiteral("p"), QStringLiteral(".jpg"),
                                      encodedPicture({10, 12}, "JPG"), QStringLiteral("kept note"));
    TForm1 &window = openWindow();
    window.ShowNode(shown);
    // Id 9999 is not in the library; a warning is shown, and the picture and note stay as they
    // were.
    window.ShowNode(9999);
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("没有曲谱可显示!")});
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Warning);
    EXPECT_EQ(window.Image1->picture().size(), QSize(10, 12));
    EXPECT_EQ(window.Memo1->toPlainText(), QStringLiteral("kept note"));
}

TEST_F(ShowNodeTest, UndecodablePictureIsReportedAndThePreviousOneKept) {
    const int shown =
        library.picture(0, QStringLiteral("p"), QStringLiteral(".jpg"), encodedPicture({10, 12}, "JPG"));
    const int broken = library.picture(0, QStringLiteral("broken"), QStringLiteral(".jpg"),
                                       "not a jpeg at all", QStringLiteral("broken note"));
    TForm1 &window = openWindow();
    window.ShowNode(shown);
    runGuarded([&] { window.ShowNode(broken); });
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Error);
    EXPECT_FALSE(dialogs->calls[0].text.isEmpty());
    EXPECT_EQ(window.Image1->picture().size(), QSize(10, 12));
    // The picture is kept, but the note already shows the broken row's text.
    EXPECT_EQ(window.Memo1->toPlainText(), QStringLiteral("broken note"));
}

TEST_F(ShowNodeTest, ZoomStepsAndNaturalSize) {
    const int big =
        library.picture(0, QStringLiteral("big"), QStringLiteral(".bmp"), encodedPicture({100, 80}, "BMP"));
    const int other =
        library.picture(0, QStringLiteral("other"), QStringLiteral(".bmp"), encodedPicture({50, 40}, "BMP"));
    TForm1 &window = openWindow();
    window.ShowNode(big);

    window.BitBtn1->click();
    // BitBtn1 enlarges by 5/4: 100 × 80 becomes 125 × 100, and automatic sizing is switched off.
    EXPECT_EQ(window.Image1->size(), QSize(125, 100));
    EXPECT_FALSE(window.Image1->autoSize());
    EXPECT_TRUE(window.Image1->stretch());
    window.BitBtn2->click();
    EXPECT_EQ(window.Image1->size(), QSize(100, 80));

    // Another picture comes at its own size, but automatic sizing stays off until "等大".
    window.BitBtn1->click();
    // Zoomed before the switch, yet the new picture shows at its own 50 × 40; only BitBtn3 turns
    // automatic sizing back on.
    window.ShowNode(other);
    EXPECT_EQ(window.Image1->size(), QSize(50, 40));
    EXPECT_FALSE(window.Image1->stretch());
    EXPECT_FALSE(window.Image1->autoSize());
    window.BitBtn1->click();
    window.BitBtn3->click();
    EXPECT_TRUE(window.Image1->autoSize());
    EXPECT_FALSE(window.Image1->stretch());
    EXPECT_EQ(window.Image1->size(), QSize(50, 40));
}

TEST_F(ShowNodeTest, ZoomStopsAtItsBoundsAndCanAlwaysGoBack) {
    const int id =
        library.picture(0, QStringLiteral("p"), QStringLiteral(".bmp"), encodedPicture({1000, 10}, "BMP"));
    TForm1 &window = openWindow();
    window.ShowNode(id);
    // Each call enlarges by 5/4: 1000 × 1.25^6 ≈ 3815 and 1000 × 1.25^7 ≈ 4768, so the width stops
    // between 4000 and 5000 and BitBtn1 is disabled at that bound.
    for (int step = 0; step < 20; ++step)
        window.ZoomOutMenuClick();
    const int widest = window.Image1->width();
    EXPECT_GT(widest, 4000);
    EXPECT_LE(widest, 5000);
    EXPECT_FALSE(window.BitBtn1->isEnabled());
    window.ZoomInMenuClick();
    EXPECT_LT(window.Image1->width(), widest);
    EXPECT_TRUE(window.BitBtn1->isEnabled());

    for (int step = 0; step < 40; ++step)
        window.ZoomInMenuClick();
    const int narrowest = window.Image1->width();
    EXPECT_LT(narrowest, 40);
    EXPECT_GE(narrowest, 40 * 4 / 5 - 1);
    EXPECT_FALSE(window.BitBtn2->isEnabled());
    window.ZoomOutMenuClick();
    EXPECT_GT(window.Image1->width(), narrowest);
}

TEST_F(ShowNodeTest, WheelScrollsThePictureAreaOneLine) {
    TForm1 &window = showTallPicture();
    QScrollBar *bar = window.ScrollBox1->verticalScrollBar();
    // One line is a tenth of 90% of the visible height; a viewport of 400 pixels gives 36.
    const int line = window.ScrollBox1->viewport()->height() * 9 / 10 / 10;
    ASSERT_GT(line, 0);
    window.FormMouseWheel(-120);
    EXPECT_EQ(bar->value(), line);
    // A delta of -1 still scrolls a full line, and +360 moves back only one line, so each call
    // moves one line whatever its size.
    window.FormMouseWheel(-1);
    EXPECT_EQ(bar->value(), 2 * line);
    window.FormMouseWheel(360);
    EXPECT_EQ(bar->value(), line);
}

TEST_F(ShowNodeTest, OneWheelNotchAnywhereScrollsThePictureAreaOneLine) {
    TForm1 &window = showTallPicture();
    QScrollBar *bar = window.ScrollBox1->verticalScrollBar();
    const int line = window.ScrollBox1->viewport()->height() * 9 / 10 / 10;
    ASSERT_GT(line, 0);
    QWidget *viewport = window.ScrollBox1->viewport();
    // The picture is narrower than the area, so its left edge shows the viewport itself.
    const struct {
        const char *place;
        QPoint at;
        QWidget *under;
    } places[] = {
        {"picture", window.Image1->mapTo(&window, QPoint(25, 20)), window.Image1},
        {"beside the picture", viewport->mapTo(&window, QPoint(3, 3)), viewport},
        {"scroll bar", centreOf(&window, bar), bar},
        {"catalogue", centreOf(&window, window.TreeView1->viewport()), window.TreeView1->viewport()}};
    // Every place is tried both with the event sent directly and with it coming from the window
    // system.
    for (const Delivery delivery : {Delivery::Sent, Delivery::FromSystem})
        for (const auto &place : places) {
            SCOPED_TRACE(testing::Message()
                         << place.place << (delivery == Delivery::Sent ? ", sent" : ", from the system"));
            bar->setValue(0);
            // turnWheel's result must be the widget expected under the point, so each case really
            // lands where its name says; even over the catalogue the picture area scrolls.
            EXPECT_EQ(turnWheel(&window, place.at, -120, delivery), place.under);
            EXPECT_EQ(bar->value(), line);
            turnWheel(&window, place.at, -120, delivery);
            EXPECT_EQ(bar->value(), 2 * line);
            turnWheel(&window, place.at, 120, delivery);
            EXPECT_EQ(bar->value(), line);
        }
}

} // namespace
