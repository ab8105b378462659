/*
 * Drives the program password, the library encryption keyed from it, and per-folder passwords
 * through the window, with every dialog scripted. Each modal dialog the window opens takes the
 * next function from dialogs->modals, which fills its edits and returns Accepted or Rejected.
 * Yes/no questions take dialogs->answers in order, and dialogs->calls records each dialog with its
 * caption, text and icon, so queues must follow the order in which the code opens dialogs. Setting
 * a program password where none was writes a key file beside the library and re-keys it with a key
 * derived from the password and that file; removing it brings back the shared key. Folder
 * passwords are stored hashed in PData and are asked when a locked folder is expanded at start, by
 * the user, or while adding a score.
 */
#include "Compaction.h"
#include "LibraryBuilder.h"
#include "LibraryFiles.h"
#include "LibraryKey.h"
#include "MainWindowFixture.h"
#include "NodeItem.h"
#include "PasswordDialogs.h"
#include "PasswordHash.h"
#include "ProgramPassword.h"
#include "ProgressDialog.h"
#include "RawLibraryReader.h"
#include "TStatusBar.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A modal script that types into the logon dialog and closes it.
std::function<int(QDialog &)> logon(const QString &typed, bool ok = true) {
    // The lambda copies the text and the flag because it runs later, when the window opens the
    // dialog. The cast assumes that dialog is a TLogonForm. With ok false the text is typed but
    // the dialog is cancelled, so a right password that is cancelled still counts for nothing.
    return [typed, ok](QDialog &dialog) {
        static_cast<TLogonForm &>(dialog).Edit1->setText(typed);
        return int(ok ? QDialog::Accepted : QDialog::Rejected);
    };
}

std::function<int(QDialog &)> passwordForm(const QString &old, const QString &fresh,
                                           const QString &confirmation) {
    return [=](QDialog &dialog) {
        // Fills the old, new and confirmation boxes and always accepts. An empty old password
        // stands for having none, and an empty new one removes the password.
        auto &form = static_cast<TPassForm &>(dialog);
        form.Edit1->setText(old);
        form.Edit2->setText(fresh);
        form.Edit3->setText(confirmation);
        return int(QDialog::Accepted);
    };
}

// Expected as a message when a password is set where none was. Tests answer it through
// dialogs->answers, and with No nothing is changed.
const QString forgottenPasswordQuestion = QStringLiteral(
    "曲谱库将用这个密码加密。\n忘记密码后，曲谱库将无法再打开，任何人都无法恢复。\n\n是否继续？");

class ProgramPasswordTest : public MainWindowFixture {
protected:
    // Built when the fixture is constructed, so tests can write PassW or PData rows before any
    // window opens the library.
    LibraryBuilder library{folder.libraryPath()};
};

TEST_F(ProgramPasswordTest, NoPasswordAsksNothing) {
    // An empty Pass counts as no password.
    library.connection().exec("INSERT INTO PassW(Pass) VALUES('')");
    openWindow();
    EXPECT_TRUE(dialogs->calls.empty());
    // -1 is the reset value; the other tests read 0 as the program having ended at start.
    EXPECT_EQ(endedWith, -1);
}

TEST_F(ProgramPasswordTest, StartAsksOnceAndEndsOnCancelOrAWrongAnswer) {
    storeProgramPassword(library.connection(), QStringLiteral("Secret"));
    const struct {
        std::function<int(QDialog &)> answer;
        bool ends;
    } cases[] = {{logon(QStringLiteral("Secret"), false), true},
                 {logon(QStringLiteral("secret")), true},
                 {logon(QString()), true},
                 {logon(QStringLiteral("Secret")), false}};
    // Each case opens a fresh window with exactly one scripted answer. A cancelled right password,
    // a case-differing one or an empty one each end with 0 and leave no library, without any
    // message box; only the accepted "Secret" goes on.
    for (const auto &c : cases) {
        endedWith = -1;
        dialogs->calls.clear();
        dialogs->modals.push_back(c.answer);
        TForm1 &window = openWindow();
        ASSERT_EQ(dialogs->calls.size(), 1u);
        EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("登陆"));
        EXPECT_TRUE(dialogs->messages().isEmpty());
        EXPECT_EQ(endedWith, c.ends ? 0 : -1);
        EXPECT_EQ(window.library() == nullptr, c.ends);
    }
}

TEST_F(ProgramPasswordTest, SettingThePasswordChecksInItsOrder) {
    TForm1 &window = openWindow();
    const struct {
        std::function<int(QDialog &)> form;
        QStringList messages;
    } steps[] = {
        {passwordForm(QStringLiteral("wrong"), QStringLiteral("a"), QStringLiteral("b")),
         {QStringLiteral("新密码不匹配!")}},
        {passwordForm(QStringLiteral("wrong"), QStringLiteral("First"), QStringLiteral("First")),
         {QStringLiteral("密码不正确!")}},
        {passwordForm(QString(), QStringLiteral("First"), QStringLiteral("First")),
         {forgottenPasswordQuestion, QStringLiteral("密码修改成功!")}},
        {passwordForm(QStringLiteral("first"), QStringLiteral("x"), QStringLiteral("x")),
         {QStringLiteral("密码不正确!")}},
        {passwordForm(QStringLiteral("First"), QString(), QString()), {QStringLiteral("密码修改成功!")}},
    };
    // The steps share one window, so each starts from what the previous one left: no password,
    // then "First", then none again. Step one has both faults and gets the mismatch message, so
    // the new passwords are compared before the old one is checked; "first" fails on case.
    for (const auto &step : steps) {
        dialogs->calls.clear();
        dialogs->modals.push_back(step.form);
        // A Yes is queued every step and cleared afterwards, so an unused Yes never answers a
        // later step's question.
        dialogs->answers.push_back(Dialogs::Answer::Yes);
        window.PassMenuClick();
        ASSERT_TRUE(workDone());
        EXPECT_EQ(dialogs->messages(), step.messages);
        dialogs->answers.clear();
    }
    // calls[0] of the last step is the password form itself.
    EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("密码设定"));
    // The first password made the row; the last one, empty, removed the password again.
    db::Statement rows = window.library()->connection().prepare("SELECT count(*), max(Pass) FROM PassW");
    rows.step();
    EXPECT_EQ(rows.integer(0), 1);
    EXPECT_TRUE(rows.text(1).isEmpty());
}

// The library keyed with the program password: the file itself, a restart, and taking it away.
class KeyedLibraryTest : public ProgramPasswordTest {
protected:
    // One root folder "Songs" holding three PNG pictures of 40x30, 41x30 and 42x30. Status panel 4
    // is expected to read "3" for this library.
    KeyedLibraryTest() {
        const int songs = library.folder(0, QStringLiteral("Songs"));
        for (int i = 0; i < 3; ++i)
            library.picture(songs, QStringLiteral("p%1").arg(i), QStringLiteral(".png"),
                            encodedPicture(QSize(40 + i, 30), "PNG"));
    }
    void setPassword(TForm1 &window, const QString &old, const QString &fresh,
                     Dialogs::Answer answer = Dialogs::Answer::Yes) {
        dialogs->calls.clear();
        dialogs->modals.push_back(passwordForm(old, fresh, fresh));
        dialogs->answers.push_back(answer);
        window.PassMenuClick();
        EXPECT_TRUE(workDone());
        dialogs->answers.clear();
    }
    QByteArray derivedKey(const QString &password) const {
        // Reads the key file on each call, so after a change of password it derives from the
        // current file. A key from before the change must be kept, as secretKey is.
        return deriveLibraryKey(password, *readKeyFile(keyFilePath(folder.libraryPath())));
    }
    QString keyFile() const { return keyFilePath(folder.libraryPath()); }
};

TEST_F(KeyedLibraryTest, ThePasswordEncryptsTheLibraryAndARestartAsksForItFirst) {
    // Folds SQLite's write-ahead log into the library file before the window opens it, so the file
    // itself holds the builder's rows that the later counts read.
    library.connection().exec("PRAGMA wal_checkpoint(TRUNCATE);");
    setPassword(openWindow(), QString(), QStringLiteral("Secret"));
    EXPECT_EQ(dialogs->messages(), (QStringList{forgottenPasswordQuestion, QStringLiteral("密码修改成功!")}));
    ASSERT_TRUE(QFileInfo::exists(keyFile()));
    // The key file must not contain the password as typed.
    EXPECT_FALSE(QFile(keyFile()).open(QIODevice::ReadOnly) && QFile(keyFile()).readAll().contains("Secret"));
    // rowsWithKey reads -1 when a key does not open the file: the shared key now fails, and the
    // key derived from "Secret" finds 4 rows.
    EXPECT_EQ(rowsWithKey(folder.libraryPath(), libraryPassword()), -1);
    EXPECT_EQ(rowsWithKey(folder.libraryPath(), derivedKey(QStringLiteral("Secret"))), 4);
    // Still the same rows in the window, which carries on with the new key.
    EXPECT_EQ(form->StatusBar1->panelText(4), QStringLiteral("3"));

    const struct {
        std::function<int(QDialog &)> answer;
        bool ends;
    } starts[] = {{logon(QStringLiteral("wrong")), true},
                  {logon(QStringLiteral("Secret"), false), true},
                  {logon(QStringLiteral("Secret")), false}};
    for (const auto &start : starts) {
        // Destroying the previous window closes its library before the next start opens it again.
        // A wrong answer and a cancelled right one end with 0; only the accepted "Secret" opens
        // the library.
        form.reset();
        endedWith = -1;
        dialogs->calls.clear();
        dialogs->modals.push_back(start.answer);
        TForm1 &window = openWindow();
        // The start goes on once the key is derived.
        ASSERT_TRUE(workDone());
        // Asked once, before the library is opened, and nothing more.
        ASSERT_EQ(dialogs->calls.size(), 1u);
        EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("登陆"));
        EXPECT_EQ(endedWith, start.ends ? 0 : -1);
        EXPECT_EQ(window.library() == nullptr, start.ends);
    }
    EXPECT_EQ(form->StatusBar1->panelText(4), QStringLiteral("3"));
}

// A copy of the library under the shared key, left by a change of key cut short, is gone before the
// start asks for anything.
TEST_F(KeyedLibraryTest, AStaleCopyIsRemovedBeforeThePasswordIsAsked) {
    setPassword(openWindow(), QString(), QStringLiteral("Secret"));
    form.reset();
    // The copy is made under the shared key, openable with 0 rows, and a journal file is placed
    // beside it.
    const QString copy = compactionTempPath(folder.libraryPath());
    ASSERT_TRUE(createLibraryFile(copy));
    ASSERT_EQ(rowsWithKey(copy, libraryPassword()), 0);
    folder.writeFile(copy + QStringLiteral("-journal"), "left over");
    bool copyLeftWhenAsked = true;
    dialogs->calls.clear();
    // Records whether the copy or its journal still exists at the moment the logon dialog appears,
    // then answers it correctly.
    dialogs->modals.push_back([&](QDialog &dialog) {
        copyLeftWhenAsked = QFileInfo::exists(copy) || QFileInfo::exists(copy + QStringLiteral("-journal"));
        return logon(QStringLiteral("Secret"))(dialog);
    });
    openWindow();
    ASSERT_TRUE(workDone());
    EXPECT_FALSE(copyLeftWhenAsked);
    EXPECT_NE(form->library(), nullptr);
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

// The key file gone, or damaged: the start says which, naming it, instead of the engine's "file is
// encrypted or is not a database" or an end as silent as a wrong password's. The window then opens
// without the library, which is left as it was.
TEST_F(KeyedLibraryTest, AMissingOrDamagedKeyFileIsSaidSo) {
    setPassword(openWindow(), QString(), QStringLiteral("Secret"));
    form.reset();
    // Keeps the key file text for restoring later, and the library bytes to check that the failed
    // starts leave them untouched.
    const QByteArray keyText = folder.readFile(keyFile());
    const QByteArray libraryBytes = folder.readFile(folder.libraryPath());
    ASSERT_TRUE(QFile::remove(keyFile()));
    dialogs->calls.clear();
    openWindow();
    // Without the key file, the single dialog is the error itself: no logon is asked for.
    ASSERT_EQ(dialogs->calls.size(), 1u);
    const QString missing = dialogs->calls[0].text;
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Error);
    for (const QString &said : {QDir::toNativeSeparators(keyFile()), QStringLiteral("不见了"),
                                QStringLiteral("一定要连同 PicData.key 一起")})
        EXPECT_TRUE(missing.contains(said)) << missing.toStdString();
    EXPECT_FALSE(missing.contains(QStringLiteral("not a database")));
    EXPECT_EQ(form->library(), nullptr);
    EXPECT_EQ(endedWith, -1);

    // One letter of the salt changed: still a salt of its length, which would derive another key.
    form.reset();
    QByteArray damaged = keyText;
    // +5 skips "salt=" to point at the salt's first character. Swapping that character between 'A'
    // and 'B' keeps the salt's length while deriving another key.
    const qsizetype salt = damaged.indexOf("salt=") + 5;
    damaged[salt] = damaged[salt] == 'A' ? 'B' : 'A';
    folder.writeFile(keyFile(), damaged);
    dialogs->calls.clear();
    dialogs->modals.push_back(logon(QStringLiteral("Secret")));
    openWindow();
    ASSERT_TRUE(workDone());
    // This time the logon is asked, and the wrong key is then reported as a damaged key file
    // naming its path, instead of ending like a wrong password.
    ASSERT_EQ(dialogs->messages().size(), 1);
    const QString broken = dialogs->messages()[0];
    EXPECT_TRUE(broken.contains(QStringLiteral("密钥文件已损坏"))) << broken.toStdString();
    EXPECT_TRUE(broken.contains(QDir::toNativeSeparators(keyFile()))) << broken.toStdString();
    EXPECT_EQ(form->library(), nullptr);
    EXPECT_EQ(endedWith, -1);

    // The key file put back: everything opens as before.
    form.reset();
    folder.writeFile(keyFile(), keyText);
    // The failed starts left the library byte for byte as it was.
    EXPECT_EQ(folder.readFile(folder.libraryPath()), libraryBytes);
    dialogs->calls.clear();
    dialogs->modals.push_back(logon(QStringLiteral("Secret")));
    openWindow();
    ASSERT_TRUE(workDone());
    EXPECT_TRUE(dialogs->messages().isEmpty());
    EXPECT_EQ(form->StatusBar1->panelText(4), QStringLiteral("3"));
}

TEST_F(KeyedLibraryTest, AnsweringNoChangesNothing) {
    // Answering No stops before anything is written: no key file, no stored password, and the
    // shared key still opens the 4 rows.
    setPassword(openWindow(), QString(), QStringLiteral("Secret"), Dialogs::Answer::No);
    EXPECT_EQ(dialogs->messages(), QStringList{forgottenPasswordQuestion});
    EXPECT_FALSE(QFileInfo::exists(keyFile()));
    EXPECT_TRUE(form->library()->programPassword().isEmpty());
    EXPECT_EQ(rowsWithKey(folder.libraryPath(), libraryPassword()), 4);
}

TEST_F(KeyedLibraryTest, TakingThePasswordAwayGivesTheLibraryTheSharedKeyAgain) {
    setPassword(openWindow(), QString(), QStringLiteral("Secret"));
    const QByteArray secretKey = derivedKey(QStringLiteral("Secret"));
    // A changed password takes a new key with a new salt.
    setPassword(*form, QStringLiteral("Secret"), QStringLiteral("Other"));
    EXPECT_EQ(rowsWithKey(folder.libraryPath(), secretKey), -1);
    EXPECT_EQ(rowsWithKey(folder.libraryPath(), derivedKey(QStringLiteral("Other"))), 4);

    setPassword(*form, QStringLiteral("Other"), QString());
    // Removing the password shows only the success message, without the question. It deletes the
    // key file and restores the shared key, and a restart then asks nothing.
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("密码修改成功!")});
    EXPECT_FALSE(QFileInfo::exists(keyFile()));
    EXPECT_EQ(rowsWithKey(folder.libraryPath(), libraryPassword()), 4);
    form.reset();
    dialogs->calls.clear();
    openWindow();
    EXPECT_TRUE(dialogs->calls.empty());
    EXPECT_NE(form->library(), nullptr);
}

TEST_F(KeyedLibraryTest, CompactionKeepsTheKey) {
    setPassword(openWindow(), QString(), QStringLiteral("Secret"));
    dialogs->calls.clear();
    // Compaction rewrites the library file, which must come back under the same derived key with
    // the same count shown.
    form->CompressDataMenuClick();
    ASSERT_TRUE(workDone());
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("数据库压缩修复成功!!")});
    EXPECT_EQ(rowsWithKey(folder.libraryPath(), derivedKey(QStringLiteral("Secret"))), 4);
    EXPECT_EQ(form->StatusBar1->panelText(4), QStringLiteral("3"));
}

TEST_F(ProgramPasswordTest, ThePasswordIsNotStoredAsTyped) {
    storeProgramPassword(library.connection(), QStringLiteral("Secret"));
    // Stored hashed: the text differs from the typed password, yet passwordMatches accepts it.
    const QString stored = readProgramPassword(library.connection());
    EXPECT_NE(stored, QStringLiteral("Secret"));
    EXPECT_TRUE(passwordMatches(QStringLiteral("Secret"), stored));
}

class FolderPasswordTest : public MainWindowFixture {
protected:
    // Finds the first item anywhere in the tree whose text matches exactly; value(0) gives null
    // when there is none.
    NodeItem *entry(const QString &text) const {
        return asNode(form->TreeView1->findItems(text, Qt::MatchExactly | Qt::MatchRecursive).value(0));
    }
    // Reads the Folder and Pass columns of one PData row. The tests expect Folder 2 with a hashed
    // Pass when locked, and 1 with an empty Pass when not.
    std::pair<int, QString> row(int id) {
        db::Statement read = library.connection().prepare("SELECT Folder, Pass FROM PData WHERE ID = ?1");
        read.bind(1, id);
        read.step();
        return {int(read.integer(0)), read.text(1)};
    }
    // "Secret", locked with the password "pw", holding one score.
    void lockedFolder() {
        // Locks by writing the row directly, so the folder is already locked when a window first
        // opens.
        const int secret = library.folder(0, QStringLiteral("Secret"));
        library.picture(secret, QStringLiteral("hidden score"), QStringLiteral(".jpg"), "x");
        library.connection()
            .prepare("UPDATE PData SET Folder = 2, Pass = ?1 WHERE ID = ?2")
            .bind(1, hashPassword(QStringLiteral("pw")))
            .bind(2, secret)
            .run();
    }
    LibraryBuilder library{folder.libraryPath()};
};

TEST_F(FolderPasswordTest, LockAndUnlock) {
    const int id = library.folder(0, QStringLiteral("Private"));
    openWindow();
    form->TreeView1->setCurrentItem(entry(QStringLiteral("Private")));

    // The old password is empty because the folder has none yet.
    dialogs->modals.push_back(passwordForm(QString(), QStringLiteral("Abc"), QStringLiteral("Abc")));
    form->SetPassMenuClick();
    EXPECT_TRUE(dialogs->messages().isEmpty());
    EXPECT_EQ(entry(QStringLiteral("Private"))->kind(), LockedFolderNode);
    const auto [lockedFolder, storedPass] = row(id);
    EXPECT_EQ(lockedFolder, 2);
    EXPECT_NE(storedPass, QStringLiteral("Abc"));
    EXPECT_TRUE(passwordMatches(QStringLiteral("Abc"), storedPass));

    // A wrong old password is reported first, even when the new ones differ too.
    dialogs->modals.push_back(passwordForm(QStringLiteral("abc"), QStringLiteral("1"), QStringLiteral("2")));
    form->SetPassMenuClick();
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("密码不正确!")});

    dialogs->modals.push_back(passwordForm(QStringLiteral("Abc"), QStringLiteral("1"), QStringLiteral("2")));
    form->SetPassMenuClick();
    // Calls are not cleared between steps, so the newest message is the last one.
    EXPECT_EQ(dialogs->messages().last(), QStringLiteral("新密码不匹配!"));

    // An empty new password unlocks: both the node and the row go back to a plain folder.
    dialogs->modals.push_back(passwordForm(QStringLiteral("Abc"), QString(), QString()));
    form->SetPassMenuClick();
    EXPECT_EQ(entry(QStringLiteral("Private"))->kind(), FolderNode);
    EXPECT_EQ(row(id), std::make_pair(1, QString()));
}

TEST_F(FolderPasswordTest, LockedFoldersAskWhileTheTreeOpens) {
    const int outer = library.folder(0, QStringLiteral("Outer"));
    const int inner = library.folder(outer, QStringLiteral("Inner"));
    library.folder(inner, QStringLiteral("Deep"));
    // "Empty locked" holds nothing and is never asked about, so Outer's prompt is the only one at
    // start.
    library.folder(0, QStringLiteral("Empty locked"), true);
    library.connection()
        .prepare("UPDATE PData SET Folder = 2, Pass = ?1 WHERE ID = ?2")
        .bind(1, hashPassword(QStringLiteral("pw")))
        .bind(2, outer)
        .run();

    // Refused at start: the folder and everything below it stay shut; the empty one never asks.
    dialogs->modals.push_back(logon(QStringLiteral("nope")));
    openWindow();
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("访问"));
    // The refusal leaves Outer shut, and Inner below it too.
    EXPECT_FALSE(entry(QStringLiteral("Outer"))->isExpanded());
    EXPECT_FALSE(entry(QStringLiteral("Inner"))->isExpanded());

    // The user opens it with the right password; every later opening asks again.
    dialogs->modals.push_back(logon(QStringLiteral("pw")));
    // This expansion takes the queued "pw". After collapsing, the next expansion asks again and
    // "PW" fails on case, making three prompts in all.
    entry(QStringLiteral("Outer"))->setExpanded(true);
    EXPECT_TRUE(entry(QStringLiteral("Outer"))->isExpanded());
    entry(QStringLiteral("Outer"))->setExpanded(false);
    dialogs->modals.push_back(logon(QStringLiteral("PW")));
    entry(QStringLiteral("Outer"))->setExpanded(true);
    EXPECT_FALSE(entry(QStringLiteral("Outer"))->isExpanded());
    EXPECT_EQ(dialogs->calls.size(), 3u);
}

// Opened by the user, a locked folder asks before anything of it is painted: its entries stay
// hidden behind the password dialog and after a refusal.
TEST_F(FolderPasswordTest, ALockedFoldersContentsStayHiddenWhileItsPasswordIsAsked) {
    lockedFolder();
    dialogs->modals.push_back(logon(QStringLiteral("nope")));
    openWindow();
    QTreeWidget *tree = form->TreeView1;
    NodeItem *folderEntry = entry(QStringLiteral("Secret"));
    QTreeWidgetItem *score = folderEntry->child(0);
    tree->setFocus();
    tree->setCurrentItem(folderEntry);

    // A wrong password and then the right one, on the same folder.
    for (const auto &[typed, opens] : {std::pair{"wrong", false}, std::pair{"pw", true}}) {
        SCOPED_TRACE(typed);
        bool paintedWhileAsking = true;
        // typed is copied through an init-capture because a structured binding cannot be captured
        // before C++20. While the dialog is up, the lambda checks whether the score has any place
        // in the view.
        dialogs->modals.push_back([&, typed = typed](QDialog &dialog) {
            paintedWhileAsking = !tree->visualItemRect(score).isEmpty();
            return logon(QString::fromLatin1(typed))(dialog);
        });
        // Right arrow on the current, shut folder expands it, and that is what asks for the
        // password.
        QTest::keyClick(tree, Qt::Key_Right);
        EXPECT_FALSE(paintedWhileAsking);
        EXPECT_EQ(folderEntry->isExpanded(), opens);
        EXPECT_EQ(tree->visualItemRect(score).isEmpty(), !opens);
    }
    // Shut again, it hides its contents again.
    QTest::keyClick(tree, Qt::Key_Left);
    // Collapsing hides the score again.
    EXPECT_TRUE(tree->visualItemRect(score).isEmpty());
}

TEST(PasswordDialogsTest, MaskedAndLimited) {
    TLogonForm logon;
    TPassForm form;
    // Every password box masks its input and accepts at most 20 characters.
    for (QLineEdit *edit : {logon.Edit1, form.Edit1, form.Edit2, form.Edit3}) {
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(edit->maxLength(), 20);
    }
    EXPECT_EQ(form.windowTitle(), QStringLiteral("密码设定"));
}

// Adding a score asks once for each locked folder, naming it in the prompt; the reload after the
// adding opens again what the user opened and asks nothing a second time.
TEST_F(FolderPasswordTest, AddingAsksOnceForEachLockedFolderNamingIt) {
    lockedFolder();
    library.folder(0, QStringLiteral("Target"));
    const QString file = folder.file(QStringLiteral("new.jpg"));
    folder.writeFile(file, encodedPicture({2, 2}, "JPG"));

    // Runs once refusing and once giving the password at the add's prompt. Each run reopens the
    // window and refuses the start prompt, so Secret starts shut.
    for (const bool opened : {false, true}) {
        SCOPED_TRACE(opened);
        dialogs->modals.push_back(logon(QStringLiteral("nope")));
        openWindow();
        dialogs->calls.clear();
        form->TreeView1->setCurrentItem(entry(QStringLiteral("Target")));
        dialogs->files.push_back({file});
        QString prompt;
        QWidget *parent = nullptr;
        dialogs->modals.push_back([&](QDialog &dialog) {
            auto &asked = static_cast<TLogonForm &>(dialog);
            // Label2 is read only when it would be visible in the dialog, so a hidden label counts
            // as no prompt.
            prompt = asked.Label2->isVisibleTo(&asked) ? asked.Label2->text() : QString();
            parent = asked.parentWidget();
            return logon(opened ? QStringLiteral("pw") : QStringLiteral("nope"))(dialog);
        });
        form->AddPicMenuClick();
        ASSERT_TRUE(workDone());

        // The prompt is the second of exactly two recorded dialogs, so the reload after adding
        // asks nothing more.
        ASSERT_EQ(dialogs->calls.size(), 2u);
        EXPECT_EQ(dialogs->calls[1].caption, QStringLiteral("访问"));
        EXPECT_EQ(prompt, QStringLiteral("目录“Secret”已加密, 请输入它的密码:"));
        EXPECT_EQ(parent, form.get());
        EXPECT_EQ(entry(QStringLiteral("Secret"))->isExpanded(), opened);
        ASSERT_NE(selectedNode(form->TreeView1), nullptr);
        // The added score takes the file's base name, "new", and is selected after the reload.
        EXPECT_EQ(selectedNode(form->TreeView1)->text(0), QStringLiteral("new"));
    }
}

// A prompt while work runs opens above the work's progress dialog, which stays on top of the window
// and is the one window the user may answer meanwhile.
TEST_F(FolderPasswordTest, APromptWhileWorkRunsOpensAboveTheProgressDialog) {
    lockedFolder();
    library.folder(0, QStringLiteral("Target"));
    const QString file = folder.file(QStringLiteral("new.jpg"));
    folder.writeFile(file, "x");
    dialogs->modals.push_back(logon(QStringLiteral("nope")));
    openWindow();
    form->show();

    // Atomic because the worker step runs on another thread and polls it every millisecond. Until
    // it is set, the add's work keeps running and its progress dialog stays up.
    std::atomic<bool> release = false;
    BusyState::setWorkerStepForTests([&release](const BusyWork &) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    form->TreeView1->setCurrentItem(entry(QStringLiteral("Target")));
    dialogs->files.push_back({file});
    // Answers the add's own prompt for Secret.
    dialogs->modals.push_back(logon(QStringLiteral("nope")));
    form->AddPicMenuClick();
    ASSERT_TRUE(form->busy().running());
    ASSERT_NE(form->busy().progress(), nullptr);
    ASSERT_TRUE(form->busy().progress()->isVisible());

    QWidget *parent = nullptr;
    dialogs->modals.push_back([&](QDialog &dialog) {
        parent = dialog.parentWidget();
        return int(QDialog::Rejected);
    });
    // Called directly while the work is held: the prompt's parent is the progress dialog, and
    // rejecting it keeps Secret shut.
    EXPECT_FALSE(form->TreeView1Expanding(entry(QStringLiteral("Secret"))));
    EXPECT_EQ(parent, form->busy().progress());
    // Releases the worker so the add finishes before the test ends.
    release = true;
    ASSERT_TRUE(workDone());
}

} // namespace
