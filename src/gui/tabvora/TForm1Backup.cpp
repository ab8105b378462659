// Copies of the whole library: "备份曲谱库…" writes one while the program runs, on a worker of its
// own and beside any other work (a read that never holds the window's commands back), and
// "恢复曲谱库…" replaces the library by one after a question, keeping the old library.
#include "TForm1.h"

#include "BusyState.h"
#include "Dialogs.h"
#include "HandlerGuard.h"
#include "LibraryBackup.h"
#include "NodeItem.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QListWidget>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

// A backup under way: its cancel flag, how far it has come and its worker.
struct BackupRun {
    // Set only by stopBackup. The progress callback returns its negation, so the copy goes on only
    // while this stays false.
    std::atomic<bool> cancel = false;
    // Starts at -1, below any value the callback computes (0 to 100), so the first report always
    // differs and posts a hint.
    std::atomic<int> percent = -1;
    // The continuation in BackupLibraryMenuClick hangs on this future, and stopBackup blocks on
    // it.
    QFuture<void> worker;
};

namespace {

const QString backupFilter = QStringLiteral("曲谱库备份 (*.pdb)|*.pdb;|所有文件 (*)|*");

// What the worker answers: done, cancelled, or the failure's text.
struct BackupOutcome {
    // Stays false when backupLibrary threw or returned false. A cancelled run has this false and
    // an empty failure, so the continuation shows nothing.
    bool done = false;
    // Text of the std::exception caught on the worker. When it is non-empty, it wins over done in
    // the continuation.
    QString failure;
};

} // namespace

void TForm1::BackupLibraryMenuClick() {
    if (!ADOConnection1.isOpen()) {
        showError(QStringLiteral("曲谱库没有打开, 无法备份。"));
        return;
    }
    if (backup_) {
        showInformation(QStringLiteral("曲谱库正在备份, 请等这次备份完成。"));
        return;
    }
    // The default name sits in the home folder and carries the current date as yyyyMMdd. An empty
    // result means the dialog was cancelled.
    QString target = Dialogs::current().saveFile(
        QStringLiteral("备份曲谱库"), backupFilter,
        QDir::home().filePath(QStringLiteral("曲谱库备份-%1.pdb")
                                  .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))));
    if (target.isEmpty())
        return;
    // A name without a suffix gets .pdb, so "copy" becomes "copy.pdb", while "copy.bak" keeps its
    // own suffix. The check below runs on the suffixed name.
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".pdb");
    const QString path = ADOConnection1.path();
    // Absolute paths are compared, so differently written names of the same file match. The file
    // previousLibraryPath gives is refused as well.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(path).absoluteFilePath() ||
        QFileInfo(target).absoluteFilePath() == QFileInfo(previousLibraryPath(path)).absoluteFilePath()) {
        showError(QStringLiteral("不能把曲谱库备份到它自己的文件上, 请另选一个文件。"));
        return;
    }
    // Path and key are captured by value, so the worker reads nothing from ADOConnection1.
    const QByteArray key = ADOConnection1.key();
    auto run = std::make_shared<BackupRun>();
    // Set before the worker starts, so the busy check above and stopBackup see this run from here
    // on.
    backup_ = run;
    DisplayHint(QStringLiteral("正在备份曲谱库..."));
    auto outcome = std::make_shared<BackupOutcome>();
    run->worker = QtConcurrent::run([this, run, outcome, path, key, target] {
        try {
            outcome->done = backupLibrary(path, key, target, [this, run](qint64 remaining, qint64 total) {
                // Percent done from the bytes left: total 200 with 50 remaining gives 100*150/200
                // = 75. A zero total counts as 100. The product is taken in qint64 before
                // narrowing.
                const int percent = total > 0 ? static_cast<int>(100 * (total - remaining) / total) : 100;
                // exchange stores the new value and returns the old one, so a hint is queued only
                // when the whole percent changes.
                if (run->percent.exchange(percent) != percent)
                    // Dropped with the window, should it go first.
                    QMetaObject::invokeMethod(
                        this,
                        [this, run, percent] {
                            // Checked on the window's thread, so a hint from a run that stopBackup
                            // dropped or a newer run replaced is not shown.
                            if (backup_ == run)
                                DisplayHint(QStringLiteral("正在备份曲谱库: %1%").arg(percent));
                        },
                        Qt::QueuedConnection);
                return !run->cancel;
            });
        } catch (const std::exception &error) {
            outcome->failure = QString::fromUtf8(error.what());
        }
    });
    // Runs on this object's thread once the worker has returned or thrown.
    run->worker.then(this, [this, run, outcome, target] {
        // stopBackup has already moved backup_ out, so a later run held there is left alone.
        if (backup_ == run)
            backup_.reset();
        runGuarded([&] {
            if (!outcome->failure.isEmpty()) {
                DisplayHint(QStringLiteral("备份曲谱库失败"));
                showError(QStringLiteral("备份曲谱库失败:\n\n") + outcome->failure);
            } else if (outcome->done) {
                DisplayHint(QStringLiteral("曲谱库已备份"));
                showInformation(
                    QStringLiteral(
                        "曲谱库已备份到:\n%1\n\n恢复时请用“恢复曲谱库”; 备份使用与曲谱库相同的密钥, "
                        "曲谱库的密钥文件 PicData.key (设了程序密码时才有) 也请一并保存。")
                        .arg(QDir::toNativeSeparators(target)));
            }
        });
    });
}

// backup_ is moved out first, so queued hints and the continuation stop treating this run as
// current. Then cancel is set, and the call blocks until the worker returns.
void TForm1::stopBackup() {
    if (!backup_)
        return;
    const std::shared_ptr<BackupRun> run = std::move(backup_);
    run->cancel = true;
    run->worker.waitForFinished();
}

void TForm1::RestoreLibraryMenuClick() {
    if (backup_) {
        showInformation(QStringLiteral("曲谱库正在备份, 请等备份完成后再恢复。"));
        return;
    }
    if (ADOConnection1.path().isEmpty()) {
        showError(QStringLiteral("曲谱库没有打开, 无法恢复。"));
        return;
    }
    // One file only. value(0) gives an empty string when nothing was chosen.
    const QString copy =
        Dialogs::current().openFiles(QStringLiteral("恢复曲谱库"), backupFilter, false).value(0);
    if (copy.isEmpty())
        return;
    if (!askYesNo(QStringLiteral("确定用备份\n%1\n替换现在的曲谱库吗?\n\n现在的曲谱库将保留为 PicData.bak。")
                      .arg(QDir::toNativeSeparators(copy))))
        return;
    const QString path = ADOConnection1.path();
    const QByteArray key = ADOConnection1.key();
    // Pending mark writes are finished and the connection closed before restoreLibraryFile
    // replaces the file on the busy worker.
    finishMarkWrites();
    ADOConnection1.close();
    fileBeingWritten_ = true;
    // Command surfaces are held back and there is no cancel, so no command reaches the closed
    // connection while the file is replaced.
    busy().run(
        this,
        {.caption = QStringLiteral("正在恢复曲谱库,请等待..."),
         .showsFileName = false,
         .cancellable = false,
         .heldBack = commandSurfaces()},
        [path, key, copy](BusyWork &) { restoreLibraryFile(path, key, copy); },
        [this](BusyOutcome<void> outcome) {
            fileBeingWritten_ = false;
            QString failure;
            try {
                // Rethrows whatever restoreLibraryFile threw on the worker.
                outcome.get();
            } catch (const std::exception &error) {
                failure = QString::fromUtf8(error.what());
            }
            // The library as it now is: the copy, or the old one after a failure.
            ADOConnection1.reopen();
            if (!failure.isEmpty()) {
                showError(QStringLiteral("恢复曲谱库失败, 曲谱库没有改变:\n\n") + failure);
                return;
            }
            clearShownNode();
            TreeView3->clear();
            LoadTrees();
            RefreshNodeCounts();
            // An empty set keeps every locked folder shut without asking for its password.
            expandWholeTreeAgain({});
            reloadSetLists();
            showInformation(QStringLiteral("曲谱库已从备份恢复。\n原来的曲谱库保存为 PicData.bak。"));
        });
}
