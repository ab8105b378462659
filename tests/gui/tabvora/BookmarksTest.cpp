/*
 * Tests the main window's search page, bookmark list and their links to the catalogue tree,
 * against a small library built in SetUp before the window opens. SetUp makes a folder with a
 * subfolder and a picture, a locked folder with one picture, and two top-level pictures. It
 * answers the locked folder's prompt with Rejected, then clears the dialog record so each test
 * sees only its own dialogs. Tests drive the form through its handlers or real input events, then
 * read the lists, the shown picture, the dialog record and the BMark column of PData.
 */
#include "LibraryBuilder.h"
#include "MainWindowFixture.h"
#include "NodeItem.h"
#include "PictureControl.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// Takes only top-level entries' first-column text, in display order, so a test can compare a whole
// list at once; child entries are left out.
QStringList names(const QTreeWidget *list) {
    QStringList result;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        result << list->topLevelItem(i)->text(0);
    return result;
}

class BookmarksTest : public MainWindowFixture {
protected:
    // The library is filled before openWindow so the window loads it. The Rejected handler must be
    // queued before the window opens, because the opening prompt for the locked folder consumes
    // it.
    void SetUp() override {
        // A single 6x6 JPG is encoded once and reused for every picture.
        const QByteArray jpg = encodedPicture({6, 6}, "JPG");
        const int songs = library.folder(0, QStringLiteral("Songs"));
        library.folder(songs, QStringLiteral("ab"));
        xaby = library.picture(songs, QStringLiteral("xaby"), QStringLiteral(".jpg"), jpg);
        // The true argument makes Safe the locked folder that stays shut after SetUp, so AB-1 is
        // reachable only through search.
        const int safe = library.folder(0, QStringLiteral("Safe"), true);
        library.picture(safe, QStringLiteral("AB-1"), QStringLiteral(".jpg"), jpg);
        // A non-ASCII first letter, used to check that search folds case for ASCII letters only.
        library.picture(0, QStringLiteral("ÄB umlaut"), QStringLiteral(".jpg"), jpg);
        library.picture(0, QStringLiteral("other"), QStringLiteral(".jpg"), jpg);
        // The locked folder stays shut at start.
        dialogs->modals.push_back([](QDialog &) { return int(QDialog::Rejected); });
        openWindow();
        dialogs->calls.clear();
    }

    // Reads the stored flag rather than the list, so tests can tell the database apart from what
    // TreeView2 shows; step's result is not checked, so the row must exist.
    bool flagOf(int id) {
        db::Statement read = library.connection().prepare("SELECT BMark FROM PData WHERE ID = ?1");
        read.bind(1, id);
        read.step();
        return read.boolean(0);
    }

    // Calls the click handler directly, so the search runs without an event loop or focus.
    void search(const QString &text) {
        form->Edit1->setText(text);
        form->Button1Click();
    }

    LibraryBuilder library{folder.libraryPath()};
    // Id of the xaby picture, set in SetUp and compared with shown and flagged node ids.
    int xaby = 0;
};

// "ab" matches AB-1 and xaby regardless of case, but not the folder "ab" or "ÄB umlaut". "äb"
// finds nothing because Ä is not folded, while "ÄB" matches. An empty search keeps the previous
// results and leaves the button enabled.
TEST_F(BookmarksTest, SearchFoldsOnlyAsciiLettersAndSkipsFolders) {
    search(QStringLiteral("ab"));
    EXPECT_EQ(names(form->TreeView3), (QStringList{QStringLiteral("AB-1"), QStringLiteral("xaby")}));
    search(QStringLiteral("äb"));
    EXPECT_TRUE(names(form->TreeView3).isEmpty());
    search(QStringLiteral("ÄB"));
    EXPECT_EQ(names(form->TreeView3), QStringList{QStringLiteral("ÄB umlaut")});
    search(QString());
    EXPECT_EQ(names(form->TreeView3), QStringList{QStringLiteral("ÄB umlaut")});
    EXPECT_TRUE(form->Button1->isEnabled());
}

// Opening the search page makes Button1 the default button, so Return in Edit1 clicks it. Leaving
// the page through VFmenuClick takes the default away again.
TEST_F(BookmarksTest, EnterInTheSearchBoxSearches) {
    form->show();
    form->SearchMenuClick();
    EXPECT_TRUE(form->Button1->isDefault());
    form->Edit1->setText(QStringLiteral("other"));
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_EQ(names(form->TreeView3), QStringList{QStringLiteral("other")});
    form->VFmenuClick();
    EXPECT_FALSE(form->Button1->isDefault());
}

// Enter starts the search from any control of the search page that does not use it itself, once.
TEST_F(BookmarksTest, EnterAnywhereOnTheSearchPageSearchesOnce) {
    form->show();
    form->SearchMenuClick();
    // Each search inserts its rows in one batch, so a count of exactly 1 shows that Return did not
    // start the search twice.
    QSignalSpy filled(form->TreeView3->model(), &QAbstractItemModel::rowsInserted);
    for (QWidget *control : {static_cast<QWidget *>(form->Edit1), static_cast<QWidget *>(form->TreeView3)}) {
        SCOPED_TRACE(control->objectName().toStdString());
        form->Edit1->setText(QStringLiteral("other"));
        filled.clear();
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Return);
        EXPECT_EQ(filled.size(), 1);
        EXPECT_EQ(names(form->TreeView3), QStringList{QStringLiteral("other")});
    }
    // On another page, Enter starts nothing.
    form->VFmenuClick();
    form->Edit1->setText(QStringLiteral("ab"));
    filled.clear();
    // Return on the catalogue list, with text in the box, must not fill the results.
    QTest::keyClick(form->TreeView1, Qt::Key_Return);
    EXPECT_TRUE(filled.isEmpty());
}

// AB-1 sits in the folder that SetUp left shut, yet selecting the result still shows its picture
// and puts its name in Edit5.
TEST_F(BookmarksTest, SearchResultInALockedFolderIsShown) {
    search(QStringLiteral("AB-1"));
    form->TreeView3->setCurrentItem(form->TreeView3->topLevelItem(0));
    EXPECT_TRUE(form->Image1->hasPicture());
    EXPECT_EQ(form->Edit5->text(), QStringLiteral("AB-1"));
}

// xaby is bookmarked once from the catalogue and once from the results, so it is listed twice but
// flagged once. Deleting one entry clears the flag while the other entry stays. After a reload
// there is one entry per flagged picture, however many times it was added.
TEST_F(BookmarksTest, BookmarkingTwiceListsTwiceUntilTheNextReload) {
    QTreeWidgetItem *catalogueEntry =
        form->TreeView1->findItems(QStringLiteral("xaby"), Qt::MatchExactly | Qt::MatchRecursive)[0];
    form->TreeView1->setCurrentItem(catalogueEntry);
    form->AddBookMarkMenuClick();
    search(QStringLiteral("xaby"));
    form->TreeView3->setCurrentItem(form->TreeView3->topLevelItem(0));
    form->SearchToBMpmenuClick();
    EXPECT_EQ(names(form->TreeView2), (QStringList{QStringLiteral("xaby"), QStringLiteral("xaby")}));
    EXPECT_TRUE(flagOf(xaby));
    EXPECT_EQ(form->PageControl2->currentWidget(), form->TreeTab);

    form->TreeView2->setCurrentItem(form->TreeView2->topLevelItem(0));
    // The Yes answer is queued before the Delete key, whose handler asks before it removes
    // anything.
    dialogs->answers.push_back(Dialogs::Answer::Yes);
    form->TreeView2KeyDown(Qt::Key_Delete);
    EXPECT_EQ(dialogs->messages().last(), QStringLiteral("确认删除书签吗?"));
    EXPECT_FALSE(flagOf(xaby));
    EXPECT_EQ(names(form->TreeView2), QStringList{QStringLiteral("xaby")});

    form->AddBookMarkMenuClick();
    form->AddBookMarkMenuClick();
    // LoadTrees rebuilds the list from the boolean flag, so the two adds just above give a single
    // entry.
    form->LoadTrees();
    EXPECT_EQ(names(form->TreeView2), QStringList{QStringLiteral("xaby")});
}

TEST_F(BookmarksTest, AnsweringNoKeepsTheBookmark) {
    library.bookmark(xaby);
    form->LoadTrees();
    form->TreeView2->setCurrentItem(form->TreeView2->topLevelItem(0));
    dialogs->answers.push_back(Dialogs::Answer::No);
    form->DelPMenuClick();
    EXPECT_EQ(form->TreeView2->topLevelItemCount(), 1);
    EXPECT_TRUE(flagOf(xaby));
}

// With no bookmarks there is no question at all. This relies on SetUp having cleared the dialog
// record.
TEST_F(BookmarksTest, RemovingAllAsksOnlyWhenThereAreAny) {
    form->AllDelPMenuClick();
    EXPECT_TRUE(dialogs->calls.empty());
    library.bookmark(xaby);
    form->LoadTrees();
    dialogs->answers.push_back(Dialogs::Answer::Yes);
    form->AllDelPMenuClick();
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("确认删除所有书签吗?")});
    EXPECT_EQ(form->TreeView2->topLevelItemCount(), 0);
    EXPECT_FALSE(flagOf(xaby));
}

TEST_F(BookmarksTest, RightClickEnablesTheEntriesThatApply) {
    library.bookmark(xaby);
    form->LoadTrees();
    form->show();
    form->BitBtn6Click();
    QTreeWidget *list = form->TreeView2;
    // Five pixels in and three above the viewport's bottom edge lies below the only entry. Only
    // the "remove all" entry applies there.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, QPoint(5, list->viewport()->height() - 3));
    EXPECT_FALSE(form->DelPMenu->isEnabled());
    EXPECT_FALSE(form->ToTreeTabPMenu->isEnabled());
    EXPECT_TRUE(form->AllDelPMenu->isEnabled());
    QTest::mousePress(list->viewport(), Qt::RightButton, {},
                      list->visualItemRect(list->topLevelItem(0)).center());
    EXPECT_TRUE(form->DelPMenu->isEnabled());
    EXPECT_TRUE(form->ToTreeTabPMenu->isEnabled());
    EXPECT_EQ(selectedNode(list), list->topLevelItem(0));
    // Hides the popup so it does not stay open after the test.
    form->BMarkPopupMenj->hide();
}

TEST_F(BookmarksTest, GoingToTheCatalogueSelectsTheNode) {
    search(QStringLiteral("AB-1"));
    form->SearchMenuClick();
    // Collapsing first lets the test see the double click expand the path down to the node.
    form->TreeView1->collapseAll();
    form->TreeView3->setCurrentItem(form->TreeView3->topLevelItem(0));
    // The picture is in a locked folder, which asks before it opens.
    dialogs->modals.push_back([](QDialog &) { return int(QDialog::Accepted); });
    form->TreeView3DblClick();
    EXPECT_EQ(dialogs->calls.back().caption, QStringLiteral("访问"));
    // The node is selected, and its parent was expanded so that it can be seen.
    EXPECT_TRUE(selectedNode(form->TreeView1)->parent()->isExpanded());
    EXPECT_EQ(form->PageControl2->currentWidget(), form->TreeTab);
    EXPECT_TRUE(form->VFmenu->isChecked());
    NodeItem *selected = selectedNode(form->TreeView1);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->text(0), QStringLiteral("AB-1"));
    EXPECT_EQ(selected->nodeId(), asNode(form->TreeView3->topLevelItem(0))->nodeId());
}

// A list that gets the focus highlights its first entry: that entry is the one shown, the note
// dialog takes it, and a real click on it shows it again after something else was shown.
TEST_F(BookmarksTest, TheHighlightedEntryIsTheOneShownAndAClickOnItShowsIt) {
    library.bookmark(xaby);
    form->LoadTrees();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Waits until the entry's centre lies inside the viewport. Clicking before layout would hit
    // the wrong spot or nothing.
    const auto clickOn = [](QTreeWidget *list, QTreeWidgetItem *entry) {
        // A page just shown lays itself out from the event loop.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return list->viewport()->rect().contains(list->visualItemRect(entry).center()); }));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(entry).center());
    };
    // The highlighted entry must also be the selection, the shown node, the name in Edit5 and the
    // picture on display.
    const auto highlightedIsShown = [this](QTreeWidget *list) {
        QTreeWidgetItem *highlighted = list->currentItem();
        ASSERT_NE(highlighted, nullptr);
        EXPECT_EQ(selectedNode(list), highlighted);
        EXPECT_EQ(form->shownNodeId, asNode(highlighted)->nodeId());
        EXPECT_EQ(form->Edit5->text(), highlighted->text(0));
        EXPECT_TRUE(form->Image1->hasPicture());
    };
    // A score shown from the tree.
    QTreeWidgetItem *other = catalogueEntry(QStringLiteral("other"));
    // Shows other first, so the later check that the bookmark is shown cannot pass on what was
    // already on display.
    clickOn(form->TreeView1, other);
    const int otherId = asNode(other)->nodeId();
    ASSERT_EQ(form->shownNodeId, otherId);

    // "书签": the focus goes into the list with the page, which highlights the bookmark.
    QTabBar *tabs = form->PageControl2->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {},
                      tabs->tabRect(form->PageControl2->indexOf(form->BMarkTab)).center());
    ASSERT_EQ(form->PageControl2->currentWidget(), form->BMarkTab);
    // What the tab bar queued for after its press runs, as between two clicks of the user.
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), form->TreeView2);
    ASSERT_NO_FATAL_FAILURE(highlightedIsShown(form->TreeView2));
    EXPECT_EQ(form->shownNodeId, xaby);
    // The note dialog is rejected. The caption ending in the bookmark's name shows that the dialog
    // took the highlighted entry.
    dialogs->modals.push_back([](QDialog &) { return int(QDialog::Rejected); });
    form->NoteMenuClick();
    ASSERT_FALSE(dialogs->calls.empty());
    EXPECT_TRUE(dialogs->calls.back().caption.endsWith(QStringLiteral("--[xaby]")))
        << dialogs->calls.back().caption.toStdString();
    // The entry stays current, so the click itself must bring it back, since no change of current
    // item happens.
    form->ShowNode(otherId);
    clickOn(form->TreeView2, form->TreeView2->currentItem());
    EXPECT_EQ(form->shownNodeId, xaby);

    // The search page: the results' list highlights its first entry when the keyboard enters it.
    search(QStringLiteral("ab"));
    QTest::mouseClick(tabs, Qt::LeftButton, {},
                      tabs->tabRect(form->PageControl2->indexOf(form->SearchTab)).center());
    ASSERT_EQ(QApplication::focusWidget(), form->Edit1);
    QCoreApplication::processEvents();
    // Tab from the box: the button, then the list.
    for (int press = 0; press < 3 && QApplication::focusWidget() != form->TreeView3; ++press)
        QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->TreeView3);
    ASSERT_NO_FATAL_FAILURE(highlightedIsShown(form->TreeView3));
    // AB-1 comes first among the "ab" results, as the first test also expects.
    EXPECT_EQ(form->TreeView3->currentItem()->text(0), QStringLiteral("AB-1"));
    form->ShowNode(otherId);
    clickOn(form->TreeView3, form->TreeView3->currentItem());
    EXPECT_EQ(form->Edit5->text(), QStringLiteral("AB-1"));
    EXPECT_NE(form->shownNodeId, otherId);
}

} // namespace
