/*
 * Checks that the catalogue, picture, bookmark and search pop-up menus enable their entries from
 * the current selection when they are opened with the Menu key. The fixture builds a library
 * before the window opens: one folder, one JPEG picture inside it, and a bookmark on that picture.
 * Each test changes the selection and then calls statesByKey, which opens the menu, reads the
 * enabled flag of each given action in order, and hides the menu again. The bookmark test also
 * opens its menu by right-clicking empty space, to show that the keyboard does not keep what the
 * mouse decided.
 */
#include "LibraryBuilder.h"
#include "MainWindowFixture.h"
#include "PictureControl.h"
#include "UserInput.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>

namespace {

// The pop-up menus opened from the keyboard show the states of the moment, as when the mouse opens them.
class PopupMenuTest : public MainWindowFixture {
protected:
    // The folder goes under parent 0 and the picture goes inside it, so the catalogue holds both
    // names that the tests look up with catalogueEntry.
    void SetUp() override {
        const int folderId = library.folder(0, QStringLiteral("Folder"));
        const int pictureId = library.picture(folderId, QStringLiteral("Picture"), QStringLiteral(".jpg"),
                                              encodedPicture({40, 30}, "JPG"));
        library.bookmark(pictureId);
        TForm1 &window = openWindow();
        window.show();
        // Lets the shown window handle its pending events before any test sends it keys.
        QCoreApplication::processEvents();
    }

    // Opens the menu with the Menu key on the widget, reads the states of the entries, closes it.
    std::vector<bool> statesByKey(QWidget *focused, QMenu *menu, std::initializer_list<QAction *> entries) {
        menuKey(focused);
        // This check does not stop the test, so the states are still read when it fails.
        EXPECT_TRUE(menu->isVisible());
        std::vector<bool> states;
        for (QAction *entry : entries)
            states.push_back(entry->isEnabled());
        // Hiding the menu means each call starts with it closed.
        menu->hide();
        return states;
    }

    // This is built from the fixture's folder before SetUp runs, so the library exists when
    // openWindow loads it.
    LibraryBuilder library{folder.libraryPath()};
};

using States = std::vector<bool>;

TEST_F(PopupMenuTest, CatalogueMenuFollowsTheSelectedEntry) {
    TForm1 &window = *form;
    const auto entries = {window.SaveASPMenu, window.NewSpMenu, window.DelPopupMenu};
    window.TreeView1->setCurrentItem(catalogueEntry(QStringLiteral("Picture")));
    // With the picture selected, the first and third entries are on; with the folder selected, the
    // second and third are on.
    EXPECT_EQ(statesByKey(window.TreeView1, window.TreePopupMenu, entries), (States{true, false, true}));
    window.TreeView1->setCurrentItem(catalogueEntry(QStringLiteral("Folder")));
    EXPECT_EQ(statesByKey(window.TreeView1, window.TreePopupMenu, entries), (States{false, true, true}));
}

TEST_F(PopupMenuTest, PictureMenuFollowsTheSelectedEntry) {
    TForm1 &window = *form;
    // The switch is set first, so the picture menu is checked in that mode. Its entries still
    // follow the catalogue selection even though the key goes to Image1.
    window.imageMenuSwitch = true;
    window.TreeView1->setCurrentItem(catalogueEntry(QStringLiteral("Picture")));
    EXPECT_EQ(statesByKey(window.Image1, window.ImagePopupMenu, {window.N20, window.N26}),
              (States{true, true}));
    window.TreeView1->setCurrentItem(catalogueEntry(QStringLiteral("Folder")));
    EXPECT_EQ(statesByKey(window.Image1, window.ImagePopupMenu, {window.N20, window.N26}),
              (States{false, false}));
}

TEST_F(PopupMenuTest, BookmarkMenuActsOnTheSelectedEntryFromTheKeyboard) {
    TForm1 &window = *form;
    // After this call TreeView2 holds the one bookmark made in SetUp as its first item.
    window.BitBtn6Click();
    QTreeWidget *list = window.TreeView2;
    const auto entries = {window.DelPMenu, window.ToTreeTabPMenu, window.AllDelPMenu};

    // A right click below the entries leaves the entries that need one disabled...
    const QPoint empty(5, list->viewport()->height() - 3);
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, empty);
    menuClick(list->viewport(), empty);
    window.BMarkPopupMenj->hide();
    EXPECT_FALSE(window.DelPMenu->isEnabled());

    // ...the keyboard then opens the menu on the entry selected since.
    list->setCurrentItem(list->topLevelItem(0));
    // Once an item is selected, the keyboard enables all three entries.
    EXPECT_EQ(statesByKey(list, window.BMarkPopupMenj, entries), (States{true, true, true}));

    // A right click below the entries still acts on none, whatever is selected.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, empty);
    menuClick(list->viewport(), empty);
    EXPECT_FALSE(window.DelPMenu->isEnabled());
    EXPECT_TRUE(window.AllDelPMenu->isEnabled());
    window.BMarkPopupMenj->hide();

    // Both the selection and the current item are cleared; only the third entry needs neither.
    list->clearSelection();
    list->setCurrentItem(nullptr);
    EXPECT_EQ(statesByKey(list, window.BMarkPopupMenj, entries), (States{false, false, true}));
}

TEST_F(PopupMenuTest, SearchMenuActsOnTheSelectedEntryFromTheKeyboard) {
    TForm1 &window = *form;
    window.Edit1->setText(QStringLiteral("pic"));
    window.Button1Click();
    QTreeWidget *list = window.TreeView3;
    // Stops here when the search does not give exactly one row, so topLevelItem(0) is never null
    // below.
    ASSERT_EQ(list->topLevelItemCount(), 1);
    const auto entries = {window.SearchToTreeTabPMenu, window.SearchToBMpmenu};

    list->clearSelection();
    list->setCurrentItem(nullptr);
    EXPECT_EQ(statesByKey(list, window.SearchPopupMenu, entries), (States{false, false}));
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_EQ(statesByKey(list, window.SearchPopupMenu, entries), (States{true, true}));
}

} // namespace
