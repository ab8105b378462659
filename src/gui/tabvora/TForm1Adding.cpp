// Adding score pictures: by the file dialog, by importing a directory tree and by dropping files.
#include "TForm1.h"

#include "Dialogs.h"
#include "LongOperation.h"
#include "NodeItem.h"
#include "TextBytes.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>

#include <stdexcept>

namespace {

// Only JPEG and bitmap files are taken, whatever the case of their extension.
bool isPictureFile(const QString &name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot).toLower();
    return extension == QLatin1String(".jpg") || extension == QLatin1String(".bmp");
}

// The entry's name: the file name without its four-character extension.
QString pictureName(const QString &fileName) {
    return cutToBytes(fileName.chopped(4), nodeNameBytes);
}

} // namespace

QList<QWidget *> TForm1::commandSurfaces() const {
    return {MainMenu1, Panel13, Panel8, Panel1};
}

void TForm1::showCataloguePage() {
    if (PageControl2->currentWidget() == TreeTab)
        return;
    const QSignalBlocker quiet(PageControl2);
    PageControl2->setCurrentWidget(TreeTab);
    VFmenu->setChecked(true);
}

QTreeWidgetItem *TForm1::addFolderEntry(QTreeWidgetItem *parentEntry, const QString &name) {
    auto record =
        std::make_shared<NodeRecord>(NodeRecord{MaxNodeID() + 1, cutToBytes(name, nodeNameBytes), {}});
    InsertFolderRow(nodeIdOf(parentEntry), *record);
    auto *entry = new NodeItem(record, FolderNode);
    if (parentEntry)
        parentEntry->addChild(entry);
    else
        TreeView1->addTopLevelItem(entry);
    return entry;
}

QTreeWidgetItem *TForm1::addPictureEntry(QTreeWidgetItem *folderEntry, const QString &filePath,
                                         const QString &note) {
    auto record = std::make_shared<NodeRecord>(
        NodeRecord{MaxNodeID() + 1, pictureName(QFileInfo(filePath).fileName()), {}});
    InsertPictureRow(nodeIdOf(folderEntry), *record, filePath, note);
    auto *entry = new NodeItem(record, PictureNode);
    if (folderEntry)
        folderEntry->addChild(entry);
    else
        TreeView1->addTopLevelItem(entry);
    return entry;
}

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
            addPictureEntry(folderEntry, file, file);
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
        QSet<QString> visited;
        ImportDirectory(target, fullPath, operation, visited);
        TreeView1->sortItems(0, Qt::AscendingOrder);
    }
    RefreshNodeCounts();
}

void TForm1::ImportDirectory(QTreeWidgetItem *parentEntry, const QString &directory, LongOperation &operation,
                             QSet<QString> &visited) {
    if (!operation.keepGoing())
        return;
    // A directory reached twice through links is imported once, and a link loop ends.
    const QString canonical = QFileInfo(directory).canonicalFilePath();
    if (visited.contains(canonical))
        return;
    visited.insert(canonical);

    const QDir dir(directory);
    if (!dir.exists() || !dir.isReadable())
        throw std::runtime_error(
            QStringLiteral("无法进入目录 \"%1\"").arg(QDir::toNativeSeparators(directory)).toStdString());
    // In the order the file system lists them, hidden and system entries included.
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);

    QTreeWidgetItem *directoryFolder = nullptr;
    for (const QFileInfo &entry : entries) {
        if (!operation.keepGoing())
            break;
        if (entry.isDir() || !isPictureFile(entry.fileName()))
            continue;
        operation.showFileName(entry.fileName());
        if (!directoryFolder)
            directoryFolder = addFolderEntry(parentEntry, dir.dirName());
        addPictureEntry(directoryFolder, entry.filePath(), entry.fileName());
    }
    if (operation.progress().Cancelled)
        return;
    for (const QFileInfo &entry : entries) {
        if (!operation.keepGoing())
            return;
        if (entry.isDir())
            ImportDirectory(directoryFolder ? directoryFolder : parentEntry, entry.filePath(), operation,
                            visited);
    }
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
            addPictureEntry(target, file.absoluteFilePath(), file.absoluteFilePath());
        }
    }
    RefreshNodeCounts();
}
