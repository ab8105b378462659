// Set lists: the page "演出列表" of the left panel, where named, ordered lists of scores are made for
// a performance, put in order and played through in the full-screen browser; and the entries of the
// tree's and the picture's pop-up menus that add scores to them.
#include "TForm1.h"

#include "Dialogs.h"
#include "EventHook.h"
#include "HandlerGuard.h"
#include "NodeItem.h"
#include "ObjectNames.h"
#include "SetLists.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// The left panel's widths, as the other pages open it.
constexpr int openLeftPanel = 240;
// A left panel this wide or narrower counts as closed; SetListMenuClick then widens it to
// openLeftPanel before showing the page.
constexpr int collapsedLeftPanel = 20;

// Gives the button the same hint as its tooltip, its status-bar tip and its accessible
// description, so the mouse, the status bar and screen readers all get one text.
QPushButton *pageButton(QWidget *page, const char *name, const QString &caption, const QString &hint) {
    auto *button = named(new QPushButton(caption, page), name);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setAccessibleDescription(hint);
    return button;
}

// Reads the catalogue node id that reloadSetLists stored under Qt::UserRole; a null item gives 0,
// as does an item without that data, since an invalid QVariant converts to 0.
int nodeIdOfRow(const QListWidgetItem *item) {
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

// An entry dragged to another place of the list with the mouse: pressed on an entry, moved past the
// drag distance, released over the place it goes to.
struct ListDrag {
    // -1 means no press on an entry is being followed; the viewport hook resets the whole struct
    // to these defaults on every press and after every release.
    int fromRow = -1;
    QPoint pressedAt;
    // Turns true only once the pointer has moved the application's start-drag distance from
    // pressedAt; until then moves go on to the list as usual.
    bool dragging = false;
};

} // namespace

// Builds the page, its View menu entry, the list's pop-up menu and the "加入演出列表" submenus, then
// wires every handler through runGuarded or guardedSlot. PageControl2, E1, ShowNoteMenu,
// ViewGroup, TreePopupMenu, ImportPMenu and ImagePopupMenu must already exist, as they are used
// here. It ends by filling the page once.
void TForm1::createSetListPage() {
    SetListTab = named(new QWidget(PageControl2), "SetListTab");
    auto *page = new QVBoxLayout(SetListTab);
    auto *label = named(new QLabel(QStringLiteral("演出列表："), SetListTab), "SetListLabel");
    SetListBox = named(new QComboBox(SetListTab), "SetListBox");
    SetListBox->setAccessibleName(QStringLiteral("演出列表"));
    label->setBuddy(SetListBox);
    page->addWidget(label);
    page->addWidget(SetListBox);
    auto *listButtons = new QHBoxLayout;
    NewSetListButton = pageButton(SetListTab, "NewSetListButton", QStringLiteral("新建"),
                                  QStringLiteral("新建一个演出列表"));
    RenameSetListButton = pageButton(SetListTab, "RenameSetListButton", QStringLiteral("重命名"),
                                     QStringLiteral("重命名这个演出列表"));
    DeleteSetListButton = pageButton(SetListTab, "DeleteSetListButton", QStringLiteral("删除"),
                                     QStringLiteral("删除这个演出列表, 曲谱本身不删除"));
    for (QPushButton *button : {NewSetListButton, RenameSetListButton, DeleteSetListButton})
        listButtons->addWidget(button);
    page->addLayout(listButtons);

    SetListView = named(new QListWidget(SetListTab), "SetListView");
    SetListView->setAccessibleName(QStringLiteral("演出列表中的曲谱"));
    SetListView->setSelectionMode(QAbstractItemView::SingleSelection);
    SetListView->setContextMenuPolicy(Qt::CustomContextMenu);
    SetListView->setToolTip(QStringLiteral("拖动曲谱或按 Ctrl+↑/Ctrl+↓ 调整顺序, Delete 移除, 回车全屏演出"));
    page->addWidget(SetListView, 1);

    auto *orderButtons = new QHBoxLayout;
    SetListUpButton = pageButton(SetListTab, "SetListUpButton", QStringLiteral("上移"),
                                 QStringLiteral("曲谱上移 (Ctrl+↑)"));
    SetListDownButton = pageButton(SetListTab, "SetListDownButton", QStringLiteral("下移"),
                                   QStringLiteral("曲谱下移 (Ctrl+↓)"));
    RemoveFromSetListButton = pageButton(SetListTab, "RemoveFromSetListButton", QStringLiteral("移除"),
                                         QStringLiteral("从演出列表中移除曲谱 (Delete)"));
    for (QPushButton *button : {SetListUpButton, SetListDownButton, RemoveFromSetListButton})
        orderButtons->addWidget(button);
    page->addLayout(orderButtons);
    auto *playButtons = new QHBoxLayout;
    AddShownButton = pageButton(SetListTab, "AddShownButton", QStringLiteral("添加当前曲谱"),
                                QStringLiteral("把正在显示的曲谱加到演出列表末尾"));
    PlaySetListButton = pageButton(SetListTab, "PlaySetListButton", QStringLiteral("全屏演出"),
                                   QStringLiteral("从选中的曲谱起全屏显示演出列表, 翻页键翻到下一首"));
    playButtons->addWidget(AddShownButton);
    playButtons->addWidget(PlaySetListButton);
    page->addLayout(playButtons);
    PageControl2->addTab(SetListTab, QStringLiteral("演出列表"));

    SetListMenu = named(new QAction(QStringLiteral("演出列表(&L)"), this), "SetListMenu");
    SetListMenu->setStatusTip(QStringLiteral("显示演出列表栏"));
    SetListMenu->setCheckable(true);
    E1->insertAction(ShowNoteMenu, SetListMenu);
    ViewGroup->addAction(SetListMenu);

    SetListPopupMenu = named(new QMenu(this), "SetListPopupMenu");
    // Each pop-up entry runs its handler inside runGuarded.
    auto popupItem = [this](const char *name, const QString &caption, std::function<void()> handler) {
        QAction *action = named(SetListPopupMenu->addAction(caption), name);
        connect(action, &QAction::triggered, this, [handler = std::move(handler)] { runGuarded(handler); });
        return action;
    };
    popupItem("PlaySetListPMenu", QStringLiteral("全屏演出"), [this] { PlaySetListClick(); });
    SetListPopupMenu->addSeparator();
    popupItem("SetListUpPMenu", QStringLiteral("上移"), [this] { MoveInSetList(-1); });
    popupItem("SetListDownPMenu", QStringLiteral("下移"), [this] { MoveInSetList(1); });
    popupItem("RemoveFromSetListPMenu", QStringLiteral("移除"), [this] { RemoveFromSetListClick(); });
    // The position arrives in viewport coordinates, hence the mapping through the viewport. Every
    // entry acts on the current row, so all are enabled only when the click lands on an entry.
    // Separators are left alone.
    connect(SetListView, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const bool onEntry = SetListView->itemAt(at) != nullptr;
        for (QAction *action : SetListPopupMenu->actions())
            if (!action->isSeparator())
                action->setEnabled(onEntry);
        SetListPopupMenu->popup(SetListView->viewport()->mapToGlobal(at));
    });

    // "加入演出列表" in the tree's and the picture's menus: one entry for each list, and a new one.
    auto fillAddMenu = [this](QMenu *menu, std::function<QList<int>()> chosen) {
        // The submenu is rebuilt on each aboutToShow, so it lists the set lists as they stand at
        // that moment. Each action keeps the list id and the chosen function, and calls chosen
        // only when triggered, so the selection is read at that time. With no library open, lists
        // stays empty and only the new-list entry is offered.
        connect(menu, &QMenu::aboutToShow, this, [this, menu, chosen] {
            menu->clear();
            std::vector<setlists::SetList> lists;
            if (LibrarySession *session = library())
                runGuarded([&] { lists = setlists::readLists(session->connection()); });
            for (const setlists::SetList &list : lists) {
                QAction *action = menu->addAction(list.name);
                action->setObjectName(QStringLiteral("SetListItem%1").arg(list.id));
                connect(action, &QAction::triggered, this,
                        [this, id = list.id, chosen] { runGuarded([&] { addToSetList(id, chosen()); }); });
            }
            if (!lists.empty())
                menu->addSeparator();
            QAction *fresh = named(menu->addAction(QStringLiteral("新建演出列表…")), "NewSetListItem");
            // A list id of 0 makes addToSetList ask for a name and create the list.
            connect(fresh, &QAction::triggered, this,
                    [this, chosen] { runGuarded([&] { addToSetList(0, chosen()); }); });
        });
    };
    AddToSetListPMenu = named(new QMenu(QStringLiteral("加入演出列表"), TreePopupMenu), "AddToSetListPMenu");
    AddToSetListPMenu->menuAction()->setObjectName(QStringLiteral("AddToSetListPMenuItem"));
    TreePopupMenu->insertMenu(ImportPMenu, AddToSetListPMenu);
    // From the tree, the selected node goes in whether it is a score or a folder. With nothing
    // selected the list is empty, and addToSetList then tells the user to choose something.
    fillAddMenu(AddToSetListPMenu, [this]() -> QList<int> {
        if (const NodeItem *node = selectedNode(TreeView1))
            return {node->nodeId()};
        return {};
    });
    AddShownToSetListMenu =
        named(new QMenu(QStringLiteral("加入演出列表"), ImagePopupMenu), "AddShownToSetListMenu");
    AddShownToSetListMenu->menuAction()->setObjectName(QStringLiteral("AddShownToSetListMenuItem"));
    ImagePopupMenu->addMenu(AddShownToSetListMenu);
    // From the picture, only the shown node goes in, and only when it is not a folder.
    fillAddMenu(AddShownToSetListMenu, [this]() -> QList<int> {
        if (const CatalogueNode *node = catalogue_.find(shownNodeId); node && !node->isFolder())
            return {node->id()};
        return {};
    });

    // Wraps a member handler in guardedSlot. Up and Down are connected separately below because
    // MoveInSetList takes an argument.
    auto click = [this](QPushButton *button, void (TForm1::*handler)()) {
        connect(button, &QPushButton::clicked, this, guardedSlot(this, handler));
    };
    click(NewSetListButton, &TForm1::NewSetListClick);
    click(RenameSetListButton, &TForm1::RenameSetListClick);
    click(DeleteSetListButton, &TForm1::DeleteSetListClick);
    click(AddShownButton, &TForm1::AddShownToSetListClick);
    click(RemoveFromSetListButton, &TForm1::RemoveFromSetListClick);
    click(PlaySetListButton, &TForm1::PlaySetListClick);
    connect(SetListUpButton, &QPushButton::clicked, this,
            [this] { runGuarded([this] { MoveInSetList(-1); }); });
    connect(SetListDownButton, &QPushButton::clicked, this,
            [this] { runGuarded([this] { MoveInSetList(1); }); });
    connect(SetListMenu, &QAction::triggered, this, guardedSlot(this, &TForm1::SetListMenuClick));
    // reloadSetLists blocks this signal while it refills the box. SetListBoxChange therefore runs
    // on a user's choice or on a setCurrentIndex made outside a blocker, as in NewSetListClick.
    connect(SetListBox, &QComboBox::currentIndexChanged, this, guardedSlot(this, &TForm1::SetListBoxChange));
    connect(SetListView, &QListWidget::currentItemChanged, this,
            guardedSlot(this, &TForm1::SetListViewChange));
    // Opening the tab by its header checks the View entry and rereads the lists. SetListMenuClick
    // blocks this signal when it switches the tab itself, so the reload is not done twice.
    connect(PageControl2, &QTabWidget::currentChanged, this, [this] {
        if (PageControl2->currentWidget() == SetListTab)
            runGuarded([this] {
                SetListMenu->setChecked(true);
                reloadSetLists();
            });
    });

    // The keys of the list: Ctrl+Up and Ctrl+Down move the entry, Delete removes it, Enter plays.
    installEventHook(SetListView, this, [this](QObject *, QEvent *event) {
        // Returning true consumes the key, so the list does not also act on it; without that,
        // Ctrl+Up would also move the current row. Any other key falls through to the list.
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool control = key->modifiers().testFlag(Qt::ControlModifier);
        if (control && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            // Up is -1, toward the first row.
            runGuarded([&] { MoveInSetList(key->key() == Qt::Key_Up ? -1 : 1); });
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            runGuarded([this] { RemoveFromSetListClick(); });
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            runGuarded([this] { PlaySetListClick(); });
            return true;
        }
        return false;
    });
    // Dragging an entry to its new place.
    auto drag = std::make_shared<ListDrag>();
    // Mouse events of a list view reach its viewport, not the view, so the hook sits there. The
    // drag state lives in a shared_ptr held by the lambda, so it lasts as long as the hook.
    installEventHook(SetListView->viewport(), this, [this, drag](QObject *, QEvent *event) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto *press = static_cast<QMouseEvent *>(event);
            *drag = {};
            // Only a left press on an entry starts following; any other press leaves the reset
            // state, so later moves pass through.
            if (press->button() == Qt::LeftButton)
                if (QListWidgetItem *item = SetListView->itemAt(press->position().toPoint()))
                    *drag = {SetListView->row(item), press->position().toPoint(), false};
            // The press is passed on so the list makes the pressed entry current. MoveInSetList
            // works from the current row, which is therefore fromRow when the release arrives.
            return false;
        }
        case QEvent::MouseMove: {
            const auto *move = static_cast<QMouseEvent *>(event);
            if (drag->fromRow < 0 || !move->buttons().testFlag(Qt::LeftButton))
                return false;
            if (!drag->dragging && (move->position().toPoint() - drag->pressedAt).manhattanLength() >=
                                       QApplication::startDragDistance()) {
                drag->dragging = true;
                SetListView->viewport()->setCursor(Qt::DragMoveCursor);
            }
            // Once a drag has begun, moves are consumed so the list does not change its selection
            // under the pointer.
            return drag->dragging;
        }
        case QEvent::MouseButtonRelease: {
            // A release without a drag is an ordinary click: the state is reset and the event goes
            // on to the list.
            if (!drag->dragging) {
                *drag = {};
                return false;
            }
            const auto *release = static_cast<QMouseEvent *>(event);
            SetListView->viewport()->unsetCursor();
            const QPoint at = release->position().toPoint();
            // A release below the last entry drops at the end. One over an entry drops at that
            // row. One above the first entry's rectangle drops at row 0. Example: with 5 entries,
            // pressing row 1 and releasing below them gives toRow 4, so the move is 3 steps.
            int toRow = SetListView->count() - 1;
            if (QListWidgetItem *over = SetListView->itemAt(at))
                toRow = SetListView->row(over);
            else if (SetListView->count() > 0 &&
                     at.y() < SetListView->visualItemRect(SetListView->item(0)).top())
                toRow = 0;
            const int fromRow = drag->fromRow;
            *drag = {};
            // The move is relative to the current row; equal rows give 0 steps, which
            // MoveInSetList ignores.
            runGuarded([&] { MoveInSetList(toRow - fromRow); });
            return true;
        }
        default:
            return false;
        }
    });
    reloadSetLists();
}

namespace {

// Gives 0 when the box is empty or has no current item; the handlers treat 0 as no list, and
// addToSetList treats it as a request to make a new one.
int currentListId(const QComboBox *box) {
    return box->currentIndex() < 0 ? 0 : box->currentData().toInt();
}

// Gives the node ids in displayed order. Editing handlers change this vector and store it whole
// with storeEntries, so the widget's order is what gets saved.
std::vector<int> rowsOf(const QListWidget *list) {
    std::vector<int> ids;
    for (int row = 0; row < list->count(); ++row)
        ids.push_back(nodeIdOfRow(list->item(row)));
    return ids;
}

} // namespace

// Keeps the chosen list by id and the chosen row by number across the refill. Both widgets are
// refilled under signal blockers, so neither SetListBoxChange nor SetListViewChange fires, and no
// score is shown just because of a reload.
void TForm1::reloadSetLists() {
    const int chosen = currentListId(SetListBox);
    const int chosenRow = SetListView->currentRow();
    std::vector<setlists::SetList> lists;
    std::vector<setlists::Entry> entries;
    if (LibrarySession *session = library()) {
        lists = setlists::readLists(session->connection());
    }
    {
        const QSignalBlocker quiet(SetListBox);
        SetListBox->clear();
        for (const setlists::SetList &list : lists)
            SetListBox->addItem(list.name, list.id);
        const int index = SetListBox->findData(chosen);
        // If the chosen list is gone, the first list is taken, or none when there are no lists.
        // Example: with lists 3 and 7, and 7 chosen then deleted, findData gives -1 and the box
        // falls to list 3.
        SetListBox->setCurrentIndex(index >= 0 ? index : (lists.empty() ? -1 : 0));
    }
    if (const int listId = currentListId(SetListBox); listId != 0 && library())
        entries = setlists::readEntries(library()->connection(), listId);
    {
        const QSignalBlocker quiet(SetListView);
        SetListView->clear();
        for (const setlists::Entry &entry : entries) {
            auto *item = new QListWidgetItem(entry.name, SetListView);
            item->setData(Qt::UserRole, entry.nodeId);
        }
        // The old row number is restored only inside the same list and only while it still exists.
        if (chosenRow >= 0 && chosenRow < SetListView->count() && currentListId(SetListBox) == chosen)
            SetListView->setCurrentRow(chosenRow);
    }
    const bool haveList = !lists.empty();
    RenameSetListButton->setEnabled(haveList);
    DeleteSetListButton->setEnabled(haveList);
    // Rename and Delete need any list at all; Play needs entries in the shown one.
    PlaySetListButton->setEnabled(!entries.empty());
}

// The blocker keeps the tab's currentChanged handler from reloading; this method does that reload
// itself, after opening the panel, and then gives the list focus.
void TForm1::SetListMenuClick() {
    {
        const QSignalBlocker quiet(PageControl2);
        PageControl2->setCurrentWidget(SetListTab);
    }
    SetListMenu->setChecked(true);
    if (leftPanelWidth() <= collapsedLeftPanel)
        setLeftPanelWidth(openLeftPanel);
    reloadSetLists();
    SetListView->setFocus();
}

// The row is cleared first. Otherwise reloadSetLists would carry the old list's row number into
// the newly chosen list, since the chosen id then matches the box.
void TForm1::SetListBoxChange() {
    {
        const QSignalBlocker quiet(SetListView);
        SetListView->setCurrentRow(-1);
    }
    reloadSetLists();
}

// Runs when the current entry changes: it shows that score and puts its name in Edit5. With no
// current item, as after the list is emptied, nothing happens.
void TForm1::SetListViewChange() {
    const QListWidgetItem *item = SetListView->currentItem();
    if (!item)
        return;
    ShowNode(nodeIdOfRow(item));
    Edit5->setText(item->text());
}

void TForm1::NewSetListClick() {
    LibrarySession *session = library();
    if (!session)
        return;
    const std::optional<QString> name = Dialogs::current().inputBox(
        QStringLiteral("新建演出列表"), QStringLiteral("演出列表名称："), QString());
    // A cancelled dialog or a blank name creates nothing; a name is stored trimmed.
    if (!name || name->trimmed().isEmpty())
        return;
    const int id = setlists::createList(session->connection(), name->trimmed());
    reloadSetLists();
    // This is set outside a blocker, so SetListBoxChange runs and shows the new, empty list.
    SetListBox->setCurrentIndex(SetListBox->findData(id));
}

void TForm1::RenameSetListClick() {
    LibrarySession *session = library();
    const int listId = currentListId(SetListBox);
    if (!session || listId == 0)
        return;
    const std::optional<QString> name = Dialogs::current().inputBox(
        QStringLiteral("重命名演出列表"), QStringLiteral("输入新名称："), SetListBox->currentText());
    if (!name || name->trimmed().isEmpty())
        return;
    setlists::renameList(session->connection(), listId, name->trimmed());
    reloadSetLists();
}

void TForm1::DeleteSetListClick() {
    LibrarySession *session = library();
    const int listId = currentListId(SetListBox);
    if (!session || listId == 0)
        return;
    // Only the list goes; the message tells the user its scores stay in the library.
    if (!askYesNo(QStringLiteral("确认删除演出列表:%1吗?\n列表中的曲谱仍保留在曲谱库中。")
                      .arg(SetListBox->currentText())))
        return;
    setlists::deleteList(session->connection(), listId);
    reloadSetLists();
}

void TForm1::AddShownToSetListClick() {
    const CatalogueNode *node = catalogue_.find(shownNodeId);
    if (!node || node->isFolder()) {
        showInformation(QStringLiteral("请先选择一个曲谱, 再把它加入演出列表!"));
        return;
    }
    // With no list chosen the id is 0, so addToSetList asks for a name and creates one.
    addToSetList(currentListId(SetListBox), {node->id()});
}

// Expands each chosen node into scores, in the catalogue's child order, before any list is
// created. A new list is made only once there is something to put in it. The user then gets a hint
// with the count added.
void TForm1::addToSetList(int listId, const QList<int> &nodeIds) {
    LibrarySession *session = library();
    if (!session)
        return;
    if (nodeIds.isEmpty()) {
        showInformation(QStringLiteral("请先选择一个曲谱或目录, 再把它加入演出列表!"));
        return;
    }
    // A folder stands for its pictures in the tree's order. A locked folder keeps its pictures
    // unless its password has opened it in the tree.
    QHash<int, const QTreeWidgetItem *> entries;
    // Maps node ids to tree items so a locked folder's expansion in TreeView1 can be checked. A
    // locked folder without a tree item counts as shut.
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
        entries.insert(nodeIdOf(*it), *it);
    auto shut = [&entries](const CatalogueNode &folder) {
        const QTreeWidgetItem *entry = entries.value(folder.id());
        // Example: a locked folder that is collapsed in the tree is skipped whole, and so are its
        // subfolders. Once expanded there, its scores are collected.
        return folder.kind() == LockedFolderNode && !(entry && entry->isExpanded());
    };
    std::vector<int> pictures;
    int keptShut = 0;
    // Recurses through subfolders. Each shut folder adds 1 to keptShut, whatever it holds, and the
    // final message uses that count.
    std::function<void(const CatalogueNode &)> collect = [&](const CatalogueNode &node) {
        if (!node.isFolder()) {
            pictures.push_back(node.id());
            return;
        }
        if (shut(node)) {
            ++keptShut;
            return;
        }
        for (const auto &child : node.children())
            collect(*child);
    };
    for (const int id : nodeIds)
        if (const CatalogueNode *node = catalogue_.find(id))
            collect(*node);
    if (pictures.empty()) {
        // When nothing could be collected, a shut folder is named as the reason in preference to
        // an empty one.
        showInformation(keptShut ? QStringLiteral("目录已加密, 请先在目录树中输入密码打开它!")
                                 : QStringLiteral("目录中没有曲谱可以加入演出列表!"));
        return;
    }
    QString listName;
    if (listId == 0) {
        const std::optional<QString> name = Dialogs::current().inputBox(
            QStringLiteral("新建演出列表"), QStringLiteral("演出列表名称："), QString());
        if (!name || name->trimmed().isEmpty())
            return;
        listName = name->trimmed();
        listId = setlists::createList(session->connection(), listName);
    } else {
        // Used only for the message; an id not among the lists leaves the name empty.
        for (const setlists::SetList &list : setlists::readLists(session->connection()))
            if (list.id == listId)
                listName = list.name;
    }
    // The message reports the count appendEntries returns.
    const int added = setlists::appendEntries(session->connection(), listId, pictures);
    {
        // The first reload runs with the box's signals blocked and still reads the previously
        // chosen list. Setting the box to the target list then fires no SetListBoxChange, so the
        // row is not cleared. The second reload fills the view with the target list's entries and
        // keeps the row number where it exists.
        const QSignalBlocker quiet(SetListBox);
        reloadSetLists();
        SetListBox->setCurrentIndex(SetListBox->findData(listId));
    }
    reloadSetLists();
    QString told = QStringLiteral("已把 %1 首曲谱加入演出列表“%2”").arg(added).arg(listName);
    if (keptShut)
        told += QStringLiteral("; 加密目录中的曲谱没有加入");
    DisplayHint(told);
}

// Stores the list without the current row and reloads. It then selects the same row number, or the
// last row when the removed one was last. Example: with 3 entries, removing row 2 leaves 2, and
// row min(2, 1) = 1 becomes current; removing the only entry leaves row -1 and nothing is shown.
void TForm1::RemoveFromSetListClick() {
    LibrarySession *session = library();
    const int listId = currentListId(SetListBox);
    const int row = SetListView->currentRow();
    if (!session || listId == 0 || row < 0)
        return;
    std::vector<int> ids = rowsOf(SetListView);
    ids.erase(ids.begin() + row);
    setlists::storeEntries(session->connection(), listId, ids);
    reloadSetLists();
    {
        const QSignalBlocker quiet(SetListView);
        SetListView->setCurrentRow(std::min(row, SetListView->count() - 1));
    }
    // The row that takes the removed one's place is shown, even where the row number stays.
    SetListViewChange();
}

// The step count is signed and clamped to the list. Example: with 4 rows, row 1 and 5 steps gives
// toRow 3. The stored order is rewritten whole. The widget item is then moved in place, under a
// blocker, instead of reloading, so the selection follows it without showing the score again.
void TForm1::MoveInSetList(int steps) {
    LibrarySession *session = library();
    const int listId = currentListId(SetListBox);
    const int row = SetListView->currentRow();
    if (!session || listId == 0 || row < 0 || steps == 0)
        return;
    const int toRow = std::clamp(row + steps, 0, SetListView->count() - 1);
    if (toRow == row)
        return;
    std::vector<int> ids = rowsOf(SetListView);
    const int moved = ids[row];
    ids.erase(ids.begin() + row);
    // The move is done in two steps on the vector, which places the item exactly at toRow.
    // Example: [a,b,c,d] with row 0 and toRow 2 becomes [b,c,d] after the erase, then [b,c,a,d]
    // after the insert, so a lands at row 2.
    ids.insert(ids.begin() + toRow, moved);
    setlists::storeEntries(session->connection(), listId, ids);
    {
        const QSignalBlocker quiet(SetListView);
        QListWidgetItem *item = SetListView->takeItem(row);
        SetListView->insertItem(toRow, item);
        SetListView->setCurrentRow(toRow);
    }
}

void TForm1::PlaySetListClick() {
    if (SetListView->count() == 0) {
        showInformation(QStringLiteral("演出列表中还没有曲谱!"));
        return;
    }
    ScoreSequence sequence;
    sequence.name = SetListBox->currentText();
    for (const int id : rowsOf(SetListView))
        sequence.nodeIds << id;
    // Plays the whole list in displayed order, starting at the current row, or at the first row
    // when none is current.
    openBrowserOn(sequence, std::max(0, SetListView->currentRow()), SetListView);
}
