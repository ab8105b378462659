// The catalogue tree: rebuilding it and the bookmark list from the library, selection, keys,
// the right button and the tree's pop-up menu.
#include "TForm1.h"

#include "HandlerGuard.h"
#include "NodeItem.h"
#include "TextBytes.h"
#include "TreeRows.h"
#include "WaitCursor.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>

void TForm1::createTreePopupMenu() {
    auto item = [this](const char *name, const QString &caption, const QString &hint, bool shown,
                       void (TForm1::*handler)()) {
        QAction *action = TreePopupMenu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setStatusTip(hint);
        action->setVisible(shown);
        connect(action, &QAction::triggered, this, guardedSlot(this, handler));
        return action;
    };
    NewMLPopupMenu = item("NewMLPopupMenu", QStringLiteral("新建节点"), QStringLiteral("新建根目录"), true,
                          &TForm1::PFolderMenuClick);
    NewSpMenu = item("NewSpMenu", QStringLiteral("新建文件"), QStringLiteral("新建子目录"), true,
                     &TForm1::SFolderMenuClick);
    TreePopupMenu->addSeparator();
    AddPicPMenu = item("AddPicPMenu", QStringLiteral("添加曲谱"), QStringLiteral("添加图片"), true,
                       &TForm1::AddPicMenuClick);
    SaveASPMenu = item("SaveASPMenu", QStringLiteral("另存曲谱"), QStringLiteral("图片另存"), true,
                       &TForm1::SaveAsMenuClick);
    DelPopupMenu =
        item("DelPopupMenu", QStringLiteral("删除曲谱"), QStringLiteral("删除"), true, &TForm1::DelMenuClick);
    NotePopupMenu = item("NotePopupMenu", QStringLiteral("添加注释"), QStringLiteral("更改注释"), false,
                         &TForm1::NoteMenuClick);
    TreePopupMenu->addSeparator();
    ReNPMenu = item("ReNPMenu", QStringLiteral("重命名节点"), QStringLiteral("重命名"), false,
                    &TForm1::RenameMenuClick);
    TreePopupMenu->addSeparator();
    BMPMenu = item("BMPMenu", QStringLiteral("添加书签"), QStringLiteral("添加书签"), true,
                   &TForm1::AddBookMarkMenuClick);
    ImportPMenu = item("ImportPMenu", QStringLiteral("导入曲谱"), QStringLiteral("从目录导入图片"), false,
                       &TForm1::InFolderMenuClick);
    MLPassPMenu = item("MLPassPMenu", QStringLiteral("目录加密..."), QStringLiteral("目录加密"), false,
                       &TForm1::SetPassMenuClick);
    N59 = item("N59", QStringLiteral("更换图片"), QString(), true, &TForm1::Image1DblClick);
}

void TForm1::connectTreeHandlers() {
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Pressing on an entry selects it and moving the mouse drags it; the drop is handled by us.
    TreeView1->setDragEnabled(true);
    TreeView1->setAcceptDrops(true);
    TreeView1->setDragDropMode(QAbstractItemView::DragDrop);
    TreeView1->setDefaultDropAction(Qt::CopyAction);
    // Scrolling to an entry would open the folders above it past their passwords; the tree
    // scrolls only where the program asks it to.
    TreeView1->setAutoScroll(false);
    connect(TreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { runGuarded([&] { TreeView1Change(current); }); });
    connect(TreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        runGuarded([this] { TreePopupMenuPopup(); });
        TreePopupMenu->popup(TreeView1->viewport()->mapToGlobal(position));
    });
    TreeView1->installEventFilter(this);
    TreeView1->viewport()->installEventFilter(this);
}

void TForm1::LoadTrees() {
    WaitCursor busy;
    const std::vector<TreeRow> rows = readTreeRows(openedLibrary());

    TreeView1->setUpdatesEnabled(false);
    TreeView2->setUpdatesEnabled(false);
    TreeView2->clear();
    TreeView1->clear();

    // The whole tree is built off screen, then handed to the view at once.
    QList<QTreeWidgetItem *> topLevel;
    QList<QTreeWidgetItem *> bookmarks;
    std::vector<QTreeWidgetItem *> parentAtDepth;
    for (const PlacedRow &placed : reachableRows(rows)) {
        const TreeRow &row = *placed.row;
        auto record = std::make_shared<NodeRecord>(
            NodeRecord{row.ID, cutToBytes(row.FName, nodeNameBytes), row.Pass});
        auto *entry = new NodeItem(record, row.Folder);
        if (placed.depth == 0)
            topLevel.append(entry);
        else
            parentAtDepth[placed.depth - 1]->addChild(entry);
        parentAtDepth.resize(placed.depth);
        parentAtDepth.push_back(entry);
        if (row.BMark)
            bookmarks.append(new NodeItem(record, row.Folder, false));
    }
    TreeView2->addTopLevelItems(bookmarks);
    TreeView1->addTopLevelItems(topLevel);
    TreeView2->sortItems(0, Qt::AscendingOrder);
    TreeView1->sortItems(0, Qt::AscendingOrder);

    TreeView1->setUpdatesEnabled(true);
    TreeView2->setUpdatesEnabled(true);
}

void TForm1::TreeView1Change(QTreeWidgetItem *entry) {
    NodeItem *node = asNode(entry);
    if (!node)
        return;
    ShowNode(node->nodeId());
    Edit5->setText(node->text(0));
}

void TForm1::TreeView1KeyDown(int key) {
    if (!selectedNode(TreeView1))
        return;
    if (key == Qt::Key_F2)
        RenameMenuClick();
    else if (key == Qt::Key_Delete)
        DelMenuClick();
}

void TForm1::TreeView1MouseDown(Qt::MouseButton button, const QPoint &position) {
    // The right button selects the entry under it, so that the pop-up menu acts on it; elsewhere
    // the selection stays (the event filter keeps the view from clearing it).
    if (button != Qt::RightButton)
        return;
    if (QTreeWidgetItem *entry = TreeView1->itemAt(position)) {
        TreeView1->setCurrentItem(entry);
        entry->setSelected(true);
    }
}

void TForm1::TreePopupMenuPopup() {
    const NodeItem *node = selectedNode(TreeView1);
    const bool folder = node && node->isFolder();
    const bool picture = node && !node->isFolder();
    for (QAction *item : {NewMLPopupMenu, ReNPMenu, NotePopupMenu, DelPopupMenu})
        item->setEnabled(node != nullptr);
    for (QAction *item : {NewSpMenu, MLPassPMenu, AddPicPMenu, ImportPMenu})
        item->setEnabled(folder);
    for (QAction *item : {SaveASPMenu, BMPMenu, N59})
        item->setEnabled(picture);
}
