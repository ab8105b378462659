// The main window's library operations: the connection, the row operations, the status counts and
// compaction.
#include "TForm1.h"

#include "Compaction.h"
#include "Database.h"
#include "Dialogs.h"
#include "LibraryFiles.h"
#include "LibraryRows.h"
#include "LongOperation.h"
#include "TStatusBar.h"
#include "WaitCursor.h"

void TForm1::openLibraryConnection() {
    ADOConnection1 = std::make_unique<db::Connection>(openLibrary(libraryPath_));
}

db::Connection &TForm1::openedLibrary() const {
    if (!ADOConnection1)
        throw std::runtime_error(QStringLiteral("曲谱库没有打开: %1").arg(libraryPath_).toStdString());
    return *ADOConnection1;
}

int TForm1::MaxNodeID() {
    return libraryrows::maxNodeId(openedLibrary());
}

void TForm1::InsertFolderRow(int pid, const NodeRecord &record) {
    libraryrows::insertFolderRow(openedLibrary(), pid, record);
}

void TForm1::InsertPictureRow(int pid, const NodeRecord &record, const QString &filePath,
                              const QString &note) {
    libraryrows::insertPictureRow(openedLibrary(), pid, record, filePath, note);
}

void TForm1::DeleteNodeRow(int id) {
    libraryrows::deleteNodeRow(openedLibrary(), id);
}

int TForm1::CountNodes(int kind) {
    return libraryrows::countNodes(openedLibrary(), kind == 0 ? libraryrows::CountKind::Pictures
                                                              : libraryrows::CountKind::Folders);
}

void TForm1::RefreshNodeCounts() {
    StatusBar1->setPanelText(2, QString::number(CountNodes(1)));
    StatusBar1->setPanelText(4, QString::number(CountNodes(0)));
}

void TForm1::CompressDataMenuClick() {
    ADOConnection1.reset();
    {
        LongOperation operation(this,
                                {QStringLiteral("正在压缩数据库,请等待..."), BusyAnimation::Kind::DeleteFile,
                                 /*showsFileName=*/false, /*cancellable=*/false},
                                commandSurfaces());
        if (CompactLibrary())
            showInformation(QStringLiteral("数据库压缩修复成功!!"));
    }
    // Compaction keeps every ID, so the trees stay as they are.
    openLibraryConnection();
}

bool TForm1::CompactLibrary() {
    bool compacted = true;
    QString failure;
    {
        WaitCursor busy;
        try {
            compactLibraryFile(libraryPath_);
        } catch (const std::exception &error) {
            compacted = false;
            failure = QString::fromUtf8(error.what());
        }
    }
    if (compacted)
        return true;
    showError(QStringLiteral("数据库压缩修复失败！！\n\n") + failure);
    return false;
}
