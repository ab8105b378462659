// Editing the catalogue one node at a time: new folders, delete, rename, the note, replacing and
// saving pictures, and moving a node by dragging it in the tree.
#include "TForm1.h"

#include "ApplicationTitle.h"
#include "Dialogs.h"
#include "LibraryRows.h"
#include "NodeItem.h"
#include "NoteDialog.h"
#include "PictureControl.h"
#include "PictureDecoding.h"
#include "SaveName.h"
#include "TextBytes.h"
#include "WaitCursor.h"
#include "WholeFile.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Walks up from entry through its parents. It is true when ancestor is entry itself or any of
// entry's ancestors, which the drop uses to refuse a folder moved into itself or below itself.
bool isInside(const QTreeWidgetItem *entry, const QTreeWidgetItem *ancestor) {
    for (; entry; entry = entry->parent())
        if (entry == ancestor)
            return true;
    return false;
}

} // namespace

// A cancelled dialog adds nothing, but an empty name is not refused here. The new top-level folder
// becomes current before the counts are refreshed.
void TForm1::PFolderMenuClick() {
    showCataloguePage();
    const std::optional<QString> name =
        Dialogs::current().inputBox(QStringLiteral("新建"), QStringLiteral("根目录名称：："), QString());
    if (!name)
        return;
    TreeView1->setCurrentItem(addFolderEntry(nullptr, *name));
    RefreshNodeCounts();
}

void TForm1::SFolderMenuClick() {
    showCataloguePage();
    NodeItem *selected = selectedNode(TreeView1);
    if (!selected) {
        showInformation(QStringLiteral("请选择一个目录,以便建立子目录!"));
        return;
    }
    // A selected score puts the new folder beside it. A top-level score has no parent, so the
    // folder then goes at the top level.
    QTreeWidgetItem *parent = selected->isFolder() ? selected : selected->parent();
    const std::optional<QString> name =
        Dialogs::current().inputBox(QStringLiteral("新建"), QStringLiteral("子目录名称：："), QString());
    if (!name)
        return;
    TreeView1->setCurrentItem(addFolderEntry(parent, *name));
    RefreshNodeCounts();
}

void TForm1::DelMenuClick() {
    // On the bookmark page, delete removes the bookmark. Only the catalogue page deletes nodes.
    if (PageControl2->currentWidget() == BMarkTab) {
        DelPMenuClick();
        return;
    }
    if (PageControl2->currentWidget() != TreeTab)
        return;
    NodeItem *selected = selectedNode(TreeView1);
    if (!selected)
        return;
    const QString question =
        selected->isFolder()
            ? QStringLiteral("确认删除目录:") + selected->text(0) + QStringLiteral("\n及以下的所有内容吗?")
            : QStringLiteral("确认删除曲谱:") + selected->text(0) + QStringLiteral("吗?");
    if (Dialogs::current().messageBox(applicationTitle(), question, Dialogs::Icon::Information,
                                      Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
        return;
    // The whole subtree goes in one transaction, so the table never keeps part of it.
    std::vector<int> ids = catalogue_.idsBelow(selected->nodeId());
    ADOConnection1.deleteSubtree(selected->nodeId(), ids);
    // The node's own id joins its descendants' after the database call, so every bookmark and
    // search entry of the subtree, the node included, is removed.
    ids.push_back(selected->nodeId());
    catalogue_.remove(selected->nodeId());
    // Deleting the item also deletes its child items. Its id is read beforehand, since the pointer
    // is dangling afterwards.
    delete selected;
    removeListEntries(QSet<int>(ids.begin(), ids.end()));
    RefreshNodeCounts();
}

void TForm1::RenameMenuClick() {
    showCataloguePage();
    NodeItem *selected = selectedNode(TreeView1);
    if (!selected)
        return;
    const std::optional<QString> name =
        Dialogs::current().inputBox(QStringLiteral("重命名"), QStringLiteral("输入新名称：："), QString());
    // A cancelled or empty name, or one equal to the stored name, changes nothing.
    if (!name || name->isEmpty() || *name == selected->record()->FName)
        return;
    ADOConnection1.storeName(selected->nodeId(), *name);
    selected->record()->FName = cutToBytes(*name, nodeNameBytes);
    // The tree shows the name as typed; its record keeps the name as stored.
    selected->setText(0, *name);
    catalogue_.setText(selected->nodeId(), *name);
    // The bookmark and search entries of the node share its record; their texts follow.
    for (QTreeWidget *list : {TreeView2, TreeView3})
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (NodeItem *entry = asNode(list->topLevelItem(i));
                entry && entry->record() == selected->record())
                entry->setText(0, *name);
}

// The note and the picture that are edited are those on screen, whichever list showed them: the
// tree's selection may be another node while a bookmark or a search result is shown.
void TForm1::NoteMenuClick() {
    const CatalogueNode *shown = catalogue_.find(shownNodeId);
    if (!shown)
        return;
    // The id is taken before the modal dialog. If another node is shown when it closes, the note
    // is not written to it.
    const int id = shown->id();
    TForm2 dialog(this);
    dialog.Memo1->setPlainText(Memo1->toPlainText());
    dialog.setWindowTitle(dialog.windowTitle() + QStringLiteral("--[") + shown->text() + QStringLiteral("]"));
    if (Dialogs::current().execModal(dialog) != QDialog::Accepted || shownNodeId != id)
        return;
    const QString note = dialog.Memo1->toPlainText();
    ADOConnection1.storeNote(id, note);
    Memo1->setPlainText(note);
}

void TForm1::Image1DblClick() {
    // Only a score's picture can be replaced; a folder has none.
    if (const CatalogueNode *shown = catalogue_.find(shownNodeId); shown && !shown->isFolder())
        ChangePicture(shown->id());
}

void TForm1::ChangePicture(int id) {
    // Only the first chosen file is used, and no choice changes nothing.
    const QStringList files =
        Dialogs::current().openFiles(QStringLiteral("更改曲谱"), OpenPictureDialog1Filter, false);
    if (files.isEmpty())
        return;
    // The database gets the file first. The same file is then read again to show it, which happens
    // only if its extension has a decoder.
    ADOConnection1.replacePicture(id, files.first());
    const QByteArray bytes = libraryrows::readWholeFile(files.first());
    if (const char *format = pictureFormatFor(libraryrows::lowerCaseExtension(files.first())))
        showPicture(decodeStoredPicture(bytes, format), bytes);
}

void TForm1::SaveAsMenuClick() {
    // With a picture on screen, its own bytes are saved. Otherwise the catalogue's selected score
    // is read from the database, and a folder or no selection saves nothing.
    if (Image1->hasPicture() && shownPictureBytes.size() >= 2) {
        // The picture's own bytes tell its format.
        const QString extension = extensionBySignature(shownPictureBytes);
        if (extension.isEmpty())
            return;
        const QString name =
            askSaveName(QStringLiteral("另存曲谱"), QStringLiteral("*%1|*%1").arg(extension), extension);
        if (!name.isEmpty())
            writeWholeFile(name, shownPictureBytes);
        return;
    }
    showCataloguePage();
    if (NodeItem *selected = selectedNode(TreeView1); selected && !selected->isFolder()) {
        WaitCursor busy;
        SaveStoredPicture(selected->nodeId());
    }
}

void TForm1::SaveStoredPicture(int id) {
    const libraryrows::StoredPicture picture = ADOConnection1.readStoredPicture(id);
    const QString name =
        askSaveName(QStringLiteral("曲谱另存为:"), QStringLiteral("*%1|*%1").arg(picture.Ext), picture.Ext);
    // An empty name, from a cancelled dialog, writes nothing.
    if (!name.isEmpty())
        writeWholeFile(name, picture.Pic);
}

// Opens a collapsed folder under the cursor and scrolls while the cursor is near an edge. For
// example, with a font line of 16 and a viewport of 400, a position above 16 scrolls up and one
// below 368 scrolls down.
void TForm1::TreeView1DragOver(const QPoint &position) {
    if (NodeItem *under = asNode(TreeView1->itemAt(position));
        under && under->kind() == FolderNode && !under->isExpanded())
        under->setExpanded(true);
    QScrollBar *bar = TreeView1->verticalScrollBar();
    // No scrolling when the content fits the viewport.
    if (bar->maximum() <= 0)
        return;
    const int h = QFontMetrics(TreeView1->font()).height();
    if (position.y() < h)
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (position.y() > TreeView1->viewport()->height() - h - 16)
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void TForm1::TreeView1DragDrop(const QPoint &position) {
    NodeItem *dragged = selectedNode(TreeView1);
    NodeItem *target = asNode(TreeView1->itemAt(position));
    // Refused are a drop on nothing or on a score, a drop on the node's present parent, and a drop
    // on the dragged node itself or anything below it.
    if (!dragged || !target || !target->isFolder() || target == dragged->parent() ||
        isInside(target, dragged))
        return;
    // The database is changed first, then the tree and the catalogue are made to match it.
    ADOConnection1.storeParent(dragged->nodeId(), target->nodeId());
    // The entry stays selected through the move; nothing else is shown on the way.
    const QSignalBlocker quiet(TreeView1);
    // A top-level item has no parent and must be taken from the tree itself.
    if (QTreeWidgetItem *oldParent = dragged->parent())
        oldParent->removeChild(dragged);
    else
        TreeView1->takeTopLevelItem(TreeView1->indexOfTopLevelItem(dragged));
    target->addChild(dragged);
    catalogue_.move(dragged->nodeId(), target->nodeId());
    // Removing the item may have moved the current entry elsewhere, so the moved node is made
    // current again.
    TreeView1->setCurrentItem(dragged);
}
