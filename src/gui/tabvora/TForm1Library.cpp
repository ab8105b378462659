// The main window's library operations: the status counts and compaction.
#include "TForm1.h"

#include "BackgroundCall.h"
#include "Compaction.h"
#include "Dialogs.h"
#include "LongOperation.h"
#include "TStatusBar.h"

#include <QScopeGuard>

int TForm1::MaxNodeID() {
    return ADOConnection1.maxNodeId();
}

int TForm1::CountNodes(int kind) {
    return ADOConnection1.countNodes(kind == 0 ? libraryrows::CountKind::Pictures
                                               : libraryrows::CountKind::Folders);
}

void TForm1::RefreshNodeCounts() {
    StatusBar1->setPanelText(2, QString::number(CountNodes(1)));
    StatusBar1->setPanelText(4, QString::number(CountNodes(0)));
}

void TForm1::CompressDataMenuClick() {
    ADOConnection1.close();
    fileBeingWritten_ = true;
    const auto compacted = qScopeGuard([this] { fileBeingWritten_ = false; });
    {
        LongOperation operation(this,
                                {QStringLiteral("正在压缩数据库,请等待..."), BusyAnimation::Kind::DeleteFile,
                                 /*showsFileName=*/false, /*cancellable=*/false},
                                commandSurfaces());
        if (CompactLibrary())
            showInformation(QStringLiteral("数据库压缩修复成功!!"));
    }
    // Compaction keeps every ID, so the trees stay as they are.
    ADOConnection1.reopen();
}

bool TForm1::CompactLibrary() {
    // The copy runs on a worker while the window goes on painting; its commands are held back
    // meanwhile and it cannot be closed.
    const QString path = ADOConnection1.path();
    const QByteArray key = ADOConnection1.key();
    ADOConnection1.close();
    try {
        runInBackground(commandSurfaces(), [&path, &key] { compactLibraryFile(path, key); });
        return true;
    } catch (const std::exception &error) {
        showError(QStringLiteral("数据库压缩修复失败！！\n\n") + QString::fromUtf8(error.what()));
        return false;
    }
}
