/*
 * Tests the main window's left panel: clicking a tab collapses the panel to 20 px or reopens it to
 * 240 px, and page changes affect the picture view, the note, the page menu entries and the
 * picture context menu. The fixture builds a library with one folder that holds one bookmarked
 * picture, then opens and shows the window. Each test drives tabs, tree selections or menu slots,
 * then checks the panel width, the current page, which menu entry is checked, and the flags
 * PageChanged and imageMenuSwitch.
 */
#include "LibraryBuilder.h"
#include "MainWindowFixture.h"
#include "NodeItem.h"
#include "PictureControl.h"
#include <QApplication>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

class LeftPanelTest : public MainWindowFixture {
protected:
    // The library rows are written before openWindow so that the window loads them. processEvents
    // lets the show take effect before any test acts.
    void SetUp() override {
        const int folderId = library.folder(0, QStringLiteral("Folder"));
        pictureId = library.picture(folderId, QStringLiteral("Picture"), QStringLiteral(".jpg"),
                                    encodedPicture({40, 30}, "JPG"), QStringLiteral("picture note"));
        library.bookmark(pictureId);
        TForm1 &window = openWindow();
        window.show();
        QCoreApplication::processEvents();
    }

    // Clicks the middle of the tab with the mouse, so the tab bar's own click handling runs.
    // Calling setCurrentWidget instead would skip that handling, and collapsing depends on it.
    void clickTab(int index) {
        QTabBar *tabs = form->PageControl2->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        QCoreApplication::processEvents();
    }

    // Member initialisers run after the base class is built, so `folder` already exists when its
    // library path is read here.
    LibraryBuilder library{folder.libraryPath()};
    int pictureId = 0;
};

TEST_F(LeftPanelTest, ClickingTheShownTabCollapsesAndReopensThePanel) {
    TForm1 &window = *form;
    EXPECT_EQ(window.leftPanelWidth(), 240);
    clickTab(0);
    EXPECT_EQ(window.leftPanelWidth(), 20);
    clickTab(0);
    EXPECT_EQ(window.leftPanelWidth(), 240);

    // A different tab while collapsed opens the panel and switches the page, without collapsing.
    clickTab(0);
    // Tab 1 is the bookmark page.
    clickTab(1);
    EXPECT_EQ(window.leftPanelWidth(), 240);
    EXPECT_EQ(window.PageControl2->currentWidget(), window.BMarkTab);
    EXPECT_TRUE(window.BMarkMenu->isChecked());
    // Switching pages by a tab click while the panel is collapsed leaves PageChanged unset.
    EXPECT_FALSE(window.PageChanged);
}

// With a picture shown and Button2 enabled, a switch to a page where nothing is selected clears
// the picture and the note, disables Button2 and leaves the picture menu off.
TEST_F(LeftPanelTest, PageChangeWithoutSelectionClearsAndLeavesTheMenuSwitch) {
    TForm1 &window = *form;
    window.ShowNode(pictureId);
    window.Button2->setEnabled(true);
    window.PageControl2->setCurrentWidget(window.BMarkTab);

    EXPECT_FALSE(window.Image1->hasPicture());
    EXPECT_TRUE(window.Memo1->toPlainText().isEmpty());
    EXPECT_FALSE(window.imageMenuSwitch);
    EXPECT_FALSE(window.Button2->isEnabled());
    EXPECT_TRUE(window.PageChanged);
}

TEST_F(LeftPanelTest, PageChangeShowsTheSelectedNodeAndSwitchesThePictureMenuOn) {
    TForm1 &window = *form;
    window.TreeView2->setCurrentItem(window.TreeView2->topLevelItem(0));
    EXPECT_EQ(window.Edit5->text(), QStringLiteral("Picture"));
    // Focus and the picture are cleared so that the checks below see only what the page change
    // does.
    window.clearFocus();
    window.Image1->clearPicture();

    window.PageControl2->setCurrentWidget(window.BMarkTab);
    EXPECT_TRUE(window.Image1->hasPicture());
    EXPECT_TRUE(window.imageMenuSwitch);

    window.PageControl2->setCurrentWidget(window.SearchTab);
    EXPECT_TRUE(window.SearchMenu->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), window.Edit1);
}

TEST_F(LeftPanelTest, ButtonsAndMenusSwitchPagesWithoutAPageChange) {
    TForm1 &window = *form;
    // Each case holds the slot to call through its member pointer, the page it should show and the
    // menu entry it should check.
    const struct {
        void (TForm1::*go)();
        QWidget *page;
        QAction *entry;
    } cases[] = {{&TForm1::BitBtn6Click, window.BMarkTab, window.BMarkMenu},
                 {&TForm1::SearchMenuClick, window.SearchTab, window.SearchMenu},
                 {&TForm1::VFmenuClick, window.TreeTab, window.VFmenu}};
    // The panel is collapsed first, so each slot has to reopen it to 240 px.
    window.setLeftPanelWidth(20);
    for (const auto &c : cases) {
        (window.*c.go)();
        EXPECT_EQ(window.PageControl2->currentWidget(), c.page);
        EXPECT_TRUE(c.entry->isChecked());
        EXPECT_EQ(window.leftPanelWidth(), 240);
        EXPECT_FALSE(window.PageChanged);
        EXPECT_FALSE(window.imageMenuSwitch);
    }
}

// Switching away to bookmarks and back through the tree's menu entry shows the tree's selected
// picture and expands its parent folder.
TEST_F(LeftPanelTest, CatalogueButtonShowsTheSelectedNodeAndExpandsTheTree) {
    TForm1 &window = *form;
    window.TreeView1->setCurrentItem(catalogueEntry(QStringLiteral("Picture")));
    window.TreeView1->collapseAll();
    window.Image1->clearPicture();
    window.BitBtn6Click();
    window.VFmenuClick();
    EXPECT_TRUE(window.Image1->hasPicture());
    EXPECT_TRUE(catalogueEntry(QStringLiteral("Folder"))->isExpanded());
}

TEST_F(LeftPanelTest, PictureMenuFollowsTheSelection) {
    TForm1 &window = *form;
    // Runs the popup handler so the entries' enabled state is refreshed, then requires every
    // visible, non-separator entry to match `expected`. Hidden entries are ignored.
    auto allEnabled = [&](bool expected) {
        window.ImagePopupMenuPopup();
        for (QAction *entry : window.ImagePopupMenu->actions())
            if (entry->isVisible() && !entry->isSeparator() && entry->isEnabled() != expected)
                return false;
        return true;
    };
    // Nothing is selected, then a folder (still disabled), then a picture (enabled). Finally a
    // bookmark in TreeView2 enables the entries even though the catalogue tree's selection is a
    // folder.
    EXPECT_TRUE(allEnabled(false));
    window.TreeView1->setCurrentItem(catalogueEntry(QStringLiteral("Folder")));
    EXPECT_TRUE(allEnabled(false));
    window.TreeView1->setCurrentItem(catalogueEntry(QStringLiteral("Picture")));
    EXPECT_TRUE(allEnabled(true));
    window.TreeView1->setCurrentItem(catalogueEntry(QStringLiteral("Folder")));
    window.TreeView2->setCurrentItem(window.TreeView2->topLevelItem(0));
    EXPECT_TRUE(allEnabled(true));
}

TEST_F(LeftPanelTest, PictureMenuOnlyPopsUpOnceSwitchedOn) {
    TForm1 &window = *form;
    window.ShowNode(pictureId);
    // The signal is emitted directly instead of right-clicking. The menu is hidden at the end so
    // it does not stay open.
    emit window.Image1->customContextMenuRequested(QPoint(2, 2));
    EXPECT_FALSE(window.ImagePopupMenu->isVisible());
    window.imageMenuSwitch = true;
    emit window.Image1->customContextMenuRequested(QPoint(2, 2));
    EXPECT_TRUE(window.ImagePopupMenu->isVisible());
    window.ImagePopupMenu->hide();
}

TEST_F(LeftPanelTest, PictureMenuEntries) {
    QStringList entries;
    // Writes separators as "-" and marks invisible entries with " (hidden)", so one list records
    // order, text and visibility together.
    for (QAction *entry : form->ImagePopupMenu->actions())
        entries << (entry->isSeparator()
                        ? QStringLiteral("-")
                        : entry->text() + (entry->isVisible() ? QString() : QStringLiteral(" (hidden)")));
    EXPECT_EQ(entries,
              (QStringList{QStringLiteral("另存曲谱"), QStringLiteral("修改曲谱"), QStringLiteral("-"),
                           QStringLiteral("复制曲谱"), QStringLiteral("剪切曲谱"), QStringLiteral("粘贴曲谱"),
                           // The view modes, the natural size shown among them.
                           QStringLiteral("-"), QStringLiteral("适合宽度"), QStringLiteral("适合页面"),
                           QStringLiteral("原始大小"), QStringLiteral("打印... (hidden)"),
                           QStringLiteral("设为墙纸 (hidden)"), QStringLiteral("-"),
                           QStringLiteral("放大 (hidden)"), QStringLiteral("缩小 (hidden)"),
                           // The marks: shown or hidden, and the marking mode.
                           QStringLiteral("-"), QStringLiteral("显示标注"), QStringLiteral("标注"),
                           QStringLiteral("加入演出列表")}));
}

} // namespace
