// Adding score pictures: by the file dialog, by importing a directory tree and by dropping files.
#include "TForm1.h"

#include "BusyState.h"
#include "Dialogs.h"
#include "DirectoryImport.h"
#include "FileNameText.h"
#include "HandlerGuard.h"
#include "NodeItem.h"
#include "PdfImport.h"
#include "PictureFiles.h"
#include "WriteBatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTreeWidget>

#include <exception>
#include <functional>

#include <sys/stat.h>

namespace {

// An import as the user sees it, told on the worker: the progress dialog shows each file and hears
// the cancel button, and every new row gets its catalogue entry on the window's thread, a few rows
// behind the worker at most (BusyWork::reportsAhead).
class CatalogueReports final : public ImportObserver {
public:
    using AddEntry = std::function<void(int parentId, const std::shared_ptr<NodeRecord> &record, int kind)>;

    CatalogueReports(BusyWork &work, AddEntry addEntry) : work_(work), addEntry_(std::move(addEntry)) {}

    bool cancelled() override { return work_.cancelled(); }
    // The file under way with its number among the pictures this import stores, so that a long
    // import shows how far it has come.
    void showFileName(const QString &fileName) override {
        work_.showFileName(QStringLiteral("第 %1 张：%2").arg(added_ + 1).arg(fileName));
    }
    void folderAdded(int parentId, const std::shared_ptr<NodeRecord> &record) override {
        work_.report([add = addEntry_, parentId, record] { add(parentId, record, FolderNode); });
    }
    void pictureAdded(int folderId, const std::shared_ptr<NodeRecord> &record) override {
        ++added_;
        work_.report([add = addEntry_, folderId, record] { add(folderId, record, PictureNode); });
    }

private:
    BusyWork &work_;
    AddEntry addEntry_;
    int added_ = 0; // the worker's own
};

// An error that ended an import, and whether rows written before it were lost with the batch the
// engine rolled back, so that the catalogue must be read again.
struct ImportFailure {
    std::exception_ptr error;
    bool rowsLost = false;
};

// One chosen or dropped file into a folder: a picture as it is, a PDF as a folder of its pages; a
// PDF that gives no pages is noted in the report.
void addScoreFile(LibrarySession &library, WriteBatch &batch, int folderId, const PictureFile &file,
                  ImportObserver &observer, ImportReport &report) {
    observer.showFileName(file.fileName);
    if (std::optional<QString> skipped =
            whyNotStorable(file.nativePath, file.path, library.connection().maxLength())) {
        report.skipped << *std::move(skipped);
        return;
    }
    if (!isPdfFile(file.fileName)) {
        batch.beforeWrite();
        observer.pictureAdded(folderId, library.addPicture(folderId, file));
        batch.pictureWritten();
        return;
    }
    if (const QString failure = importPdf(
            library, batch, [folderId] { return folderId; }, file, observer);
        !failure.isEmpty())
        report.unreadable << failure;
}

// What an operation could not take is never left out in silence: names that could not be read as
// text, PDF files that gave no pages or not all of them, and files passed over as no regular files
// or too large.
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
    reportLeftOut(QStringLiteral("有 %1 个文件不是普通文件或太大, 已跳过:"), report.skipped);
}

bool isDirectory(const QByteArray &nativePath) {
    struct stat status {};
    return ::stat(nativePath.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

void TForm1::importIntoCatalogue(
    const QString &caption, QTreeWidgetItem *target,
    std::function<ImportReport(LibrarySession &, WriteBatch &, ImportObserver &)> import,
    std::function<void(const ImportReport &, int firstPictureId)> finished) {
    // The target and the folders made below it, by ID, and the first picture added; read and
    // written on the window's thread only.
    auto folderEntries = std::make_shared<QHash<int, QTreeWidgetItem *>>();
    folderEntries->insert(nodeIdOf(target), target);
    auto firstPicture = std::make_shared<int>(0);
    CatalogueReports::AddEntry addEntry =
        [this, folderEntries, firstPicture](int parentId, const std::shared_ptr<NodeRecord> &record,
                                            int kind) {
            QTreeWidgetItem *entry = appendCatalogueEntry(folderEntries->value(parentId), record, kind);
            if (kind != PictureNode)
                folderEntries->insert(record->ID, entry);
            else if (*firstPicture == 0)
                *firstPicture = record->ID;
        };
    // Whatever ends the writes, the open batch is committed before anything is shown.
    auto failure = std::make_shared<ImportFailure>();
    busy().run(
        this, {.caption = caption, .heldBack = commandSurfaces(), .notRepainted = TreeView1},
        [this, import = std::move(import), addEntry, failure](BusyWork &work) {
            const LibrarySession::Lease lease(ADOConnection1);
            WriteBatch batch(ADOConnection1);
            CatalogueReports reports(work, addEntry);
            try {
                ImportReport report = import(ADOConnection1, batch, reports);
                batch.commit();
                return report;
            } catch (...) {
                failure->error = std::current_exception();
                failure->rowsLost = !batch.finish();
                return ImportReport{};
            }
        },
        [this, failure, firstPicture, finished = std::move(finished)](BusyOutcome<ImportReport> outcome) {
            if (failure->error) {
                // The catalogue shows exactly what the library holds before the error is told.
                if (failure->rowsLost)
                    runGuarded([this] { LoadTrees(); });
                std::rethrow_exception(failure->error);
            }
            finished(outcome.get(), *firstPicture);
        });
}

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
    ExpandWholeTree();
    const int folderId = folderEntry->nodeId();
    importIntoCatalogue(
        QStringLiteral("正在添加曲谱,请等待..."), folderEntry,
        [files, folderId](LibrarySession &library, WriteBatch &batch, ImportObserver &observer) {
            ImportReport report;
            for (const QString &file : files) {
                if (observer.cancelled())
                    break;
                addScoreFile(library, batch, folderId, PictureFile::fromPath(file), observer, report);
            }
            return report;
        },
        [this](const ImportReport &report, int firstPictureId) {
            // The user has answered for each locked folder before the work began: the reload
            // opens what was open and asks nothing again.
            const QSet<int> openLocked = openLockedFolders();
            LoadTrees();
            RefreshNodeCounts();
            setAcceptDrops(true);
            expandWholeTreeAgain(openLocked);
            showAddedPicture(firstPictureId);
            reportLeftOut(report);
        });
}

void TForm1::showAddedPicture(int id) {
    // Only where the user may see it: a picture in a folder that stays locked stays unselected.
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
        if (nodeIdOf(*it) != id)
            continue;
        for (const QTreeWidgetItem *folder = (*it)->parent(); folder; folder = folder->parent())
            if (!folder->isExpanded())
                return;
        TreeView1->setCurrentItem(*it);
        TreeView1->scrollToItem(*it);
        return;
    }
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
    const int targetId = nodeIdOf(target);
    // The directory is read on the worker.
    importIntoCatalogue(
        QStringLiteral("正在导入曲谱,请等待..."), target,
        [targetId, fullPath](LibrarySession &library, WriteBatch &batch, ImportObserver &observer) {
            return importDirectory(library, batch, targetId, fullPath, observer);
        },
        [this](const ImportReport &report, int) {
            TreeView1->sortItems(0, Qt::AscendingOrder);
            catalogue_.sort();
            RefreshNodeCounts();
            reportLeftOut(report);
        });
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
    const int targetId = nodeIdOf(target);
    importIntoCatalogue(
        QStringLiteral("正在添加曲谱,请等待..."), target,
        [nativePaths, targetId](LibrarySession &library, WriteBatch &batch, ImportObserver &observer) {
            ImportReport report;
            for (const QByteArray &path : nativePaths) {
                if (observer.cancelled())
                    break;
                const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
                if (!(isPictureFileName(name) || isPdfFileName(name)) || isDirectory(path))
                    continue;
                const std::optional<QString> text = decodeFilePath(path);
                if (!text) {
                    report.undecodable << readableFilePath(path);
                    continue;
                }
                addScoreFile(library, batch, targetId, PictureFile{path, *text, QFileInfo(*text).fileName()},
                             observer, report);
            }
            return report;
        },
        [this](const ImportReport &report, int) {
            RefreshNodeCounts();
            reportLeftOut(report);
        });
}
