#include "AnnotationStore.h"
#include "LibraryBackup.h"
#include "LibraryBuilder.h"
#include "LibraryFiles.h"
#include "MainWindowFixture.h"
#include "NodeItem.h"
#include "PasswordDialogs.h"
#include "PasswordHash.h"
#include "RawLibraryReader.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace {

std::function<int(QDialog &)> logon(const QString &typed) {
    return [typed](QDialog &dialog) {
        static_cast<TLogonForm &>(dialog).Edit1->setText(typed);
        return int(QDialog::Accepted);
    };
}

std::map<QString, QByteArray> filesBelow(const QString &directory) {
    std::map<QString, QByteArray> files;
    QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        files[QDir(directory).relativeFilePath(file.fileName())] = file.readAll();
    }
    return files;
}

class LibraryCopiesTest : public MainWindowFixture {
protected:
    LibraryCopiesTest() {
        LibraryBuilder library(folder.libraryPath());
        top = library.folder(0, QStringLiteral("Top"));
        a = library.picture(top, QStringLiteral("a"), QStringLiteral(".jpg"),
                            encodedPicture(QSize(20, 20), "JPG"), QStringLiteral("第一首"));
        b = library.picture(top, QStringLiteral("b"), QStringLiteral(".bmp"),
                            encodedPicture(QSize(30, 20), "BMP"));
        const int open = library.folder(top, QStringLiteral("Open"));
        o = library.picture(open, QStringLiteral("o"), QStringLiteral(".jpg"), "jpeg o");
        const int shut = library.folder(top, QStringLiteral("Shut"));
        library.picture(shut, QStringLiteral("s"), QStringLiteral(".jpg"), "jpeg s");
        library.picture(0, QStringLiteral("outside"), QStringLiteral(".jpg"), "jpeg outside");
        for (const int locked : {open, shut})
            library.connection()
                .prepare("UPDATE PData SET Folder = 2, Pass = ?1 WHERE ID = ?2")
                .bind(1, hashPassword(QStringLiteral("pw")))
                .bind(2, locked)
                .run();
        library.connection()
            .prepare("UPDATE PData SET Note = '' WHERE ID IN (?1, ?2)")
            .bind(1, b)
            .bind(2, o)
            .run();
    }

    QByteArray stored(int id, const char *column) const {
        const QByteArray sql =
            QByteArray("SELECT ") + column + " FROM PData WHERE ID = " + QByteArray::number(id);
        const auto rows = rawRowsWithKey(folder.libraryPath(), libraryPassword(), sql.constData());
        return rows.empty() ? QByteArray("<no row>") : rows.at(0).at(0);
    }

    void clickEntry(const QString &text) {
        QTreeWidget *tree = form->TreeView1;
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(catalogueEntry(text)).center());
    }

    TForm1 &showWindow() {
        // The start asks for both locked folders; they stay shut.
        for (int i = 0; i < 2; ++i)
            dialogs->modals.push_back([](QDialog &) { return int(QDialog::Rejected); });
        TForm1 &window = openWindow();
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        dialogs->calls.clear();
        return window;
    }

    QTemporaryDir target;
    int top = 0, a = 0, b = 0, o = 0;
};

// The folder's subtree as files, checked one by one against the rows as the engine reads them; a
// locked folder asks for its password and stays out when it is not given.
TEST_F(LibraryCopiesTest, ExportWritesTheFolderAsFiles) {
    showWindow();
    clickEntry(QStringLiteral("Top"));
    dialogs->modals.push_back(logon(QStringLiteral("pw")));
    dialogs->modals.push_back(logon(QStringLiteral("wrong")));
    dialogs->directories.push_back(target.path());
    form->ExportScoresMenu->trigger();
    ASSERT_TRUE(workDone());

    const std::map<QString, QByteArray> expected{
        {QStringLiteral("a.jpg"), stored(a, "Pic")},
        {QStringLiteral("a.txt"), stored(a, "Note")},
        {QStringLiteral("b.bmp"), stored(b, "Pic")},
        {QStringLiteral("Open/o.jpg"), stored(o, "Pic")},
    };
    EXPECT_EQ(filesBelow(target.filePath(QStringLiteral("Top"))), expected);
    EXPECT_EQ(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Top")});
    ASSERT_FALSE(dialogs->messages().isEmpty());
    EXPECT_EQ(dialogs->messages().back(),
              QStringLiteral("已导出 3 张曲谱到:\n%1\n\n没有输入密码的加密目录没有导出: Shut")
                  .arg(QDir::toNativeSeparators(target.filePath(QStringLiteral("Top")))));

    // The tree's menu offers it for a folder; for a score it says what it needs.
    EXPECT_TRUE(form->TreePopupMenu->actions().contains(form->ExportPMenu));
    clickEntry(QStringLiteral("outside"));
    dialogs->calls.clear();
    form->ExportPMenu->trigger();
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("请先选择要导出的目录!")});
}

// A folder holding marked scores asks whether to add copies with the marks drawn in; the marks
// themselves always go beside their picture.
TEST_F(LibraryCopiesTest, ExportAsksForMarkedCopiesOnlyWhereThereAreMarks) {
    {
        annotations::Mark line;
        line.colour = 0xffff0000;
        line.width = 2;
        line.points = {{2, 10}, {18, 10}};
        db::Connection library = openLibrary(folder.libraryPath());
        annotations::writeLayer(library, a, annotations::Layer{{line}});
    }
    showWindow();
    const QString question = QStringLiteral("目录中有带标注的曲谱。标注会另存为透明的 PNG 图片, "
                                            "放在曲谱旁边。\n是否再导出一份标注画在曲谱上的副本?");
    for (const auto answer : {Dialogs::Answer::Yes, Dialogs::Answer::No}) {
        SCOPED_TRACE(answer == Dialogs::Answer::Yes ? "with copies" : "without copies");
        QTemporaryDir into;
        clickEntry(QStringLiteral("Top"));
        dialogs->calls.clear();
        dialogs->modals.push_back(logon(QStringLiteral("wrong")));
        dialogs->modals.push_back(logon(QStringLiteral("wrong")));
        dialogs->directories.push_back(into.path());
        dialogs->answers.push_back(answer);
        form->ExportScoresMenu->trigger();
        ASSERT_TRUE(workDone());
        EXPECT_TRUE(dialogs->messages().contains(question));
        const auto files = filesBelow(QDir(into.path()).filePath(QStringLiteral("Top")));
        EXPECT_EQ(files.count(QStringLiteral("a.标注.png")), 1u);
        EXPECT_EQ(files.count(QStringLiteral("a.带标注.png")), answer == Dialogs::Answer::Yes ? 1u : 0u);
    }
    // A folder without marks is not asked about.
    clickEntry(QStringLiteral("Shut"));
    dialogs->calls.clear();
    QTemporaryDir plain;
    dialogs->modals.push_back(logon(QStringLiteral("wrong")));
    dialogs->directories.push_back(plain.path());
    form->ExportScoresMenu->trigger();
    EXPECT_FALSE(dialogs->messages().contains(question));
}

// A backup started before a drop is imported holds the library as it was when the backup began,
// opens with the library's key and passes integrity_check; the drop is imported whole.
TEST_F(LibraryCopiesTest, ABackupTakenWhileADropIsImported) {
    QTemporaryDir sources;
    for (int i = 0; i < 5; ++i)
        folder.writeFile(sources.filePath(QStringLiteral("d%1.jpg").arg(i)),
                         encodedPicture(QSize(20, 20), "JPG"));
    std::atomic<bool> holding = false, release = false;
    setBackupHoldForTests([&] {
        holding = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    showWindow();
    const int rowsBefore = rowsWithKey(folder.libraryPath(), libraryPassword());
    const QString copy = target.filePath(QStringLiteral("备份.pdb"));
    dialogs->savedNames.push_back(copy);
    form->BackupLibraryMenu->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return holding.load(); }, 20000));
    // The window takes commands meanwhile: a drop onto the folder.
    clickEntry(QStringLiteral("Top"));
    QMimeData data;
    QList<QUrl> urls;
    for (int i = 0; i < 5; ++i)
        urls << QUrl::fromLocalFile(sources.filePath(QStringLiteral("d%1.jpg").arg(i)));
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.get(), &drop);
    // The drop's rows are written while the backup reads.
    ASSERT_TRUE(QTest::qWaitFor([&] { return catalogueEntry(QStringLiteral("d0")) != nullptr; }, 20000));
    release = true;
    ASSERT_TRUE(workDone());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->messages().size() >= 1; }, 20000));
    setBackupHoldForTests({});

    EXPECT_TRUE(dialogs->messages().back().startsWith(QStringLiteral("曲谱库已备份到:\n") +
                                                      QDir::toNativeSeparators(copy)))
        << dialogs->messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(integrityWithKey(copy, libraryPassword()), "ok");
    EXPECT_EQ(rowsWithKey(folder.libraryPath(), libraryPassword()), rowsBefore + 5);
    // One moment of the library: the rows before the drop, and those of the drop it had committed
    // then (none, unless the machine was so slow that the read had to let a commit through), each
    // whole.
    const auto copied = rawRowsWithKey(copy, libraryPassword(), "SELECT ID, Pic FROM PData ORDER BY ID");
    EXPECT_GE(int(copied.size()), rowsBefore);
    EXPECT_LE(int(copied.size()), rowsBefore + 5);
    for (const std::vector<QByteArray> &row : copied)
        EXPECT_EQ(row.at(1), stored(row.at(0).toInt(), "Pic")) << row.at(0).toStdString();
}

// A restore asks first, keeps the old library as PicData.bak and shows the restored catalogue; a
// file that is no copy of the library is refused and changes nothing.
TEST_F(LibraryCopiesTest, RestoreReplacesTheLibraryAfterAQuestion) {
    showWindow();
    const QString copy = target.filePath(QStringLiteral("copy.pdb"));
    dialogs->savedNames.push_back(copy);
    form->BackupLibraryMenu->trigger();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(copy) && !dialogs->messages().isEmpty(); }, 20000));
    dialogs->inputs.push_back(QStringLiteral("Later"));
    form->PFolderMenu->trigger();
    ASSERT_NE(catalogueEntry(QStringLiteral("Later")), nullptr);

    // Answered No: nothing happens.
    dialogs->calls.clear();
    dialogs->files.push_back({copy});
    dialogs->answers.push_back(Dialogs::Answer::No);
    form->RestoreLibraryMenu->trigger();
    EXPECT_FALSE(form->busy().running());
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("PicData.bak"))));

    dialogs->files.push_back({copy});
    dialogs->answers.push_back(Dialogs::Answer::Yes);
    form->RestoreLibraryMenu->trigger();
    ASSERT_TRUE(workDone());
    EXPECT_EQ(dialogs->messages().back(),
              QStringLiteral("曲谱库已从备份恢复。\n原来的曲谱库保存为 PicData.bak。"));
    EXPECT_EQ(catalogueEntry(QStringLiteral("Later")), nullptr);
    EXPECT_NE(catalogueEntry(QStringLiteral("outside")), nullptr);
    EXPECT_EQ(rawRowsWithKey(folder.file(QStringLiteral("PicData.bak")), libraryPassword(),
                             "SELECT count(*) FROM PData WHERE FName = 'Later'"),
              (std::vector<std::vector<QByteArray>>{{"1"}}));
    EXPECT_EQ(integrityWithKey(folder.libraryPath(), libraryPassword()), "ok");
    // The library works on.
    dialogs->inputs.push_back(QStringLiteral("After"));
    form->PFolderMenu->trigger();
    EXPECT_NE(catalogueEntry(QStringLiteral("After")), nullptr);

    const QString text = target.filePath(QStringLiteral("text.pdb"));
    folder.writeFile(text, "not a library");
    dialogs->calls.clear();
    dialogs->files.push_back({text});
    dialogs->answers.push_back(Dialogs::Answer::Yes);
    form->RestoreLibraryMenu->trigger();
    ASSERT_TRUE(workDone());
    ASSERT_EQ(dialogs->messages().size(), 2u);
    EXPECT_TRUE(dialogs->messages().back().startsWith(QStringLiteral("恢复曲谱库失败, 曲谱库没有改变:")));
    EXPECT_NE(catalogueEntry(QStringLiteral("After")), nullptr);
    EXPECT_EQ(rawRowsWithKey(folder.libraryPath(), libraryPassword(),
                             "SELECT count(*) FROM PData WHERE FName = 'After'"),
              (std::vector<std::vector<QByteArray>>{{"1"}}));
}

// A backup held on its worker at a known point until the holder goes.
class HeldBackup {
public:
    HeldBackup() {
        setBackupHoldForTests([this] {
            holding = true;
            while (!released)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    ~HeldBackup() {
        release();
        setBackupHoldForTests({});
    }
    void release() { released = true; }
    std::atomic<bool> holding = false;

private:
    std::atomic<bool> released = false;
};

// A new program password encrypts the library anew, which a backup under way would miss: it is
// refused while the backup runs, and the backup keeps the library's key. Afterwards it is set.
TEST_F(LibraryCopiesTest, APasswordChangeWaitsForTheBackup) {
    HeldBackup held;
    showWindow();
    const QString copy = target.filePath(QStringLiteral("备份.pdb"));
    dialogs->savedNames.push_back(copy);
    form->BackupLibraryMenu->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.holding.load(); }, 20000));

    dialogs->calls.clear();
    form->PassMenu->trigger();
    EXPECT_EQ(dialogs->messages(),
              QStringList{QStringLiteral("曲谱库正在备份, 请等备份完成后再设定或修改密码。")});
    EXPECT_EQ(dialogs->calls.size(), 1u); // no password form
    held.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->messages().size() >= 2; }, 20000));
    EXPECT_TRUE(dialogs->messages().back().startsWith(QStringLiteral("曲谱库已备份到:")));
    EXPECT_EQ(integrityWithKey(copy, libraryPassword()), "ok");

    dialogs->modals.push_back([](QDialog &dialog) {
        auto &passwords = static_cast<TPassForm &>(dialog);
        passwords.Edit2->setText(QStringLiteral("Secret"));
        passwords.Edit3->setText(QStringLiteral("Secret"));
        return int(QDialog::Accepted);
    });
    dialogs->answers.push_back(Dialogs::Answer::Yes);
    form->PassMenu->trigger();
    ASSERT_TRUE(workDone());
    EXPECT_EQ(dialogs->messages().back(), QStringLiteral("密码修改成功!"));
    EXPECT_EQ(rowsWithKey(folder.libraryPath(), libraryPassword()), -1);
    EXPECT_EQ(integrityWithKey(copy, libraryPassword()), "ok");
}

} // namespace
