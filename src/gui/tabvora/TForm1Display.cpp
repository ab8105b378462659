// Showing a node, zoom, the mouse wheel, the picture menu and the left panel's pages.
#include "TForm1.h"

#include "Dialogs.h"
#include "HandlerGuard.h"
#include "NodeItem.h"
#include "PictureControl.h"
#include "PictureDecoding.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// The width the left panel opens to when it is reopened from its collapsed state.
constexpr int openLeftPanel = 240;
// A left panel at or below this width counts as collapsed, so the page code reopens it and a click
// on the tabs toggles it open.
constexpr int collapsedLeftPanel = 20;
} // namespace

// Builds the picture's context menu. The original size, print, wallpaper and zoom entries start
// hidden, and only five entries get a handler.
void TForm1::createImagePopupMenu() {
    // Adds one entry with the given caption and object name and the given visibility, returning it
    // so it can be stored in its member.
    auto item = [this](QMenu *menu, const char *name, const QString &caption, bool shown) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setVisible(shown);
        return action;
    };
    N20 = item(ImagePopupMenu, "N20", QStringLiteral("另存曲谱"), true);
    N26 = item(ImagePopupMenu, "N26", QStringLiteral("修改曲谱"), true);
    ImagePopupMenu->addSeparator();
    // The clipboard entries have no action.
    N30 = item(ImagePopupMenu, "N30", QStringLiteral("复制曲谱"), true);
    N31 = item(ImagePopupMenu, "N31", QStringLiteral("剪切曲谱"), true);
    N32 = item(ImagePopupMenu, "N32", QStringLiteral("粘贴曲谱"), true);
    N36 = item(ImagePopupMenu, "N36", QStringLiteral("原始大小"), false);
    N28 = item(ImagePopupMenu, "N28", QStringLiteral("打印..."), false);
    // The wallpaper submenu is hidden through its menu action, so its three entries show only if
    // that action is made visible.
    N21 = ImagePopupMenu->addMenu(QStringLiteral("设为墙纸"));
    N21->setObjectName(QStringLiteral("N21"));
    N21->menuAction()->setVisible(false);
    N23 = item(N21, "N23", QStringLiteral("居中"), true);
    N24 = item(N21, "N24", QStringLiteral("平铺"), true);
    N25 = item(N21, "N25", QStringLiteral("拉伸"), true);
    ImagePopupMenu->addSeparator();
    N34 = item(ImagePopupMenu, "N34", QStringLiteral("放大"), false);
    N35 = item(ImagePopupMenu, "N35", QStringLiteral("缩小"), false);

    // Of the entries, only N20, N26, N36, N34 and N35 run anything. N34 (放大) runs
    // ZoomOutMenuClick, which enlarges, and N35 (缩小) runs ZoomInMenuClick, which shrinks.
    connect(N20, &QAction::triggered, this, guardedSlot(this, &TForm1::SaveAsMenuClick));
    connect(N26, &QAction::triggered, this, guardedSlot(this, &TForm1::Image1DblClick));
    connect(N36, &QAction::triggered, this, guardedSlot(this, &TForm1::OldSizeMenuClick));
    connect(N34, &QAction::triggered, this, guardedSlot(this, &TForm1::ZoomOutMenuClick));
    connect(N35, &QAction::triggered, this, guardedSlot(this, &TForm1::ZoomInMenuClick));
}

void TForm1::connectViewerHandlers() {
    connect(Image1, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        // The menu sets its entries' states as it opens.
        if (!imageMenuSwitch)
            return;
        // The request's position is in Image1's coordinates, while popup takes a global screen
        // position.
        ImagePopupMenu->popup(Image1->mapToGlobal(position));
    });
    connect(PageControl2, &QTabWidget::currentChanged, this, guardedSlot(this, &TForm1::PageControl1Change));
    PageControl2->tabBar()->installEventFilter(this);
    PageControl2->installEventFilter(this);
    connect(TreeView2, &QTreeWidget::currentItemChanged, this, guardedSlot(this, &TForm1::TreeView2Change));
    connect(TreeView3, &QTreeWidget::currentItemChanged, this, guardedSlot(this, &TForm1::TreeView3Change));
    // A click on the entry that is current already changes nothing, yet the user asks to see it.
    connect(TreeView2, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *entry) {
        // Runs only when the clicked entry's node is not the one on screen, for example when a
        // bookmark shows a node and its search entry is clicked again. A click on the node already
        // shown reloads nothing.
        if (nodeIdOf(entry) != shownNodeId)
            runGuarded([&] { TreeView2Change(entry); });
    });
    connect(TreeView3, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *entry) {
        if (nodeIdOf(entry) != shownNodeId)
            runGuarded([&] { TreeView3Change(entry); });
    });
}

// Shows the stored row's note for any node. A folder clears the picture and marks, and a score is
// decoded and shown with its marks.
void TForm1::ShowNode(int id) {
    // No row for the id gives a warning and leaves everything, including shownNodeId, as it was.
    const std::optional<ShownRow> row = ADOConnection1.readShownRow(id);
    if (!row) {
        showWarning(QStringLiteral("没有曲谱可显示!"));
        return;
    }
    Memo1->setPlainText(row->Note);
    // Set before the folder check, so a folder counts as the shown node as well. The click
    // handlers and the note editor compare against it.
    shownNodeId = id;
    if (row->Folder != 0) {
        Image1->clearPicture();
        shownPictureBytes.clear();
        clearMarks();
        return;
    }
    // A null format means the extension has no decoder. The note and shownNodeId are then the new
    // node's, while the picture and marks on screen are left as they were.
    const char *format = pictureFormatFor(row->Ext);
    if (!format)
        return;
    // The undecoded bytes go along with the image so that saving writes the stored file unchanged.
    showPicture(decodeStoredPicture(row->Pic, format), row->Pic);
    showMarksOf(id);
}

// Shows a picture at its own size, drops the previous picture's zoom limits and enables both zoom
// buttons before fitting it.
void TForm1::showPicture(QImage picture, QByteArray storedBytes) {
    Image1->setStretch(false);
    Image1->resize(picture.size());
    Image1->setPicture(std::move(picture));
    Image1->raise();
    Image1->setVisible(true);
    shownPictureBytes = std::move(storedBytes);
    zoomLimits.reset();
    BitBtn1->setEnabled(true);
    BitBtn2->setEnabled(true);
    fitShownPicture();
}

void TForm1::clearShownNode() {
    shownNodeId = 0;
    Image1->clearPicture();
    shownPictureBytes.clear();
    clearMarks();
    Memo1->clear();
}

// An enlarging step; BitBtn1 follows whether another enlarging step is possible and BitBtn2
// whether a shrinking one is.
void TForm1::ZoomOutMenuClick() {
    // A step leaves the view mode.
    if (zoomPicture(*Image1, zoomLimits, ZoomStep::Enlarge))
        setViewMode(ViewMode::Free);
    BitBtn1->setEnabled(zoomLimits.canEnlarge());
    BitBtn2->setEnabled(zoomLimits.canShrink());
}

void TForm1::ZoomInMenuClick() {
    if (zoomPicture(*Image1, zoomLimits, ZoomStep::Shrink))
        setViewMode(ViewMode::Free);
    BitBtn1->setEnabled(zoomLimits.canEnlarge());
    BitBtn2->setEnabled(zoomLimits.canShrink());
}

// Both buttons are enabled because natural size sets no limit yet in either direction.
void TForm1::OldSizeMenuClick() {
    showNaturalSize(*Image1, zoomLimits);
    BitBtn1->setEnabled(true);
    BitBtn2->setEnabled(true);
    // Natural size is a view mode: kept for the pictures that follow.
    chooseViewMode(ViewMode::Natural);
}

// A negative delta (the wheel turned toward the user) scrolls down one line step and a positive
// one scrolls up. The scroll bar clamps the new value to its range.
void TForm1::FormMouseWheel(int wheelDelta) {
    QScrollBar *bar = ScrollBox1->verticalScrollBar();
    // The step is derived from the viewport's height, so it scales with the visible area.
    const int line = pictureLineStep(ScrollBox1->viewport()->height());
    bar->setValue(bar->value() + (wheelDelta < 0 ? line : -line));
}

// Enables the entries by selection, not by what is shown. They are all enabled when the catalogue
// tree has a score selected or the bookmark or search list has any entry selected, and all
// disabled otherwise.
void TForm1::ImagePopupMenuPopup() {
    const NodeItem *catalogueNode = selectedNode(TreeView1);
    const bool enabled =
        (catalogueNode && !catalogueNode->isFolder()) || selectedNode(TreeView2) || selectedNode(TreeView3);
    for (QAction *entry : ImagePopupMenu->actions())
        entry->setEnabled(enabled);
}

int TForm1::leftPanelWidth() const {
    // A splitter without sizes gives 0 here.
    return Splitter1->sizes().value(0);
}

// Keeps the total of the first two panes and gives the rest to the right one. For example, sizes
// {20, 780} with width 240 become {240, 560}. A width above the total leaves the right pane at 0.
void TForm1::setLeftPanelWidth(int width) {
    const QList<int> sizes = Splitter1->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    Splitter1->setSizes({width, std::max(0, total - width)});
}

// Runs when the current tab changes. It reopens a collapsed panel, syncs the menu entry and the
// default button, and shows the page's selected node or clears the view.
void TForm1::PageControl1Change() {
    Button2->setEnabled(false);
    // The next PageControl1MouseDown only clears this flag instead of toggling the panel.
    PageChanged = true;
    if (leftPanelWidth() <= collapsedLeftPanel)
        setLeftPanelWidth(openLeftPanel);

    const int page = PageControl2->currentIndex();
    // Button1 is the default button only while the search page is current.
    Button1->setDefault(PageControl2->currentWidget() == SearchTab);
    QTreeWidget *lists[] = {TreeView1, TreeView2, TreeView3};
    QAction *entries[] = {VFmenu, BMarkMenu, SearchMenu};
    // Pages 0 to 2 map by index to the three lists and their menu entries. With no selection the
    // view is cleared and the return skips enabling the picture menu.
    if (page >= 0 && page <= 2) {
        entries[page]->setChecked(true);
        if (page == 2)
            Edit1->setFocus();
        const NodeItem *node = selectedNode(lists[page]);
        if (!node) {
            clearShownNode();
            return;
        }
        ShowNode(node->nodeId());
    }
    // Lets the context menu open, as checked in connectViewerHandlers.
    imageMenuSwitch = true;
}

void TForm1::PageControl1MouseDown() {
    if (PageChanged) {
        PageChanged = false;
        return;
    }
    // Toggles the panel between its collapsed and open widths.
    setLeftPanelWidth(leftPanelWidth() <= collapsedLeftPanel ? openLeftPanel : collapsedLeftPanel);
}

// Does the work of PageControl1Change itself. The blocker keeps that handler from running, so
// PageChanged is left alone and the node is not shown twice.
void TForm1::goToPage(QWidget *page, QAction *menuEntry, QTreeWidget *list) {
    Button2->setEnabled(false);
    {
        const QSignalBlocker quiet(PageControl2);
        PageControl2->setCurrentWidget(page);
    }
    menuEntry->setChecked(true);
    Button1->setDefault(page == SearchTab);
    if (page == SearchTab)
        Edit1->setFocus();
    if (leftPanelWidth() <= collapsedLeftPanel)
        setLeftPanelWidth(openLeftPanel);
    if (const NodeItem *node = selectedNode(list))
        ShowNode(node->nodeId());
    else
        clearShownNode();
}

void TForm1::VFmenuClick() {
    goToPage(TreeTab, VFmenu, TreeView1);
    // The whole tree is expanded only when the catalogue has a node selected.
    if (selectedNode(TreeView1))
        ExpandWholeTree();
}

void TForm1::BitBtn6Click() {
    goToPage(BMarkTab, BMarkMenu, TreeView2);
}

void TForm1::SearchMenuClick() {
    goToPage(SearchTab, SearchMenu, TreeView3);
}

namespace {

// A list given the focus makes its first entry current without selecting it: it is highlighted
// all the same, so it is the one selected and shown, and the commands act on it.
void selectCurrent(QTreeWidgetItem *entry) {
    // Makes the entry current and the only selected one, but only when it is not already selected.
    if (entry && !entry->isSelected())
        entry->treeWidget()->setCurrentItem(entry, 0, QItemSelectionModel::ClearAndSelect);
}

} // namespace

// Entries that are not nodes, including a null entry, are ignored. A node's name also goes into
// Edit5.
void TForm1::TreeView2Change(QTreeWidgetItem *entry) {
    if (NodeItem *node = asNode(entry)) {
        selectCurrent(entry);
        ShowNode(node->nodeId());
        Edit5->setText(node->text(0));
    }
}

void TForm1::TreeView3Change(QTreeWidgetItem *entry) {
    if (NodeItem *node = asNode(entry)) {
        selectCurrent(entry);
        ShowNode(node->nodeId());
        Edit5->setText(node->text(0));
    }
}

void TForm1::PrintMenuClick() {}
