// The main window's library operations: the status counts and compaction.
#include "TForm1.h"

#include "BusyState.h"
#include "Compaction.h"
#include "Dialogs.h"
#include "TStatusBar.h"

int TForm1::MaxNodeID() {
    return ADOConnection1.maxNodeId();
}

int TForm1::CountNodes(int kind) {
    return ADOConnection1.countNodes(kind == 0 ? libraryrows::CountKind::Pictures
                                               : libraryrows::CountKind::Folders);
}

void TForm1::RefreshNodeCounts() {
    StatusBar1->setPanelText(2, QString::number(CountNodes(1)));
    const int pictures = CountNodes(0);
    StatusBar1->setPanelText(4, QString::number(pictures));
    FirstStartHint->setVisible(pictures == 0);
}

void TForm1::CompressDataMenuClick() {
    finishMarkWrites();
    ADOConnection1.close();
    fileBeingWritten_ = true;
    CompactLibrary([this](bool compacted) {
        fileBeingWritten_ = false;
        if (compacted)
            showInformation(QStringLiteral("数据库压缩修复成功!!"));
        // Compaction keeps every ID, so the trees stay as they are.
        ADOConnection1.reopen();
    });
}

void TForm1::CompactLibrary(std::function<void(bool compacted)> then) {
    // The copy runs on a worker while the window goes on painting; its commands are held back
    // meanwhile and it cannot be closed.
    const QString path = ADOConnection1.path();
    const QByteArray key = ADOConnection1.key();
    // Marks on their way are in the file before it is copied.
    finishMarkWrites();
    ADOConnection1.close();
    busy().run(
        this,
        {.caption = QStringLiteral("正在压缩数据库,请等待..."),
         .animation = BusyAnimation::Kind::DeleteFile,
         .showsFileName = false,
         .cancellable = false,
         .heldBack = commandSurfaces()},
        [path, key](BusyWork &) { compactLibraryFile(path, key); },
        [then = std::move(then)](BusyOutcome<void> outcome) {
            try {
                outcome.get();
            } catch (const std::exception &error) {
                showError(QStringLiteral("数据库压缩修复失败！！\n\n") + QString::fromUtf8(error.what()));
                then(false);
                return;
            }
            then(true);
        });
}
