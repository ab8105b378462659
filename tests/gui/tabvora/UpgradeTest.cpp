// The check for a newer version from the window: a web folder published with tabvora-catalogue's
// keygen and sign, served by a real HTTP server on 127.0.0.1; the restart observed through its seam.
#include "Upgrade.h"
#include "EnvironmentScope.h"
#include "LibraryBuilder.h"
#include "LibraryFiles.h"
#include "MainWindowFixture.h"
#include "ProgramRestart.h"
#include "TestHttpServer.h"
#include "UpgradeInfo.h"
#include "UpgradeSigning.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenuBar>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

// Owner read, write and execute plus read and execute for group and others; given to both the old
// and the new program so the installed file can be checked as executable after an upgrade.
constexpr auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                            QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

// A file that cannot be opened reads as the text "<missing>", so comparing it with a real file's
// bytes fails rather than matching an empty read.
QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Built anew for each test: the constructor generates a signing key with the catalogue tool,
// points the window at the local server and fills the release and program folders before any test
// step runs.
class WindowUpgradeTest : public MainWindowFixture {
protected:
    WindowUpgradeTest() {
        // The restart seam only records the program it is asked to start, so tests see whether,
        // and as what, an upgrade would restart without the process ending.
        setProgramRestart([this](const QString &program, const QStringList &) { restartedAs << program; });
        const QString printed = runTool({QStringLiteral("keygen"), keyFile()});
        // keygen writes the secret key to keyFile() and prints a line beginning "public key: ";
        // the rest of that line, after the 12-character prefix, becomes the key the window checks
        // signatures against.
        const qsizetype at = printed.indexOf(QLatin1String("public key: "));
        qputenv("TABVORA_UPGRADE_KEY", printed.mid(at + 12).section(QLatin1Char('\n'), 0, 0).toLatin1());
        qputenv("TABVORA_SERVER", QByteArray::fromStdString(http.address()));
        // The new version, and the program folder with the old one.
        writeFile(release.filePath(QStringLiteral("tabvora")),
                  QByteArray::fromStdString(TestHttpServer::knownBytes(200 * 1024)), executable);
        // A file in a subfolder with a non-ASCII name, so installing must create folders and keep
        // Unicode names.
        writeFile(release.filePath(QStringLiteral("sound/新鼓.wav")), "RIFF drum");
        writeFile(folder.file(QStringLiteral("tabvora")), "old program", executable);
    }
    ~WindowUpgradeTest() override {
        // The seam and both variables are cleared so nothing set here carries into the next test.
        setProgramRestart({});
        qunsetenv("TABVORA_UPGRADE_KEY");
        qunsetenv("TABVORA_SERVER");
    }

    QString keyFile() const { return keys.filePath(QStringLiteral("upgrade.key")); }
    // Failures are EXPECT rather than ASSERT, so a test goes on with whatever output the tool
    // printed; the tool's error output is shown when it exits non-zero, and each run may take up
    // to 60 seconds.
    QString runTool(const QStringList &arguments) {
        QProcess tool;
        tool.start(QStringLiteral(CATALOGUE_TOOL), arguments);
        EXPECT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        return QString::fromUtf8(tool.readAllStandardOutput());
    }
    void sign(int version) {
        // The message and date given here appear in the window's upgrade question.
        runTool({QStringLiteral("sign"), keyFile(), release.path(), web.path(), QStringLiteral("--version"),
                 QString::number(version), QStringLiteral("--message"), QStringLiteral("修正了播放列表"),
                 QStringLiteral("--date"), QStringLiteral("2025-01-31")});
    }
    // Where a file signed as version 5001 is served from; the path is fixed to 5001, so it only
    // holds files after sign(5001).
    QString served(const QString &name) const {
        return web.filePath(QStringLiteral("gtpup/files/5001/") + name);
    }
    // Parent folders are created first. Because ASSERT_TRUE returns only from this helper, a
    // failed open marks the test failed but lets the caller go on. Permissions are set after
    // closing, and only when some were given.
    static void writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {}) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        if (permissions)
            file.setPermissions(permissions);
    }
    // The program folder still holds the old version and nothing of the new one, not even in part.
    void expectUnchanged(const char *what) const {
        // Any entry anywhere in the program folder, hidden ones included, whose path contains
        // ".upgrade-" counts as a leftover, as does the sound folder from the new version or a
        // recorded restart.
        EXPECT_EQ(readBytes(folder.file(QStringLiteral("tabvora"))), "old program") << what;
        EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("sound")))) << what;
        QDirIterator entries(folder.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext())
            EXPECT_FALSE(entries.next().contains(QLatin1String(".upgrade-"))) << what;
        EXPECT_TRUE(restartedAs.isEmpty()) << what;
    }
    // The information file is fetched in the background; the rest follows on the window's thread.
    void waitForTheCheck() {
        // upgradeChecking stays true while the information file is being fetched; the wait allows
        // up to 60 seconds.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form->upgradeChecking; }, 60'000))
            << "the check never ended";
        // An accepted upgrade goes on downloading as the window's long work.
        ASSERT_TRUE(workDone());
    }
    // Each call opens a fresh window, so a test can check several times, as the case loops below
    // do.
    void checkForUpgrade() {
        openWindow();
        form->show();
        form->BitBtn12->click();
        waitForTheCheck();
    }

    // release is what the publisher signs, web the folder served over HTTP, keys holds the key
    // file; http is declared after web, so web already has its path when the server is
    // constructed.
    QTemporaryDir release, web, keys;
    TestHttpServer http{web.path().toStdString()};
    QStringList restartedAs;
};

TEST_F(WindowUpgradeTest, ANewerSignedVersionIsInstalledAndTheProgramStartsAgain) {
    sign(5001);
    openWindow();
    form->show();
    // Scripted answers are used in queue order; this Yes answers the upgrade question.
    dialogs->answers.push_back(Dialogs::Answer::Yes);
    form->N37->trigger();
    ASSERT_NO_FATAL_FAILURE(waitForTheCheck());

    // Exactly the question and the completion notice; on failure all shown messages are printed
    // joined by '|'.
    ASSERT_EQ(dialogs->calls.size(), 2u) << dialogs->messages().join(QLatin1Char('|')).toStdString();
    const ScriptedDialogs::Call &question = dialogs->calls[0];
    // Version, date and message come from sign(5001).
    EXPECT_EQ(question.text,
              QStringLiteral("发现新版本（版本号 5001，2025-01-31）。\n\n修正了播放列表\n\n是否立即升级？"));
    EXPECT_EQ(question.buttonTexts, (QStringList{QStringLiteral("立即升级"), QStringLiteral("以后再说")}));
    EXPECT_EQ(dialogs->calls[1].text, QStringLiteral("升级完成，程序将重新启动。"));
    for (const QString &name : {QStringLiteral("tabvora"), QStringLiteral("sound/新鼓.wav")})
        EXPECT_EQ(readBytes(folder.file(name)), readBytes(release.filePath(name))) << name.toStdString();
    // The execute permission survives the installation.
    EXPECT_TRUE(QFileInfo(folder.file(QStringLiteral("tabvora"))).isExecutable());
    // One restart, of the running program's own path.
    EXPECT_EQ(restartedAs, QStringList{QCoreApplication::applicationFilePath()});
}

// The publisher signs the folder of a program in use as it stands: a library in the middle of a write
// (its hot journal beside it), the key files of a program password, a temporary copy, a scratch file,
// a used catalogue, settings, a lock. The tool names each as left out and lists none. The user's
// library stays byte for byte through the upgrade and opens whole; the help file, changed in two
// bytes at the same length, is installed.
TEST_F(WindowUpgradeTest, APublishersLibraryAndItsSideFilesNeverReachTheUser) {
    const QString publisherLibrary = release.filePath(QStringLiteral("PicData.pdb"));
    // A publisher's own library holding one picture, which must never reach the user.
    ASSERT_TRUE(createLibraryFile(publisherLibrary));
    LibraryBuilder(publisherLibrary)
        .picture(0, QStringLiteral("出版者的曲谱"), QStringLiteral(".png"), encodedPicture({64, 64}, "PNG"));
    QByteArray hotJournal;
    {
        // A write under way: the journal holds the pages as they were, the library is not yet changed.
        db::Connection writing = openLibrary(publisherLibrary);
        // The transaction is left open, so the journal holds the pages from before the update
        // while the library file is still unchanged.
        writing.exec("BEGIN; UPDATE PData SET Pic = zeroblob(100000), FName = 'rolled back';");
        hotJournal = readBytes(publisherLibrary + QStringLiteral("-journal"));
        ASSERT_GT(hotJournal.size(), 512);
    }
    // Closing the connection at the end of the block ends the uncommitted transaction, so the
    // journal captured while it was open is written back beside the library, leaving a hot journal
    // as an interrupted write would.
    writeFile(publisherLibrary + QStringLiteral("-journal"), hotJournal);
    // A catalogue with one row of the publisher's own, also expected to be left out.
    ASSERT_TRUE(createCatalogueFile(release.filePath(QStringLiteral("gtpic.db"))));
    openCatalogue(release.filePath(QStringLiteral("gtpic.db")))
        .exec("INSERT INTO Office(名称) VALUES('publisher''s tab')");
    // Nine names, each expected to be reported as left out, missing from the information file and
    // never installed.
    const QStringList theirs = {QStringLiteral("PicData.$$$"),
                                QStringLiteral("PicData.key"),
                                QStringLiteral("PicData.key.new"),
                                QStringLiteral("PicData.pdb"),
                                QStringLiteral("PicData.pdb-journal"),
                                QStringLiteral("PicData.pdb.lock"),
                                QStringLiteral("config.ini"),
                                QStringLiteral("gtpic.db"),
                                QStringLiteral("tmp.gp5")};
    // Names already created above (the library, its journal, the catalogue) keep their real
    // contents; the rest get placeholder text.
    for (const QString &name : theirs)
        if (!QFileInfo::exists(release.filePath(name)))
            writeFile(release.filePath(name), "publisher's " + name.toUtf8());
    writeFile(release.filePath(QStringLiteral("help.html")), "<p>帮助 v2.0</p>");
    // The user's help file differs from the new one, so its replacement shows the upgrade
    // installed it.
    writeFile(folder.file(QStringLiteral("help.html")), "<p>帮助 v1.9</p>");

    const QString printed =
        runTool({QStringLiteral("sign"), keyFile(), release.path(), web.path(), QStringLiteral("--version"),
                 QStringLiteral("5001"), QStringLiteral("--date"), QStringLiteral("2025-01-31")});
    // The trailing newline makes each match exact, so the line for PicData.key.new cannot stand in
    // for PicData.key.
    for (const QString &name : theirs)
        EXPECT_TRUE(printed.contains(QStringLiteral("left out (not one of the program's files): ") + name +
                                     QLatin1Char('\n')))
            << name.toStdString() << "\n"
            << printed.toStdString();
    // Three files remain: the program, the sound file and help.html.
    EXPECT_TRUE(printed.contains(QStringLiteral("version 5001: 3 files signed"))) << printed.toStdString();
    const QByteArray info = readBytes(web.filePath(QStringLiteral("gtpup/AutoUpgraderPro.inf")));
    for (const QString &name : theirs) {
        EXPECT_FALSE(info.contains("[file " + name.toUtf8() + "]")) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(served(name))) << name.toStdString();
    }

    openWindow();
    form->show();
    // The user's library is read before the upgrade to be compared byte for byte afterwards.
    const QByteArray library = readBytes(folder.libraryPath());
    dialogs->answers.push_back(Dialogs::Answer::Yes);
    form->BitBtn12->click();
    ASSERT_NO_FATAL_FAILURE(waitForTheCheck());
    EXPECT_EQ(dialogs->calls.back().text, QStringLiteral("升级完成，程序将重新启动。"));
    ASSERT_EQ(restartedAs.size(), 1);
    // The window is destroyed before the library is read and reopened.
    form.reset();

    EXPECT_EQ(readBytes(folder.libraryPath()), library);
    // None of the publisher's files arrived (the user's own lock file may stand there).
    for (const QString &name : theirs)
        EXPECT_NE(readBytes(folder.file(name)), readBytes(release.filePath(name))) << name.toStdString();
    EXPECT_EQ(readBytes(folder.file(QStringLiteral("help.html"))), "<p>帮助 v2.0</p>");
    EXPECT_EQ(readBytes(folder.file(QStringLiteral("tabvora"))),
              readBytes(release.filePath(QStringLiteral("tabvora"))));
    // The next start: the library opens whole, as the user left it.
    db::Connection reopened = openLibrary(folder.libraryPath());
    // The reopened library must pass SQLite's integrity check and contain neither the publisher's
    // picture nor the rolled-back name.
    db::Statement integrity = reopened.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(integrity.step());
    EXPECT_EQ(integrity.text(0), QStringLiteral("ok"));
    db::Statement publishers =
        reopened.prepare("SELECT count(*) FROM PData WHERE FName IN ('出版者的曲谱', 'rolled back')");
    ASSERT_TRUE(publishers.step());
    EXPECT_EQ(publishers.integer(0), 0);
}

TEST_F(WindowUpgradeTest, AnInstalledCopyLeavesTheUpgradeToThePackageManager) {
    sign(5001);
    QTemporaryDir dataHome;
    // An empty TABVORA_HOME and a temporary XDG_DATA_HOME make the window take itself for an
    // installed copy.
    const EnvironmentScope home("TABVORA_HOME", QByteArray());
    const EnvironmentScope xdg("XDG_DATA_HOME", dataHome.path().toUtf8());
    ASSERT_NO_FATAL_FAILURE(checkForUpgrade());
    ASSERT_EQ(dialogs->calls.size(), 1u) << dialogs->messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dialogs->calls[0].text,
              QStringLiteral(
                  "发现新版本（版本号 5001）。\n\n本程序由系统的软件包管理器安装，请用软件包管理器升级。"));
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Information);
    // Nothing is written under the data folder, and no restart follows.
    EXPECT_FALSE(QFileInfo::exists(dataHome.filePath(QStringLiteral("tabvora/tabvora"))));
    EXPECT_TRUE(restartedAs.isEmpty());
    // The window goes while the two environment scopes are still in force.
    form.reset();
}

TEST_F(WindowUpgradeTest, ALaterUpgradeChangesNothing) {
    sign(5001);
    dialogs->answers.push_back(Dialogs::Answer::No);
    ASSERT_NO_FATAL_FAILURE(checkForUpgrade());
    ASSERT_EQ(dialogs->calls.size(), 1u);
    // The second button is the one that declines.
    EXPECT_EQ(dialogs->calls[0].buttonTexts.value(1), QStringLiteral("以后再说"));
    expectUnchanged("later");
}

TEST_F(WindowUpgradeTest, FilesThatDoNotVerifyAreRefusedWithNothingReplaced) {
    struct Case {
        const char *what;
        std::function<void()> damage;
        // Only damage to a served file waits for the Yes: the information file itself is checked
        // before the question, so those cases show one dialog instead of two.
        bool asked; // whether the check got as far as the question
        QString message;
    };
    const Case cases[] = {
        {"tampered after signing",
         [&] { writeFile(served(QStringLiteral("tabvora")), QByteArray(200 * 1024, 'x')); }, true,
         QStringLiteral("升级文件签名无效：tabvora\n未做任何更改。")},
        {"a wrong size", [&] { writeFile(served(QStringLiteral("tabvora")), "short"); }, true,
         QStringLiteral("升级文件大小不符：tabvora\n未做任何更改。")},
        {"a file gone", [&] { QFile::remove(served(QStringLiteral("tabvora"))); }, true,
         QStringLiteral("升级文件缺失：tabvora\n未做任何更改。")},
        {"a tampered information file",
         [&] {
             const QString info = web.filePath(QStringLiteral("gtpup/AutoUpgraderPro.inf"));
             writeFile(info, readBytes(info).replace("version=5001", "version=5009"));
         },
         false, QStringLiteral("升级信息文件签名无效，未做任何更改。")},
        {"a name leading out of the folder",
         [&] {
             UpgradeInfo info;
             info.version = 5001;
             const SigningKeyPair keys = readSecretKeyFile(keyFile());
             // A correctly signed information file whose only entry names a path above the program
             // folder, so the refusal must come from the name and not from a signature.
             info.files = {{QStringLiteral("../tabvora"), 5, true, signDetached("owned", keys.secretKey)}};
             writeFile(web.filePath(QStringLiteral("gtpup/AutoUpgraderPro.inf")),
                       signedUpgradeInfo(info, keys.secretKey));
         },
         false, QStringLiteral("升级文件名无效：../tabvora\n未做任何更改。")},
    };
    for (const Case &refused : cases) {
        // Each case signs again before its damage, so it starts from a complete publication.
        sign(5001);
        refused.damage();
        // Calls are cleared per case; a Yes is queued only where a question comes, so no unused
        // answer is left for the next case.
        dialogs->calls.clear();
        if (refused.asked)
            dialogs->answers.push_back(Dialogs::Answer::Yes);
        ASSERT_NO_FATAL_FAILURE(checkForUpgrade());
        ASSERT_EQ(dialogs->calls.size(), refused.asked ? 2u : 1u) << refused.what;
        EXPECT_EQ(dialogs->calls.back().text, refused.message) << refused.what;
        expectUnchanged(refused.what);
    }
    // Nothing named tabvora was written beside the program folder by the "../tabvora" entry.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(folder.path()).absolutePath() + QStringLiteral("/tabvora")));
}

TEST_F(WindowUpgradeTest, ASilentServerHoldsNoCommandBack) {
    // Signed as the running version, so the eventual answer is that the program is current.
    sign(programVersionNumber);
    openWindow();
    form->show();
    // The server accepts the request but keeps it unanswered until release().
    http.hold();
    form->BitBtn12->click();
    // The click has ended with the request still unanswered: nothing waits for it.
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return http.heldRequests("/gtpup/AutoUpgraderPro.inf") == 1; }, 10'000));
    EXPECT_TRUE(form->upgradeChecking);
    for (QWidget *surface :
         QList<QWidget *>{form->MainMenu1, form->Panel13, form->Panel8, form->Panel1, form->SpeedButton11})
        EXPECT_TRUE(surface->isEnabled()) << surface->objectName().toStdString();
    // The window goes on taking commands.
    QTest::mouseClick(form->BitBtn7, Qt::LeftButton);
    // BitBtn7 still switches the page while the check is outstanding, and no dialog has appeared
    // yet.
    EXPECT_EQ(form->PageControl2->currentWidget(), form->TabSheet3);
    EXPECT_TRUE(dialogs->calls.empty());

    http.release();
    ASSERT_NO_FATAL_FAILURE(waitForTheCheck());
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("当前已是最新版本。")});
}

TEST_F(WindowUpgradeTest, WithoutANewerVersionTheUserIsToldWhy) {
    // Run in order with the same fixture: first the web folder is empty, then it holds a
    // publication of the current version, then the server address points at port 1, where nothing
    // is expected to listen; the variable set there is cleared by the destructor.
    const std::pair<std::function<void()>, QString> cases[] = {
        {[] {}, QStringLiteral("服务器上没有升级信息文件。")},
        {[&] { sign(programVersionNumber); }, QStringLiteral("当前已是最新版本。")},
        {[] { qputenv("TABVORA_SERVER", "http://127.0.0.1:1"); },
         QStringLiteral("无法连接升级服务器，请稍候再试。")},
    };
    for (const auto &[prepare, message] : cases) {
        prepare();
        dialogs->calls.clear();
        // Each case shows just its one message and leaves the program folder untouched.
        ASSERT_NO_FATAL_FAILURE(checkForUpgrade());
        EXPECT_EQ(dialogs->messages(), QStringList{message});
        expectUnchanged(qPrintable(message));
    }
}

} // namespace
