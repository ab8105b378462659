// The catalogue tree: rebuilding it and the bookmark list from the library, new entries, opening
// folders (locked ones ask for their password), selection, keys, the right button and the tree's
// pop-up menu. The other feature files change the tree through the helpers here.
#include "TForm1.h"

#include "Dialogs.h"
#include "HandlerGuard.h"
#include "NodeItem.h"
#include "PasswordDialogs.h"
#include "PasswordHash.h"
#include "TextBytes.h"
#include "WaitCursor.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>

namespace {

// Entries for the nodes and everything below them, in the model's order.
QList<QTreeWidgetItem *> entriesFor(const std::vector<std::unique_ptr<CatalogueNode>> &nodes) {
    QList<QTreeWidgetItem *> entries;
    entries.reserve(static_cast<qsizetype>(nodes.size()));
    for (const auto &node : nodes) {
        auto *entry = new NodeItem(node->record(), node->kind());
        entry->addChildren(entriesFor(node->children()));
        entries.append(entry);
    }
    return entries;
}

} // namespace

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
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, guardedSlot(this, &TForm1::TreeView1Change));
    // The menu sets its entries' states as it opens.
    connect(TreeView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        TreePopupMenu->popup(TreeView1->viewport()->mapToGlobal(position));
    });
    TreeView1->installEventFilter(this);
    TreeView1->viewport()->installEventFilter(this);
    // The user opened a folder (its button, a key, a double-click): a locked one asks first and
    // shuts again when the password is not given. Its entries are hidden while it asks, so none of
    // them is painted behind the password dialog.
    connect(TreeView1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *entry) {
        runGuarded([&] {
            const auto setContentsHidden = [entry](bool hidden) {
                for (int i = 0; i < entry->childCount(); ++i)
                    entry->child(i)->setHidden(hidden);
            };
            const NodeItem *node = asNode(entry);
            const bool locked = node && node->kind() == LockedFolderNode;
            if (locked)
                setContentsHidden(true);
            const bool opened = TreeView1Expanding(entry);
            if (!opened) {
                const QSignalBlocker quiet(TreeView1);
                entry->setExpanded(false);
            }
            if (locked)
                setContentsHidden(false);
        });
    });
}

void TForm1::LoadTrees() {
    WaitCursor busy;
    const std::vector<TreeRow> rows = ADOConnection1.readTreeRows();

    TreeView1->setUpdatesEnabled(false);
    TreeView2->setUpdatesEnabled(false);
    TreeView2->clear();
    TreeView1->clear();

    // The model sorts as the tree does, so the tree is built in its order, off screen, and handed
    // to the view at once. Bookmarks share the records of their catalogue nodes.
    QList<QTreeWidgetItem *> bookmarks;
    for (const auto &[row, node] : catalogue_.load(rows))
        if (row->BMark)
            bookmarks.append(new NodeItem(node->record(), row->Folder, false));
    TreeView2->addTopLevelItems(bookmarks);
    TreeView1->addTopLevelItems(entriesFor(catalogue_.topLevel()));
    TreeView2->sortItems(0, Qt::AscendingOrder);

    TreeView1->setUpdatesEnabled(true);
    TreeView2->setUpdatesEnabled(true);
}

void TForm1::showCataloguePage() {
    if (PageControl2->currentWidget() == TreeTab)
        return;
    const QSignalBlocker quiet(PageControl2);
    PageControl2->setCurrentWidget(TreeTab);
    VFmenu->setChecked(true);
}

QTreeWidgetItem *TForm1::appendCatalogueEntry(QTreeWidgetItem *parentEntry,
                                              std::shared_ptr<NodeRecord> record, int kind) {
    catalogue_.append(nodeIdOf(parentEntry), record, kind);
    auto *entry = new NodeItem(std::move(record), kind);
    if (parentEntry)
        parentEntry->addChild(entry);
    else
        TreeView1->addTopLevelItem(entry);
    return entry;
}

QTreeWidgetItem *TForm1::addFolderEntry(QTreeWidgetItem *parentEntry, const QString &name) {
    return appendCatalogueEntry(parentEntry, ADOConnection1.addFolder(nodeIdOf(parentEntry), name),
                                FolderNode);
}

QTreeWidgetItem *TForm1::addPictureEntry(QTreeWidgetItem *folderEntry, const PictureFile &file) {
    return appendCatalogueEntry(folderEntry, ADOConnection1.addPicture(nodeIdOf(folderEntry), file),
                                PictureNode);
}

bool TForm1::askPassword(const QString &caption, const QString &stored, const QString &prompt) {
    // Above whatever window is in front, so that it is seen and heard.
    TLogonForm logon(promptParent(this));
    logon.setWindowTitle(caption);
    logon.setPrompt(prompt);
    // What was typed counts as far as the byte limit of passwords reaches.
    return Dialogs::current().execModal(logon) == QDialog::Accepted &&
           passwordMatches(cutToBytes(logon.Edit1->text(), passwordBytes), stored);
}

bool TForm1::TreeView1Expanding(QTreeWidgetItem *entry) {
    const NodeItem *node = asNode(entry);
    // Nothing to hide in an empty folder.
    if (!node || node->kind() != LockedFolderNode || entry->childCount() == 0)
        return true;
    return askPassword(QStringLiteral("访问"), node->record()->Pass,
                       QStringLiteral("目录“%1”已加密, 请输入它的密码:").arg(node->text(0)));
}

void TForm1::expandEntry(QTreeWidgetItem *entry) {
    const QSignalBlocker quiet(TreeView1);
    entry->setExpanded(true);
}

void TForm1::ExpandWholeTree() {
    expandFolders([this](QTreeWidgetItem *entry) { return TreeView1Expanding(entry); });
}

void TForm1::expandFolders(const std::function<bool(QTreeWidgetItem *)> &mayOpen) {
    // Folders open in tree order; a locked folder that stays shut keeps everything below it shut.
    std::function<void(QTreeWidgetItem *)> expandBelow = [&](QTreeWidgetItem *parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem *entry = parent->child(i);
            if (entry->childCount() == 0)
                continue;
            if (!entry->isExpanded()) {
                if (!mayOpen(entry))
                    continue;
                expandEntry(entry);
            }
            expandBelow(entry);
        }
    };
    expandBelow(TreeView1->invisibleRootItem());
}

QSet<int> TForm1::openLockedFolders() const {
    QSet<int> open;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
        if (const NodeItem *node = asNode(*it);
            node && node->kind() == LockedFolderNode && (*it)->isExpanded())
            open.insert(node->nodeId());
    return open;
}

void TForm1::expandWholeTreeAgain(const QSet<int> &openLocked) {
    // The user has answered for the locked folders already: those opened open again, the others
    // stay shut without a second question.
    expandFolders([&openLocked](QTreeWidgetItem *entry) {
        const NodeItem *node = asNode(entry);
        return !node || node->kind() != LockedFolderNode || openLocked.contains(node->nodeId());
    });
}

void TForm1::expandToShow(QTreeWidgetItem *entry) {
    QList<QTreeWidgetItem *> above;
    for (QTreeWidgetItem *parent = entry->parent(); parent; parent = parent->parent())
        above.prepend(parent);
    for (QTreeWidgetItem *folder : above) {
        if (folder->isExpanded())
            continue;
        if (!TreeView1Expanding(folder))
            return;
        expandEntry(folder);
    }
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
