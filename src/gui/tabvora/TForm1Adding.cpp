// Adding score pictures: by the file dialog, by importing a directory tree and by dropping files.
#include "TForm1.h"

#include "Dialogs.h"
#include "DirectoryImport.h"
#include "FileNameText.h"
#include "HandlerGuard.h"
#include "LongOperation.h"
#include "NodeItem.h"
#include "PdfImport.h"
#include "PictureFiles.h"
#include "WriteBatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTreeWidget>

#include <functional>

#include <sys/stat.h>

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
    bool waitForEvents() override { return operation_.waitForEvents(); }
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

// Runs the writes of a long operation in batches (WriteBatch). Whatever ends them, the open batch
// is committed before any message is shown; when the engine had to roll it back, the catalogue is
// read again, so that it shows exactly what the library holds.
void writeInBatches(TForm1 &window, LibrarySession &library,
                    const std::function<void(WriteBatch &)> &writes) {
    WriteBatch batch(library);
    try {
        writes(batch);
        batch.commit();
    } catch (...) {
        if (!batch.finish())
            runGuarded([&] { window.LoadTrees(); });
        throw;
    }
}

// What an operation could not take is never left out in silence: names that could not be read as
// text, and PDF files that gave no pages or not all of them.
void reportLeftOut(const QString &heading, const QStringList &paths) {
    if (paths.isEmpty())
        return;
    constexpr int listed = 30;
    QString text = heading.arg(paths.size()) + QLatin1Char('\n');
    text += paths.mid(0, listed).join(QLatin1Char('\n'));
    if (paths.size() > listed)
        text += QStringLiteral("\n……");
    showWarning(text);
}

void reportLeftOut(const ImportReport &report) {
    reportLeftOut(QStringLiteral("有 %1 个文件或目录的名字无法识别, 没有加入曲谱库:"), report.undecodable);
    reportLeftOut(QStringLiteral("有 %1 个 PDF 文件无法转换为曲谱图片:"), report.unreadable);
}

bool isDirectory(const QByteArray &nativePath) {
    struct stat status {};
    return ::stat(nativePath.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

void TForm1::AddPicMenuClick() {
    showCataloguePage();
    NodeItem *folderEntry = selectedNode(TreeView1);
    if (!folderEntry || !folderEntry->isFolder()) {
        showInformation(QStringLiteral("请先选择一个根目录!"));
        return;
    }
    const QStringList files =
        Dialogs::current().openFiles(QStringLiteral("添加图片曲谱:"), AddScoreDialogFilter, false);
    if (files.isEmpty())
        return;
    ImportReport report;
    {
        LongOperation operation(this, {QStringLiteral("正在添加曲谱,请等待...")}, commandSurfaces(),
                                TreeView1);
        ExpandWholeTree();
        writeInBatches(*this, ADOConnection1, [&](WriteBatch &batch) {
            for (const QString &file : files) {
                if (!operation.keepGoing())
                    break;
                addScoreFile(operation, batch, folderEntry, PictureFile::fromPath(file), report);
            }
        });
    }
    LoadTrees();
    RefreshNodeCounts();
    setAcceptDrops(true);
    ExpandWholeTree();
    reportLeftOut(report);
}

void TForm1::addScoreFile(LongOperation &operation, WriteBatch &batch, QTreeWidgetItem *folderEntry,
                          const PictureFile &file, ImportReport &report) {
    operation.showFileName(file.fileName);
    if (!isPdfFile(file.fileName)) {
        batch.beforeWrite();
        addPictureEntry(folderEntry, file);
        batch.pictureWritten();
        return;
    }
    ImportProgress progress(
        operation, folderEntry,
        [this](QTreeWidgetItem *parentEntry, std::shared_ptr<NodeRecord> record, int kind) {
            return appendCatalogueEntry(parentEntry, std::move(record), kind);
        });
    const int folderId = nodeIdOf(folderEntry);
    if (const QString failure = importPdf(
            ADOConnection1, batch, [folderId] { return folderId; }, file, progress);
        !failure.isEmpty())
        report.unreadable << failure;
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
    ImportReport report;
    {
        LongOperation operation(this, {QStringLiteral("正在导入曲谱,请等待...")}, commandSurfaces(),
                                TreeView1);
        ImportProgress progress(
            operation, target,
            [this](QTreeWidgetItem *parentEntry, std::shared_ptr<NodeRecord> record, int kind) {
                return appendCatalogueEntry(parentEntry, std::move(record), kind);
            });
        writeInBatches(*this, ADOConnection1, [&](WriteBatch &batch) {
            report = importDirectory(ADOConnection1, batch, nodeIdOf(target), fullPath, progress);
        });
        TreeView1->sortItems(0, Qt::AscendingOrder);
        catalogue_.sort();
    }
    RefreshNodeCounts();
    reportLeftOut(report);
}

void TForm1::DropFiles(const QStringList &paths) {
    QList<QByteArray> nativePaths;
    for (const QString &path : paths)
        nativePaths << QFile::encodeName(QFileInfo(path).absoluteFilePath());
    DropFiles(nativePaths);
}

void TForm1::DropFiles(const QList<QByteArray> &nativePaths) {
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
    ImportReport report;
    {
        LongOperation operation(this, {QStringLiteral("正在添加曲谱,请等待...")}, commandSurfaces(),
                                TreeView1);
        writeInBatches(*this, ADOConnection1, [&](WriteBatch &batch) {
            for (const QByteArray &path : nativePaths) {
                if (!operation.keepGoing())
                    break;
                const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
                if (!(isPictureFileName(name) || isPdfFileName(name)) || isDirectory(path))
                    continue;
                const std::optional<QString> text = decodeFilePath(path);
                if (!text) {
                    report.undecodable << readableFilePath(path);
                    continue;
                }
                addScoreFile(operation, batch, target, PictureFile{path, *text, QFileInfo(*text).fileName()},
                             report);
            }
        });
    }
    RefreshNodeCounts();
    reportLeftOut(report);
}
