/*
 * Drives the score marking mode end to end against a real library file. The fixture builds a
 * library whose Songs folder holds one 400 by 300 JPEG score, Romance; each test opens the main
 * window shown with that score selected and marks it by keys, tool-bar clicks, mouse drags, tablet
 * events and typed text. Results are checked two ways: colours grabbed from the picture control on
 * screen, judged by isRed and isPage, and the stored rows read straight from the file and decoded
 * after finishMarkWrites has flushed pending writes. Browser tests run inside a modal hook that
 * fires when F11 opens the browser dialog.
 */
#include "AnnotationOverlay.h"
#include "AnnotationStore.h"
#include "FullScreenBrowser.h"
#include "LibraryBuilder.h"
#include "LibraryFiles.h"
#include "MainWindowFixture.h"
#include "MarkToolBar.h"
#include "PictureControl.h"
#include "RawLibraryReader.h"
#include "TStatusBar.h"
#include "UserInput.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabletEvent>
#include <QToolButton>

using annotations::MarkKind;

namespace {

// The score's natural size; drags and colour checks below use points inside it, on its blue page.
constexpr QSize pictureSize(400, 300);

class MarkingTest : public MainWindowFixture {
protected:
    // Built in the constructor, before any window is opened, so the library file already holds the
    // folder and the score when a test opens its window.
    MarkingTest() {
        songs = library.folder(0, QStringLiteral("Songs"));
        scoreId = library.picture(songs, QStringLiteral("Romance"), QStringLiteral(".jpg"),
                                  encodedPicture(pictureSize, "JPG"));
    }

    // Shown, sized and active because key sends to the window handle and shownAt grabs what is on
    // screen; selecting Romance then makes it the shown score, and the event pass lets that
    // selection take effect. A second call opens a fresh window on the same library.
    TForm1 &openShownWindow() {
        TForm1 &window = openWindow();
        window.resize(900, 700);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        window.TreeView1->setCurrentItem(catalogueEntry(QStringLiteral("Romance")), 0,
                                         QItemSelectionModel::ClearAndSelect);
        QCoreApplication::processEvents();
        return window;
    }

    AnnotationOverlay *overlay() const { return form->MarkOverlay; }
    QPoint toControl(QPointF picture, const AnnotationOverlay *on = nullptr) const {
        // Maps a point of the picture through the overlay's current transform and rounds it to a
        // whole pixel, so a picture point names the same notes at any zoom.
        return (on ? on : overlay())->pictureToControl().map(picture).toPoint();
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Sent to the window rather than a widget, so the window's shortcuts take the chord; the
        // event pass lets their effects land before the next check.
        QTest::keyClick(form->windowHandle(), Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }

    void clickTool(QAction *tool) {
        // The tool bar's own button for the action; the assert names the action when there is
        // none, and returns only from this helper.
        QWidget *button = form->MarkTools->widgetForAction(tool);
        ASSERT_TRUE(button) << tool->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QAction *tool(const char *name) const {
        // Looked up by object name; null when the tool bar has no action of that name.
        return form->MarkTools->findChild<QAction *>(QLatin1String(name));
    }

    // A drag of the left button along the points (picture coordinates), as the mouse sends it.
    void drag(std::initializer_list<QPointF> path, AnnotationOverlay *on = nullptr) {
        // The path must not be empty: its first point is pressed and its last released.
        on = on ? on : overlay();
        auto point = path.begin();
        QTest::mousePress(on, Qt::LeftButton, Qt::NoModifier, toControl(*point, on));
        for (++point; point != path.end(); ++point) {
            const QPoint at = toControl(*point, on);
            // Built by hand so each move carries the left button as held, as a real drag does;
            // sendEvent delivers it at once.
            QMouseEvent move(QEvent::MouseMove, at, on->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(on, &move);
        }
        QTest::mouseRelease(on, Qt::LeftButton, Qt::NoModifier, toControl(*(path.end() - 1), on));
    }

    // The picture control as it is on the screen, the marks included, at a point of the picture.
    QColor shownAt(QPointF picture, const AnnotationOverlay *on = nullptr) const {
        on = on ? on : overlay();
        // A grab of a widget includes its children, so the overlay's marks are in the image along
        // with the picture.
        return on->parentWidget()->grab().toImage().pixelColor(toControl(picture, on));
    }

    // The marks stored for a score, read by the engine itself and decoded.
    annotations::Layer storedLayer(int id = 0) {
        // Flushes the window's pending mark writes first, or a stroke just drawn might not be in
        // the file yet. An id of 0 stands for Romance.
        form->finishMarkWrites();
        const QByteArray query = QByteArray("SELECT Data FROM Annotations WHERE NodeID = ") +
                                 QByteArray::number(id ? id : scoreId);
        const auto rows = rawRowsWithKey(folder.libraryPath(), libraryPassword(), query.constData());
        // No row means the score has no marks: an empty layer, not a failure.
        if (rows.empty())
            return {};
        // A row that does not decode fails the expectation and yields an empty layer.
        std::optional<annotations::Layer> layer = annotations::decodeLayer(rows.at(0).at(0));
        EXPECT_TRUE(layer.has_value());
        return layer.value_or(annotations::Layer{});
    }

    QByteArray storedPicture() {
        // The picture's raw bytes, compared before and after marking; at throws if the row is
        // missing.
        return rawRowsWithKey(folder.libraryPath(), libraryPassword(),
                              QByteArray("SELECT Pic FROM PData WHERE ID = ") + QByteArray::number(scoreId))
            .at(0)
            .at(0);
    }

    // Writes into the library file at the fixture folder's path, the file the windows opened later
    // read.
    LibraryBuilder library{folder.libraryPath()};
    int songs = 0, scoreId = 0;
};

bool isRed(QColor colour) {
    // Bounds rather than one exact colour; the red ink 0xffd81e1e, which is 216, 30, 30, falls
    // well inside them.
    return colour.red() > 150 && colour.green() < 110 && colour.blue() < 110;
}
// The picture itself, a blue page, with no mark over it.
bool isPage(QColor colour) {
    // Never true together with isRed, which needs red above 150 where this needs it below 100.
    return colour.blue() > 170 && colour.red() < 100;
}

TEST_F(MarkingTest, AStrokeIsStoredAndShownOnTheSameNotesAfterARestartUnderAnotherZoom) {
    // Taken before any window opens, to show at the end that marking leaves the picture's bytes as
    // they were.
    const QByteArray pictureBefore = storedPicture();
    TForm1 &window = openShownWindow();
    // Starting at natural size, so the zoom later is known to change it.
    ASSERT_EQ(window.Image1->size(), pictureSize) << "natural size";
    EXPECT_EQ(window.MarkModeItem->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+E"));
    key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(window.MarkModeItem->isChecked());
    ASSERT_TRUE(window.MarkTools->isVisible());
    clickTool(tool("RedInk"));
    clickTool(tool("ThickPen"));
    // A horizontal stroke at y 150 from x 100 to 300; 250 lies between the last two drag points,
    // so the stroke must be drawn between them, not only at them.
    drag({{100, 150}, {200, 150}, {300, 150}});
    EXPECT_TRUE(isRed(shownAt({250, 150})));

    // Stored as a whole mark in picture coordinates; the picture's own bytes untouched.
    annotations::Layer stored = storedLayer();
    ASSERT_EQ(stored.marks.size(), 1u);
    EXPECT_EQ(stored.marks[0].kind, MarkKind::Pen);
    EXPECT_EQ(stored.marks[0].colour, 0xffd81e1eu);
    // Tolerance of one, since toControl rounds to whole pixels before the overlay maps the points
    // back.
    EXPECT_NEAR(stored.marks[0].points.front().x(), 100, 1);
    EXPECT_NEAR(stored.marks[0].points.back().x(), 300, 1);
    EXPECT_EQ(storedPicture(), pictureBefore);

    // Another start, the whole page fitted and then zoomed: the stroke is on the same notes.
    openShownWindow();
    // Ctrl+2 fits the whole page and Ctrl+= then zooms it, so control and picture coordinates no
    // longer match the first window's.
    key(Qt::Key_2, Qt::ControlModifier);
    key(Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_NE(form->Image1->size(), pictureSize);
    EXPECT_TRUE(isRed(shownAt({250, 150})));
    // 120 lies near the stroke's start and 250 near its end, while y 100 is 50 above it on the
    // bare page.
    EXPECT_TRUE(isRed(shownAt({120, 150})));
    EXPECT_TRUE(isPage(shownAt({250, 100})));

    // Undone and redone by their keys, each time stored; the history starts with the picture shown.
    key(Qt::Key_E, Qt::ControlModifier);
    // Nothing has been done in this window yet, so undo has nothing to take and the stored mark
    // stays.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(form->MarkOverlay->layer().marks.size(), 1u);
    drag({{50, 50}, {80, 60}});
    EXPECT_EQ(storedLayer().marks.size(), 2u);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(storedLayer().marks.size(), 1u);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(storedLayer().marks.size(), 2u);
    key(Qt::Key_Z, Qt::ControlModifier);
    // Ctrl+Shift+Z redoes as Ctrl+Y does: two marks, one, then two again.
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(storedLayer().marks.size(), 2u);
    EXPECT_EQ(storedPicture(), pictureBefore);
}

TEST_F(MarkingTest, TabletEraserTextAndStamps) {
    TForm1 &window = openShownWindow();
    // The popup menu's item enters the mode as Ctrl+E does.
    window.MarkModePMenu->trigger();
    ASSERT_TRUE(window.MarkTools->isVisible());

    // A pen on a tablet: its pressure kept, the stroke drawn once though the press was accepted.
    QPointingDevice pen(QStringLiteral("stylus"), 7, QInputDevice::DeviceType::Stylus,
                        QPointingDevice::PointerType::Pen,
                        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    // Press and moves hold the left button; the release carries pressure 0 and no held button.
    const struct {
        QEvent::Type type;
        QPointF at;
        qreal pressure;
    } tablet[] = {{QEvent::TabletPress, {60, 60}, 0.3},
                  {QEvent::TabletMove, {120, 80}, 0.6},
                  {QEvent::TabletMove, {180, 100}, 0.9},
                  {QEvent::TabletRelease, {180, 100}, 0}};
    for (const auto &step : tablet) {
        const QPointF at = toControl(step.at);
        QTabletEvent event(step.type, &pen, at, overlay()->mapToGlobal(at), step.pressure, 0, 0, 0, 0, 0,
                           Qt::NoModifier, Qt::LeftButton,
                           step.type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
        QApplication::sendEvent(overlay(), &event);
        // Accepting each tablet event keeps Qt from synthesising a mouse event from it, which
        // would draw the stroke a second time.
        EXPECT_TRUE(event.isAccepted());
    }
    annotations::Layer layer = storedLayer();
    ASSERT_EQ(layer.marks.size(), 1u);
    // Three points from the press and the two moves; the release at the last move's spot adds
    // none.
    EXPECT_EQ(layer.marks[0].points.size(), 3u);
    ASSERT_EQ(layer.marks[0].pressures.size(), 3u);
    EXPECT_NEAR(layer.marks[0].pressures[2], 0.9, 0.01);

    // The highlighter goes under; the eraser takes the whole stroke it crosses, and only that.
    clickTool(window.MarkTools->HighlighterTool);
    // Horizontal at y 250, well below the pen stroke.
    drag({{50, 250}, {350, 250}});
    clickTool(window.MarkTools->EraserTool);
    // A vertical drag at x 120 from y 40 to 95 crosses the pen stroke, which passes through (120,
    // 80), but stays far from the highlighter at y 250: the pen stroke goes whole and the
    // highlighter alone is left.
    drag({{120, 40}, {120, 70}, {120, 95}});
    layer = storedLayer();
    ASSERT_EQ(layer.marks.size(), 1u);
    EXPECT_EQ(layer.marks[0].kind, MarkKind::Highlighter);

    // Text: typed keys and a word from the input method; Enter stores, Escape drops.
    clickTool(window.MarkTools->TextTool);
    QTest::mouseClick(overlay(), Qt::LeftButton, Qt::NoModifier, toControl({200, 40}));
    QLineEdit *editor = form->MarkOverlay->textEditor();
    ASSERT_TRUE(editor);
    // The editor must take input methods, or the committed word below would not reach it.
    EXPECT_TRUE(editor->testAttribute(Qt::WA_InputMethodEnabled));
    QTest::keyClicks(editor, QStringLiteral("x2 "));
    QInputMethodEvent composed(QString(), {});
    composed.setCommitString(QStringLiteral("渐强"));
    // A commit with no preedit, as an input method sends when a word is chosen; it follows the
    // typed "x2 ".
    QApplication::sendEvent(editor, &composed);
    QTest::keyClick(editor, Qt::Key_Return);
    // A second click opens a new editor, for a text that is then dropped.
    QTest::mouseClick(overlay(), Qt::LeftButton, Qt::NoModifier, toControl({200, 200}));
    ASSERT_TRUE(form->MarkOverlay->textEditor());
    QTest::keyClicks(form->MarkOverlay->textEditor(), QStringLiteral("dropped"));
    QTest::keyClick(form->MarkOverlay->textEditor(), Qt::Key_Escape);
    EXPECT_FALSE(form->MarkOverlay->textEditor());

    // A fingering stamp where it is clicked.
    clickTool(tool("StampToolp"));
    QTest::mouseClick(overlay(), Qt::LeftButton, Qt::NoModifier, toControl({300, 120}));
    layer = storedLayer();
    // Highlighter, text and stamp in the order made; the dropped text is not among them.
    ASSERT_EQ(layer.marks.size(), 3u);
    EXPECT_EQ(layer.marks[1].kind, MarkKind::Text);
    EXPECT_EQ(layer.marks[1].text, QStringLiteral("x2 渐强"));
    EXPECT_EQ(layer.marks[2].kind, MarkKind::Stamp);
    EXPECT_EQ(layer.marks[2].text, QStringLiteral("p"));
    // The stamp is placed at the clicked point, so its bounds hold it.
    EXPECT_TRUE(annotations::markBounds(layer.marks[2]).contains(QPointF(300, 120)));

    // "完成" ends the mode: clicks reach the picture again.
    clickTool(window.MarkTools->DoneMarking);
    EXPECT_FALSE(window.MarkModeItem->isChecked());
    EXPECT_FALSE(window.MarkTools->isVisible());
    // The overlay lets mouse events through again, so they reach the picture.
    EXPECT_TRUE(overlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(MarkingTest, ShowMarksSwitchIsKeptAndADamagedRecordLeavesThePicture) {
    annotations::Layer layer;
    annotations::Mark line;
    line.colour = 0xffd81e1e;
    line.width = 8;
    line.points = {{100, 150}, {300, 150}};
    layer.marks.push_back(line);
    // Written straight into the library before any window opens: a red line at y 150 from x 100 to
    // 300.
    annotations::createTables(library.connection());
    annotations::writeLayer(library.connection(), scoreId, layer);

    TForm1 &window = openShownWindow();
    EXPECT_TRUE(window.ShowMarksItem->isChecked());
    // Marks are shown by default, so the point 200 on the line is red.
    EXPECT_TRUE(isRed(shownAt({200, 150})));
    window.ShowMarksPMenu->trigger();
    EXPECT_FALSE(window.ShowMarksItem->isChecked());
    EXPECT_TRUE(isPage(shownAt({200, 150})));
    // The switch is written to config.ini, and the next window reads it back as off.
    EXPECT_TRUE(folder.readFile(QStringLiteral("config.ini")).contains("marks=0"));
    openShownWindow();
    EXPECT_FALSE(form->ShowMarksItem->isChecked());
    EXPECT_TRUE(isPage(shownAt({200, 150})));
    // The mode shows them again, as marks are written where they are seen.
    key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(form->ShowMarksItem->isChecked());
    EXPECT_TRUE(isRed(shownAt({200, 150})));

    // Bytes that do not decode: the picture is shown without marks, and the score named.
    form.reset();
    library.connection()
        .prepare("UPDATE Annotations SET Data = ? WHERE NodeID = ?")
        .bindBlob(1, QByteArray("\x01garbage", 8))
        .bind(2, scoreId)
        .run();
    openShownWindow();
    EXPECT_TRUE(form->Image1->hasPicture());
    EXPECT_TRUE(isPage(shownAt({200, 150})));
    // The damage is reported only in the status bar; no dialog is raised.
    EXPECT_EQ(form->StatusBar1->panelText(0), QStringLiteral("曲谱「Romance」的标注已损坏，未能显示。"));
    EXPECT_TRUE(dialogs->calls.empty());
}

TEST_F(MarkingTest, TheBrowserShowsTheMarksOfEachScoreTurnedToAndWritesThemWithE) {
    annotations::Layer etudeMarks;
    annotations::Mark line;
    line.colour = 0xffd81e1e;
    line.width = 8;
    line.points = {{50, 100}, {350, 100}};
    etudeMarks.marks.push_back(line);
    // A second score in the same folder, Waltz, with a red line of its own at y 100.
    const int etude = library.picture(songs, QStringLiteral("Waltz"), QStringLiteral(".jpg"),
                                      encodedPicture(pictureSize, "JPG"));
    annotations::writeLayer(library.connection(), etude, etudeMarks);
    TForm1 &window = openShownWindow();
    bool ran = false;
    // Runs when F11 below shows the browser modally; every check inside happens while the browser
    // is open, and the returned value stands for the dialog's result.
    dialogs->modals.push_back([&](QDialog &dialog) {
        auto &browser = static_cast<TForm3 &>(dialog);
        // A normal window of known size, so the width check below is not hidden by a maximised
        // state.
        browser.setWindowState(Qt::WindowNoState);
        browser.resize(600, 500);
        browser.show();
        QCoreApplication::processEvents();
        ran = true;
        EXPECT_FALSE(browser.MarkTools->isVisible());
        const int widthBefore = browser.width();
        // A plain e in the browser enters the mode.
        pressKey(browser.ScrollBox1, Qt::Key_E, QStringLiteral("e"));
        EXPECT_TRUE(browser.MarkTools->isVisible());
        EXPECT_TRUE(browser.MarkModeItem->isChecked());
        drag({{100, 200}, {300, 200}}, browser.MarkOverlay);
        // Only checked to differ from the page, since no ink is chosen in this window.
        EXPECT_FALSE(isPage(shownAt({200, 200}, browser.MarkOverlay)));
        // Typing "e" into a text goes into the text, not to the mode.
        QTest::mouseClick(browser.MarkTools->widgetForAction(browser.MarkTools->TextTool), Qt::LeftButton);
        QTest::mouseClick(browser.MarkOverlay, Qt::LeftButton, Qt::NoModifier,
                          toControl({60, 40}, browser.MarkOverlay));
        EXPECT_TRUE(browser.MarkOverlay->textEditor());
        if (QLineEdit *editor = browser.MarkOverlay->textEditor()) {
            // With the editor focused, e is typed into the text; the tool bar still shown below
            // proves the mode was not toggled.
            pressKey(editor, Qt::Key_E, QStringLiteral("e"));
            pressKey(editor, Qt::Key_Return);
        }
        EXPECT_TRUE(browser.MarkTools->isVisible());
        // The next score comes with its own marks.
        EXPECT_EQ(browser.width(), widthBefore) << "the tool bar does not widen the window";
        // The rest of the page first, then the turn.
        for (int press = 0; press < 3 && browser.shownName() != QStringLiteral("Waltz"); ++press) {
            pressKey(browser.ScrollBox1, Qt::Key_PageDown);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(browser.shownName(), QStringLiteral("Waltz"));
        EXPECT_EQ(browser.MarkOverlay->layer().marks.size(), 1u);
        // The turn loads Waltz's own marks, equal to those written for it.
        EXPECT_EQ(browser.MarkOverlay->layer(), etudeMarks);
        EXPECT_TRUE(isRed(shownAt({200, 100}, browser.MarkOverlay)));
        return int(QDialog::Rejected);
    });
    QTest::keyClick(window.windowHandle(), Qt::Key_F11);
    EXPECT_TRUE(ran);
    const annotations::Layer romance = storedLayer();
    // Romance now has the browser stroke and the text e, stored in the order made.
    ASSERT_EQ(romance.marks.size(), 2u);
    EXPECT_EQ(romance.marks[1].text, QStringLiteral("e"));
    // Back in the main window on the score turned to, with its marks; those written in the
    // browser are there when the first score is chosen again.
    EXPECT_EQ(window.shownNodeId, etude);
    EXPECT_EQ(window.MarkOverlay->layer(), etudeMarks);
    window.TreeView1->setCurrentItem(catalogueEntry(QStringLiteral("Romance")));
    QCoreApplication::processEvents();
    // Choosing Romance again loads what the browser wrote for it.
    EXPECT_EQ(window.MarkOverlay->layer(), romance);
}

TEST_F(MarkingTest, TheBrowsersFittedPageMakesRoomForTheToolBar) {
    openShownWindow();
    bool ran = false;
    dialogs->modals.push_back([&](QDialog &dialog) {
        auto &browser = static_cast<TForm3 &>(dialog);
        browser.setWindowState(Qt::WindowNoState);
        browser.resize(600, 500);
        browser.show();
        // The whole page is fitted before the tool bar appears.
        browser.setViewMode(ViewMode::FitPage);
        QCoreApplication::processEvents();
        ran = true;
        pressKey(browser.ScrollBox1, Qt::Key_E, QStringLiteral("e"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(browser.MarkTools->isVisible());
        // The whole page still in sight below the tool bar.
        EXPECT_EQ(browser.ScrollBox1->verticalScrollBar()->maximum(), 0);
        EXPECT_LE(browser.Image1->height(), browser.ScrollBox1->viewport()->height());
        return int(QDialog::Rejected);
    });
    QTest::keyClick(form->windowHandle(), Qt::Key_F11);
    EXPECT_TRUE(ran);
}

} // namespace
