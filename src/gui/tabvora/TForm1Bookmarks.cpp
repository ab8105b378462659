// The bookmark list, and what the bookmark and search result lists share: their menus, going from
// an entry to the catalogue, and dropping entries whose rows are gone.
#include "TForm1.h"

#include "ApplicationTitle.h"
#include "Dialogs.h"
#include "HandlerGuard.h"
#include "NodeItem.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Yes/no box under the application title with the information icon. True only for Yes.
bool askYesNoInformation(const QString &question) {
    return Dialogs::current().messageBox(applicationTitle(), question, Dialogs::Icon::Information,
                                         Dialogs::Buttons::YesNo) == Dialogs::Answer::Yes;
}

} // namespace

// Each action gets its object name and a guarded slot. The returned pointers are the members the
// mouse-down handlers enable and disable.
void TForm1::createListPopupMenus() {
    auto item = [this](QMenu *menu, const char *name, const QString &caption, void (TForm1::*handler)()) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, guardedSlot(this, handler));
        return action;
    };
    DelPMenu = item(BMarkPopupMenj, "DelPMenu", QStringLiteral("删除书签"), &TForm1::DelPMenuClick);
    AllDelPMenu = item(BMarkPopupMenj, "AllDelPMenu", QStringLiteral("全部删除"), &TForm1::AllDelPMenuClick);
    BMarkPopupMenj->addSeparator();
    ToTreeTabPMenu =
        item(BMarkPopupMenj, "ToTreeTabPMenu", QStringLiteral("转到目录"), &TForm1::ToTreeTabPMenuClick);
    SearchToTreeTabPMenu = item(SearchPopupMenu, "SearchToTreeTabPMenu", QStringLiteral("转到目录"),
                                &TForm1::SearchToTreeTabPMenuClick);
    SearchPopupMenu->addSeparator();
    SearchToBMpmenu =
        item(SearchPopupMenu, "SearchToBMpmenu", QStringLiteral("添加书签"), &TForm1::SearchToBMpmenuClick);
}

void TForm1::connectListHandlers() {
    for (QTreeWidget *list : {TreeView2, TreeView3}) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        // The window filters events of both lists' viewports, and of TreeView2 itself below.
        list->viewport()->installEventFilter(this);
    }
    TreeView2->installEventFilter(this);
    // The requested position is in viewport coordinates, so it is mapped from the viewport to the
    // screen.
    connect(TreeView2, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        BMarkPopupMenj->popup(TreeView2->viewport()->mapToGlobal(position));
    });
    connect(TreeView3, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        SearchPopupMenu->popup(TreeView3->viewport()->mapToGlobal(position));
    });
    connect(TreeView2, &QTreeWidget::itemDoubleClicked, this, guardedSlot(this, &TForm1::TreeView2DblClick));
    connect(TreeView3, &QTreeWidget::itemDoubleClicked, this, guardedSlot(this, &TForm1::TreeView3DblClick));
}

void TForm1::AddBookMarkMenuClick() {
    // The page is switched before TreeView1's selection is read. Folders are not bookmarked.
    showCataloguePage();
    NodeItem *selected = selectedNode(TreeView1);
    if (!selected || selected->isFolder())
        return;
    ADOConnection1.setBookmarkFlag(selected->nodeId(), true);
    // The entry shares the catalogue node's record and goes at the end. LoadTrees sorts the list
    // only when it rebuilds it from the library flags.
    TreeView2->addTopLevelItem(new NodeItem(selected->record(), selected->kind(), false));
}

void TForm1::SearchToBMpmenuClick() {
    NodeItem *selected = selectedNode(TreeView3);
    if (!selected)
        return;
    // The flag is written to the library before the entry is added, so the bookmark comes back
    // when LoadTrees rebuilds.
    ADOConnection1.setBookmarkFlag(selected->nodeId(), true);
    TreeView2->addTopLevelItem(new NodeItem(selected->record(), selected->kind(), false));
}

void TForm1::DelPMenuClick() {
    NodeItem *selected = selectedNode(TreeView2);
    if (!selected || !askYesNoInformation(QStringLiteral("确认删除书签吗?")))
        return;
    // The library flag is cleared before the entry is deleted. Deleting the item takes it out of
    // TreeView2.
    ADOConnection1.setBookmarkFlag(selected->nodeId(), false);
    delete selected;
}

void TForm1::AllDelPMenuClick() {
    if (TreeView2->topLevelItemCount() == 0 || !askYesNoInformation(QStringLiteral("确认删除所有书签吗?")))
        return;
    // Each entry's flag is cleared one by one, and then the list is emptied in one call.
    for (int i = 0; i < TreeView2->topLevelItemCount(); ++i)
        ADOConnection1.setBookmarkFlag(asNode(TreeView2->topLevelItem(i))->nodeId(), false);
    TreeView2->clear();
}

void TForm1::TreeView2KeyDown(int key) {
    // Only with a selection, and DelPMenuClick still asks before deleting.
    if (key == Qt::Key_Delete && selectedNode(TreeView2))
        DelPMenuClick();
}

void TForm1::TreeView2MouseDown(Qt::MouseButton button, const QPoint &position) {
    if (button != Qt::RightButton)
        return;
    QTreeWidgetItem *under = TreeView2->itemAt(position);
    // The right button makes the entry under it current, so the menu acts on it. Delete and go-to
    // are enabled only over an entry. Delete-all stays enabled, since its handler returns on an
    // empty list.
    if (under)
        TreeView2->setCurrentItem(under);
    DelPMenu->setEnabled(under != nullptr);
    ToTreeTabPMenu->setEnabled(under != nullptr);
    AllDelPMenu->setEnabled(true);
}

void TForm1::TreeView3MouseDown(Qt::MouseButton button, const QPoint &position) {
    if (button != Qt::RightButton)
        return;
    QTreeWidgetItem *under = TreeView3->itemAt(position);
    if (under)
        TreeView3->setCurrentItem(under);
    // Both search menu entries need an entry under the pointer.
    SearchToTreeTabPMenu->setEnabled(under != nullptr);
    SearchToBMpmenu->setEnabled(under != nullptr);
}

void TForm1::findInCatalogue(QTreeWidget *list) {
    const NodeItem *selected = selectedNode(list);
    if (!selected)
        return;
    // The first TreeView1 entry, in tree order, with the same node id is used. If there is none,
    // nothing changes.
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
        if (const NodeItem *node = asNode(*it); !node || node->nodeId() != selected->nodeId())
            continue;
        {
            // Switched with signals blocked, so the tab's change handler does not run. VFmenu is
            // checked by hand to match.
            const QSignalBlocker quiet(PageControl2);
            PageControl2->setCurrentWidget(TreeTab);
        }
        VFmenu->setChecked(true);
        expandToShow(*it);
        // expandToShow can stop at a locked folder whose password is refused. The entry's own
        // folder opens only past its own password.
        if ((*it)->childCount() > 0 && !(*it)->isExpanded() && TreeView1Expanding(*it))
            expandEntry(*it);
        TreeView1->setCurrentItem(*it);
        // True only when every folder above is open. After a refused password the entry is still
        // made current, but it is not scrolled to.
        bool visible = true;
        for (QTreeWidgetItem *parent = (*it)->parent(); parent; parent = parent->parent())
            visible = visible && parent->isExpanded();
        if (visible)
            TreeView1->scrollToItem(*it);
        return;
    }
}

void TForm1::TreeView2DblClick() {
    findInCatalogue(TreeView2);
}
void TForm1::ToTreeTabPMenuClick() {
    findInCatalogue(TreeView2);
}
void TForm1::TreeView3DblClick() {
    findInCatalogue(TreeView3);
}
void TForm1::SearchToTreeTabPMenuClick() {
    findInCatalogue(TreeView3);
}

void TForm1::removeListEntries(const QSet<int> &ids) {
    // Taking entries out moves a list's current entry, which would show another node: what is on
    // screen changes only when the shown node itself is gone.
    for (QTreeWidget *list : {TreeView2, TreeView3}) {
        const QSignalBlocker quiet(list);
        // Walks backwards, so taking entry i never shifts the indices still to be visited. With
        // four entries, removing 3 and then 1 leaves 0 and 2.
        for (int i = list->topLevelItemCount() - 1; i >= 0; --i)
            if (const NodeItem *entry = asNode(list->topLevelItem(i)); entry && ids.contains(entry->nodeId()))
                delete list->takeTopLevelItem(i);
    }
    // What is shown is cleared only when its node is among the removed ids.
    if (ids.contains(shownNodeId))
        clearShownNode();
}
