// Opening the full-screen browser from the main window, on the list the shown picture was chosen
// from, so that its page-turn keys go on to the next score.
#include "TForm1.h"

#include "AnnotationOverlay.h"
#include "BrowserRules.h"
#include "BusyState.h"
#include "Dialogs.h"
#include "FullScreenBrowser.h"
#include "HandlerGuard.h"
#include "NodeItem.h"
#include "PictureControl.h"
#include "PictureDecoding.h"
#include "ScoreTurning.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

const QString noScore = QStringLiteral("请选择一个有效的曲谱");

// The pictures among the entries, in their order, as far as the user can see them.
QList<int> shownPictures(const QList<QTreeWidgetItem *> &entries) {
    QList<int> ids;
    for (QTreeWidgetItem *entry : entries)
        if (const NodeItem *node = asNode(entry); node && !node->isFolder() && !entry->isHidden())
            ids.append(node->nodeId());
    return ids;
}

QList<QTreeWidgetItem *> childrenOf(const QTreeWidget *list, QTreeWidgetItem *parent) {
    QList<QTreeWidgetItem *> entries;
    const int count = parent ? parent->childCount() : list->topLevelItemCount();
    for (int i = 0; i < count; ++i)
        entries.append(parent ? parent->child(i) : list->topLevelItem(i));
    return entries;
}

// Whether a locked folder the user has not opened (or has shut again) stands above the entry: its
// pictures are not turned to, as the tree does not show them.
bool behindLockedFolder(const QTreeWidgetItem *entry) {
    for (QTreeWidgetItem *above = entry->parent(); above; above = above->parent())
        if (const NodeItem *folder = asNode(above);
            folder && folder->kind() == LockedFolderNode && !above->isExpanded())
            return true;
    return false;
}

} // namespace

ScoreSequence TForm1::shownScoreSequence(int &index) const {
    index = 0;
    if (shownNodeId == 0)
        return {};
    QWidget *page = PageControl2->currentWidget();
    ScoreSequence sequence;
    if (page == TreeTab) {
        // The pictures of the shown picture's folder, as the tree orders them.
        QTreeWidgetItem *entry = TreeView1->currentItem();
        if (nodeIdOf(entry) != shownNodeId || behindLockedFolder(entry))
            return {};
        QTreeWidgetItem *folder = entry->parent();
        sequence.name = folder ? folder->text(0) : QStringLiteral("目录");
        sequence.nodeIds = shownPictures(childrenOf(TreeView1, folder));
    } else if (page == BMarkTab || page == SearchTab) {
        const QTreeWidget *list = page == BMarkTab ? TreeView2 : TreeView3;
        if (nodeIdOf(list->currentItem()) != shownNodeId)
            return {};
        sequence.name = page == BMarkTab ? QStringLiteral("书签") : QStringLiteral("查找结果");
        sequence.nodeIds = shownPictures(childrenOf(list, nullptr));
    }
    index = static_cast<int>(sequence.nodeIds.indexOf(shownNodeId));
    if (index < 0) {
        index = 0;
        return {};
    }
    return sequence;
}

void TForm1::Image1Click() {
    // The browser's modal loop would hold back the end of running work, its message and picture.
    if (busy_->running())
        return;
    if (!Image1->hasPicture()) {
        showMessage(noScore);
        return;
    }
    // Bitmaps open nothing; JPEG and GIF pictures open in the browser.
    if (!browsableFormat(shownPictureBytes))
        return;
    int index = 0;
    const ScoreSequence sequence = shownScoreSequence(index);
    const CatalogueNode *shown = catalogue_.find(shownNodeId);
    const QString name = shown ? shown->text() : Edit5->text();
    if (sequence.nodeIds.isEmpty()) {
        runBrowser(Image1->picture(), name, ScoreList(), shownNodeId);
        return;
    }
    QWidget *page = PageControl2->currentWidget();
    QWidget *origin = page == TreeTab ? TreeView1 : page == BMarkTab ? TreeView2 : TreeView3;
    runBrowser(Image1->picture(), name,
               ScoreList(static_cast<int>(sequence.nodeIds.size()), index,
                         [this, ids = sequence.nodeIds](int at) { return loadScore(ids.at(at)); }),
               shownNodeId, sequence, origin);
}

void TForm1::openBrowserOn(const ScoreSequence &sequence, int index, QWidget *origin) {
    if (busy_->running())
        return;
    if (index < 0 || index >= sequence.nodeIds.size())
        return;
    ScoreList scores(static_cast<int>(sequence.nodeIds.size()), index,
                     [this, ids = sequence.nodeIds](int at) { return loadScore(ids.at(at)); });
    // A score that cannot be shown gives its place to the next one that can.
    std::optional<std::pair<int, TurnedScore>> first = scores.firstFrom(index);
    if (!first) {
        showMessage(noScore);
        return;
    }
    scores.setCurrent(first->first);
    runBrowser(first->second.picture, first->second.name, std::move(scores), first->second.nodeId, sequence,
               origin);
}

std::optional<TurnedScore> TForm1::loadScore(int id) {
    if (!ADOConnection1.isOpen())
        return std::nullopt;
    const std::optional<ShownRow> row = ADOConnection1.readShownRow(id);
    // Folders, rows gone and pictures the browser does not show are passed over.
    if (!row || row->Folder != 0)
        return std::nullopt;
    const char *format = browsableFormat(row->Pic);
    if (!format)
        return std::nullopt;
    const CatalogueNode *node = catalogue_.find(id);
    try {
        return TurnedScore{decodeStoredPicture(row->Pic, format), node ? node->text() : QString(), id};
    } catch (const std::exception &) {
        // Bytes that do not decode: the next score is shown instead.
        return std::nullopt;
    }
}

void TForm1::runBrowser(const QImage &picture, const QString &name, ScoreList scores, int nodeId,
                        const ScoreSequence &sequence, QWidget *origin) {
    TForm3 browser(picture, this);
    browser.setViewMode(viewMode_);
    browser.showMarks(markAccess(), nodeId, MarkOverlay->marksShown());
    // A mode chosen in the browser is the window's too, and is kept.
    connect(&browser, &TForm3::viewModeChosen, this, guardedSlot(this, &TForm1::chooseViewMode));
    const int opened = scores.current();
    const bool turning = scores.count() > 0;
    browser.turnThrough(std::move(scores), name);
    Dialogs::current().execModal(browser);
    // Marks written in the browser show here too.
    if (markedNodeId_ != 0)
        showMarksOf(markedNodeId_);
    // The player comes back to the score the browser ended on.
    if (turning && browser.scores().current() != opened)
        selectTurnedScore(sequence, browser.scores().current(), origin);
}

void TForm1::selectTurnedScore(const ScoreSequence &sequence, int index, QWidget *origin) {
    if (index < 0 || index >= sequence.nodeIds.size())
        return;
    const int id = sequence.nodeIds.at(index);
    if (origin == SetListView) {
        // The set list's rows are the sequence, one for one.
        if (index < SetListView->count())
            SetListView->setCurrentRow(index);
        return;
    }
    auto *list = qobject_cast<QTreeWidget *>(origin);
    if (!list)
        return;
    for (QTreeWidgetItemIterator entry(list); *entry; ++entry)
        if (nodeIdOf(*entry) == id) {
            list->setCurrentItem(*entry);
            list->scrollToItem(*entry);
            return;
        }
}
