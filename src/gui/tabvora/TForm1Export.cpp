// Scores out again: "导出曲谱…" writes a folder of the library, with everything below it, into a
// chosen directory as files; and the menu entries of the library's copies (TForm1Backup).
#include "TForm1.h"

#include "AnnotationStore.h"
#include "BusyState.h"
#include "Dialogs.h"
#include "HandlerGuard.h"
#include "LibraryExport.h"
#include "NodeItem.h"
#include "ObjectNames.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTreeWidget>

#include <functional>

namespace {

// The export as the user sees it: each picture with its number in the progress dialog, and the
// dialog's cancel button.
class ExportProgress final : public ExportObserver {
public:
    explicit ExportProgress(BusyWork &work) : work_(work) {}
    bool cancelled() override { return work_.cancelled(); }
    void writing(const QString &fileName, int number, int total) override {
        work_.showFileName(QStringLiteral("第 %1 / %2 张：%3").arg(number).arg(total).arg(fileName));
    }

private:
    BusyWork &work_;
};

} // namespace

void TForm1::createLibraryCopyMenus() {
    auto item = [this](const char *name, const QString &caption, const QString &hint,
                       void (TForm1::*handler)()) {
        auto *action = named(new QAction(caption, this), name);
        action->setStatusTip(hint);
        action->setToolTip(hint);
        connect(action, &QAction::triggered, this, guardedSlot(this, handler));
        return action;
    };
    ExportScoresMenu =
        item("ExportScoresMenu", QStringLiteral("导出曲谱…"),
             QStringLiteral("把选中的目录及其下的所有曲谱导出为文件"), &TForm1::ExportScoresMenuClick);
    BackupLibraryMenu = item("BackupLibraryMenu", QStringLiteral("备份曲谱库…"),
                             QStringLiteral("把整个曲谱库备份到一个文件"), &TForm1::BackupLibraryMenuClick);
    RestoreLibraryMenu = item("RestoreLibraryMenu", QStringLiteral("恢复曲谱库…"),
                              QStringLiteral("用备份文件替换现在的曲谱库"), &TForm1::RestoreLibraryMenuClick);
    // After the import, before the password and the exit.
    F1->insertActions(PassMenu, {ExportScoresMenu, BackupLibraryMenu, RestoreLibraryMenu});
    F1->insertSeparator(PassMenu);
    ExportPMenu = item("ExportPMenu", QStringLiteral("导出曲谱…"), QStringLiteral("把这个目录导出为文件"),
                       &TForm1::ExportScoresMenuClick);
    TreePopupMenu->insertAction(ImportPMenu, ExportPMenu);
}

bool TForm1::hasMarksBelow(QTreeWidgetItem *folder) {
    std::vector<int> marked;
    runGuarded([&] { marked = annotations::annotatedNodes(ADOConnection1.connection()); });
    if (marked.empty())
        return false;
    const QSet<int> markedIds(marked.begin(), marked.end());
    // Below the folder in the catalogue; a shut locked folder's scores are not in the tree and not
    // counted, which only leaves the question out.
    std::function<bool(QTreeWidgetItem *)> below = [&](QTreeWidgetItem *entry) {
        for (int i = 0; i < entry->childCount(); ++i)
            if (markedIds.contains(nodeIdOf(entry->child(i))) || below(entry->child(i)))
                return true;
        return false;
    };
    return below(folder);
}

void TForm1::ExportScoresMenuClick() {
    showCataloguePage();
    NodeItem *folder = selectedNode(TreeView1);
    if (!folder || !folder->isFolder()) {
        showInformation(QStringLiteral("请先选择要导出的目录!"));
        return;
    }
    // A locked folder that the user has not opened in the tree asks for its password, as opening it
    // would; one refused stays out of the export with everything below it.
    QSet<int> leftOut;
    QStringList leftOutNames;
    for (QTreeWidgetItemIterator it(folder); *it; ++it) {
        QTreeWidgetItem *entry = *it;
        // The iterator goes on past the folder's subtree.
        bool inside = false;
        for (QTreeWidgetItem *up = entry; up; up = up->parent())
            if (up == folder)
                inside = true;
        if (!inside)
            break;
        bool belowLeftOut = false;
        for (QTreeWidgetItem *up = entry->parent(); up && !belowLeftOut; up = up->parent())
            belowLeftOut = leftOut.contains(nodeIdOf(up));
        const NodeItem *node = asNode(entry);
        if (belowLeftOut || !node || node->kind() != LockedFolderNode || entry->isExpanded() ||
            entry->childCount() == 0)
            continue;
        if (!askPassword(QStringLiteral("访问"), node->record()->Pass,
                         QStringLiteral("目录“%1”已加密, 请输入它的密码以便导出:").arg(node->text(0)))) {
            leftOut.insert(node->nodeId());
            leftOutNames << node->text(0);
        }
    }
    if (leftOut.contains(folder->nodeId())) {
        showInformation(QStringLiteral("密码不正确, 加密目录“%1”没有导出。").arg(folder->text(0)));
        return;
    }
    const QString directory = Dialogs::current().chooseDirectory(QStringLiteral("选择导出曲谱的目录:"));
    if (directory.isEmpty())
        return;
    // Marks always go beside their picture as an overlay; a copy with them drawn in is asked for,
    // and only where there are marks to draw.
    ExportOptions options;
    if (hasMarksBelow(folder))
        options.annotatedCopies =
            Dialogs::current().askWithButtons(
                QStringLiteral("导出曲谱"),
                QStringLiteral("目录中有带标注的曲谱。标注会另存为透明的 PNG 图片, 放在曲谱旁边。\n"
                               "是否再导出一份标注画在曲谱上的副本?"),
                QStringLiteral("同时导出副本"), QStringLiteral("只导出曲谱和标注")) == Dialogs::Answer::Yes;
    const int folderId = folder->nodeId();
    busy().run(
        this, {.caption = QStringLiteral("正在导出曲谱,请等待..."), .heldBack = commandSurfaces()},
        [this, folderId, directory, leftOut, options](BusyWork &work) {
            const LibrarySession::Lease lease(ADOConnection1);
            ExportProgress progress(work);
            return exportFolder(ADOConnection1.connection(), folderId, directory, leftOut, progress, options);
        },
        [leftOutNames](BusyOutcome<ExportReport> outcome) {
            const ExportReport &report = outcome.get();
            QString text = report.cancelled
                               ? QStringLiteral("导出已取消, 已导出 %1 张曲谱到:\n%2").arg(report.pictures)
                               : QStringLiteral("已导出 %1 张曲谱到:\n%2").arg(report.pictures);
            text = text.arg(QDir::toNativeSeparators(report.directory));
            if (!leftOutNames.isEmpty())
                text += QStringLiteral("\n\n没有输入密码的加密目录没有导出: ") +
                        leftOutNames.join(QStringLiteral("、"));
            if (!report.marksLeftOut.isEmpty())
                text += QStringLiteral("\n\n这些曲谱的标注已损坏或无法读取, 导出时没有带上标注: ") +
                        report.marksLeftOut.join(QStringLiteral("、"));
            showInformation(text);
        });
}
