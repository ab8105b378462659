// Adding score pictures: by the file dialog, by importing a directory tree and by dropping files.
#include "TForm1.h"

#include "Dialogs.h"
#include "DirectoryImport.h"
#include "LongOperation.h"
#include "NodeItem.h"
#include "PictureFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTreeWidget>

#include <functional>

namespace {

// An import as the user sees it: the progress dialog hears the user, and every new row gets its
// catalogue entry at once, so the tree always shows what the library holds.
class ImportProgress final : public ImportObserver {
public:
    using AddEntry = std::function<QTreeWidgetItem *(QTreeWidgetItem *parentEntry,
                                                     std::shared_ptr<NodeRecord> record, int kind)>;

    ImportProgress(LongOperation &operation, QTreeWidgetItem *target, AddEntry addEntry)
        : operation_(operation), addEntry_(std::move(addEntry)), folderEntries_{{nodeIdOf(target), target}} {}

    bool keepGoing() override { return operation_.keepGoing(); }
    bool cancelled() override { return operation_.progress().Cancelled; }
    void showFileName(const QString &fileName) override { operation_.showFileName(fileName); }
    void folderAdded(int parentId, const std::shared_ptr<NodeRecord> &record) override {
        folderEntries_.insert(record->ID, addEntry_(folderEntries_.value(parentId), record, FolderNode));
    }
    void pictureAdded(int folderId, const std::shared_ptr<NodeRecord> &record) override {
        addEntry_(folderEntries_.value(folderId), record, PictureNode);
    }

private:
    LongOperation &operation_;
    AddEntry addEntry_;
    // The import's target and the folders it made, by ID.
    QHash<int, QTreeWidgetItem *> folderEntries_;
};

} // namespace

void TForm1::AddPicMenuClick() {
    showCataloguePage();
    NodeItem *folderEntry = selectedNode(TreeView1);
    if (!folderEntry || !folderEntry->isFolder()) {
        showInformation(QStringLiteral("请先选择一个根目录!"));
        return;
    }
    const QStringList files =
        Dialogs::current().openFiles(QStringLiteral("添加图片曲谱:"), OpenPictureDialog1Filter, false);
    if (files.isEmpty())
        return;
    {
        LongOperation operation(this, {QStringLiteral("正在添加曲谱,请等待...")}, commandSurfaces(),
                                TreeView1);
        ExpandWholeTree();
        for (const QString &file : files) {
            if (!operation.keepGoing())
                break;
            operation.showFileName(QFileInfo(file).fileName());
            addPictureEntry(folderEntry, file);
        }
    }
    LoadTrees();
    RefreshNodeCounts();
    setAcceptDrops(true);
    ExpandWholeTree();
}

void TForm1::InFolderMenuClick() {
    showCataloguePage();
    NodeItem *selected = selectedNode(TreeView1);
    if (!selected) {
        showError(QStringLiteral("必须先选择一个目录,以便导入曲谱图片!"));
        return;
    }
    // A picture imports into its folder; a picture at the root imports to the root.
    QTreeWidgetItem *target = selected;
    if (!selected->isFolder()) {
        target = selected->parent();
        TreeView1->setCurrentItem(target);
    }
    const QString directory = Dialogs::current().chooseDirectory(QStringLiteral("选择曲谱图片目录:"));
    if (directory.isEmpty())
        return;
    const QString fullPath = QDir(directory).absolutePath();
    showMessage(QDir::toNativeSeparators(fullPath));
    {
        LongOperation operation(this, {QStringLiteral("正在导入曲谱,请等待...")}, commandSurfaces(),
                                TreeView1);
        ImportProgress progress(
            operation, target,
            [this](QTreeWidgetItem *parentEntry, std::shared_ptr<NodeRecord> record, int kind) {
                return appendCatalogueEntry(parentEntry, std::move(record), kind);
            });
        importDirectory(ADOConnection1, nodeIdOf(target), fullPath, progress);
        TreeView1->sortItems(0, Qt::AscendingOrder);
        catalogue_.sort();
    }
    RefreshNodeCounts();
}

void TForm1::DropFiles(const QStringList &paths) {
    showCataloguePage();
    NodeItem *selected = selectedNode(TreeView1);
    if (!selected) {
        showWarning(QStringLiteral("必须先选择一个目录,以便添加曲谱图片!"));
        return;
    }
    // A picture's folder takes the files; beside a picture at the root they go to the root.
    QTreeWidgetItem *target = selected->isFolder() ? selected : selected->parent();
    if (target != selected)
        TreeView1->setCurrentItem(target);
    {
        LongOperation operation(this, {QStringLiteral("正在添加曲谱,请等待...")}, commandSurfaces(),
                                TreeView1);
        for (const QString &path : paths) {
            if (!operation.keepGoing())
                break;
            const QFileInfo file(path);
            if (file.isDir() || !isPictureFile(file.fileName()))
                continue;
            operation.showFileName(file.fileName());
            addPictureEntry(target, file.absoluteFilePath());
        }
    }
    RefreshNodeCounts();
}
