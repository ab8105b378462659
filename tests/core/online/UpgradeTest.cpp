// The signed check for a newer version against a real HTTP server on 127.0.0.1 serving what the
// publishing wrote: what is installed, and that every failed check leaves the program folder as it
// was.
#include "Upgrade.h"
#include "LibraryBuilder.h"
#include "LibraryFiles.h"
#include "ShippedFiles.h"
#include "TempProgramFolder.h"
#include "TestHttpServer.h"
#include "UpgradePublish.h"
#include "UpgradeSigning.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sys/stat.h>

namespace {

// A missing file reads as "<missing>", so comparing it with expected bytes fails visibly instead
// of matching an empty file.
QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first. The mode is set only when permissions are given, so otherwise
// the file keeps the mode it was created with.
void writeBytes(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    if (permissions)
        file.setPermissions(permissions);
}

// Read, write and execute for the owner, read and execute for group and others: mode 0755, checked
// by stat below.
constexpr auto executablePermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                       QFile::ExeOther;

// Every file and folder below a folder, hidden ones too, with the files' bytes.
std::map<std::string, std::string> snapshot(const QString &folder) {
    // Folders are recorded as "<folder>", so a newly created empty folder also shows up as a
    // difference. Keys are paths relative to the folder.
    std::map<std::string, std::string> found;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        found[QDir(folder).relativeFilePath(path).toStdString()] =
            entries.fileInfo().isDir() ? "<folder>" : readBytes(path).toStdString();
    }
    return found;
}

class UpgradeTest : public ::testing::Test {
protected:
    // Each test gets a fresh key pair, so nothing signed in one test verifies in another.
    UpgradeTest() : keys(newSigningKeyPair()) {}

    QString server() const { return QString::fromStdString(http.address()); }
    // Signs the release folder and lays it out in the web folder as the given version, which the
    // test server then serves.
    PublishedUpgrade publish(int version) {
        return publishUpgrade(release.path(), web.path(), keys, version, QStringLiteral("first release"),
                              QStringLiteral("2025-01-31"));
    }
    // Checks against the running program's version number; the tests expect published version 5001
    // to be newer than it.
    UpgradeCheck check() { return checkForUpgrade(server(), programVersionNumber, keys.publicKey); }
    UpgradeInstall install(const UpgradeInfo &info, const std::atomic<bool> *cancel = nullptr) {
        return installUpgrade(server(), info, keys.publicKey, program.path(), {}, cancel);
    }
    // The path where a published file of a version is served, under gtpup/files/<version>/.
    QString published(int version, const QString &name) const {
        return web.filePath(QStringLiteral("gtpup/files/%1/%2").arg(version).arg(name));
    }
    // The information file as it is served, written again with these entries.
    void republish(const UpgradeInfo &info) {
        writeBytes(web.filePath(QStringLiteral("gtpup/AutoUpgraderPro.inf")),
                   signedUpgradeInfo(info, keys.secretKey));
    }

    QTemporaryDir release, web, program;
    SigningKeyPair keys;
    // Declared after web, so web already exists when the server is given its path to serve.
    TestHttpServer http{web.path().toStdString()};
};

TEST_F(UpgradeTest, TheInformationFileReadsBackOnlyWithItsKeyAndItsBytes) {
    UpgradeInfo info;
    info.version = 5001;
    info.date = QStringLiteral("2025-01-31");
    info.message = QStringLiteral("修正了播放列表\n路径 C:\\tabvora");
    // An entry holds the name, size, executable flag and the signature of the file's bytes. The
    // second entry has a folder, a space, non-ASCII letters and an empty body.
    info.files = {{QStringLiteral("tabvora"), 12, true, signDetached("new program!", keys.secretKey)},
                  {QStringLiteral("sound/节拍 1.wav"), 0, false, signDetached({}, keys.secretKey)}};
    const QByteArray text = signedUpgradeInfo(info, keys.secretKey);

    const ReadUpgradeInfo read = readSignedUpgradeInfo(text, keys.publicKey);
    ASSERT_EQ(read.check, ReadUpgradeInfo::Check::Valid);
    EXPECT_EQ(read.info.version, info.version);
    EXPECT_EQ(read.info.date, info.date);
    EXPECT_EQ(read.info.message, info.message);
    ASSERT_EQ(read.info.files.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read.info.files[i].name, info.files[i].name);
        EXPECT_EQ(read.info.files[i].size, info.files[i].size);
        EXPECT_EQ(read.info.files[i].executable, info.files[i].executable);
        EXPECT_EQ(read.info.files[i].signature, info.files[i].signature);
    }

    QByteArray changedSize = text;
    changedSize.replace("size=12", "size=13");
    QByteArray crlf = text;
    crlf.replace("\n", "\r\n");
    // Any change to the signed bytes, even line ends turned into CRLF on the way, must fail the
    // signature. The signature check also fails when the signature section is missing or cut
    // short. An empty entry here stands for checking the untouched text with another key.
    const std::pair<const char *, QByteArray> refused[] = {
        {"another key", {}},
        {"a changed size", changedSize},
        {"line ends changed on the way", crlf},
        {"no signature", text.left(text.indexOf("\n[signature]") + 1)},
        {"the signature cut", text.left(text.size() - 10)},
    };
    for (const auto &[what, bytes] : refused) {
        // The empty entry is read as a request to check the original text against a freshly made
        // key that did not sign it.
        const bool otherKey = bytes.isEmpty();
        EXPECT_EQ(readSignedUpgradeInfo(otherKey ? text : bytes,
                                        otherKey ? newSigningKeyPair().publicKey : keys.publicKey)
                      .check,
                  ReadUpgradeInfo::Check::BadSignature)
            << what;
    }

    // Signed, but no information file: without a version, an entry without its size, a name twice.
    const QByteArray unreadable[] = {
        "[upgrade]\ndate=2025-01-31\n",
        "[upgrade]\nversion=5001\n[file a]\nsignature=" + QByteArray(64, 'x').toBase64() + "\n",
        "[upgrade]\nversion=5001\n[file a]\nsize=1\nsignature=" + QByteArray(64, 'x').toBase64() +
            "\n[file a]\nsize=1\nsignature=" + QByteArray(64, 'x').toBase64() + "\n",
        "[upgrade]\nversion=-3\n",
    };
    // Each body gets a valid signature of its own, so the refusal must come from the contents:
    // Unreadable, not BadSignature. A negative version is refused the same way.
    for (const QByteArray &body : unreadable)
        EXPECT_EQ(readSignedUpgradeInfo(
                      body + "[signature]\ned25519=" + signDetached(body, keys.secretKey).toBase64(),
                      keys.publicKey)
                      .check,
                  ReadUpgradeInfo::Check::Unreadable)
            << body.toStdString();
}

TEST(UpgradeNamesTest, OnlyPlainPathsInsideTheFolderMayBeWritten) {
    // Accepted names are relative paths made of plain parts; dots inside a name and a leading dot
    // are fine. Refused are '..' as a whole part, a leading '/' or './', an empty part, a trailing
    // slash, a backslash, a newline, a leading space and the empty name.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("tabvora"), true},
        {QStringLiteral("sound/click.wav"), true},
        {QStringLiteral("Skin/深色 皮肤.skn"), true},
        {QStringLiteral(".hidden"), true},
        {QStringLiteral("a..b"), true},
        {QStringLiteral("../tabvora"), false},
        {QStringLiteral("sound/../../etc/passwd"), false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("./tabvora"), false},
        {QStringLiteral("sound//click.wav"), false},
        {QStringLiteral("sound/"), false},
        {QStringLiteral("..\\tabvora"), false},
        {QStringLiteral("a\nb"), false},
        {QStringLiteral(" tabvora"), false},
        {QString(), false},
    };
    for (const auto &[name, safe] : cases)
        EXPECT_EQ(safeUpgradeName(name), safe) << name.toStdString();
}

// What the build lays out in its program folder and the package installs, and nothing else.
TEST(UpgradeNamesTest, OnlyTheProgramsOwnFilesAreShipped) {
    using enum ShippedFile;
    // Program marks the program's own files, and FirstCopy marks the catalogue, which the last
    // test shows is installed only where none exists. Folder names match by case (skin/ is
    // refused, Skin/ is taken) but extensions do not (.WAV). Skin alone, a folder name, is no
    // file.
    const std::pair<const char *, ShippedFile> cases[] = {
        {"tabvora", Program},
        {"vireco", Program},
        {"tabvora-catalogue", Program},
        {"help.html", Program},
        {"help.pdf", Program},
        {"Skin/mxskin.skn", Program},
        {"sound/拍掌声音.WAV", Program},
        {"sound/drums/kick.wav", Program},
        {"chords/guitar.json", Program},
        {"chords/LICENSE.chords-db", Program},
        {"gtpic.db", FirstCopy},
        // The library, its side files and keys, temporary copies, settings, locks.
        {"PicData.pdb", No},
        {"PicData.pdb-journal", No},
        {"PicData.pdb-wal", No},
        {"PicData.pdb-shm", No},
        {"PicData.pdb.lock", No},
        {"PicData.key", No},
        {"PicData.key.new", No},
        {"PicData.$$$", No},
        {"gtpic.db-journal", No},
        {"tmp.gp5", No},
        {"TMP.wav", No},
        {"config.ini", No},
        {"help.html-journal", No},
        {"help.", No},
        // Whatever else a folder in use holds, also inside the shipped folders.
        {"recording.avi", No},
        {"tabvora.old", No},
        {"bin/tabvora", No},
        {"Skin/.mxskin.skn.swp", No},
        {"Skin/.hidden/a.skn", No},
        {"sound/tmp.wav", No},
        {"sound/PicData.pdb", No},
        {"sound/a.wav.part", No},
        {"chords/guitar.json~", No},
        {"Skin", No},
        {"skin/mxskin.skn", No},
    };
    for (const auto &[name, kind] : cases)
        EXPECT_EQ(shippedFile(QString::fromUtf8(name)), kind) << name;
}

TEST_F(UpgradeTest, TheCheckSaysWhatTheServerHas) {
    // The release holds a program file, but nothing is published yet, so the server has no
    // information file.
    writeBytes(release.filePath(QStringLiteral("tabvora")), "new");
    // No information file yet.
    EXPECT_EQ(check().outcome, UpgradeOutcome::NoInfoFile);

    const UpgradeInfo info = publish(5001).info;
    const UpgradeCheck newer = check();
    ASSERT_EQ(newer.outcome, UpgradeOutcome::Available);
    EXPECT_EQ(newer.info.version, 5001);
    EXPECT_EQ(newer.info.message, QStringLiteral("first release"));
    // A running version equal to or above the published one gives NoUpdate.
    EXPECT_EQ(checkForUpgrade(server(), 5001, keys.publicKey).outcome, UpgradeOutcome::NoUpdate);
    EXPECT_EQ(checkForUpgrade(server(), 5002, keys.publicKey).outcome, UpgradeOutcome::NoUpdate);
    // A key that did not sign the information file gives BadSignature.
    EXPECT_EQ(checkForUpgrade(server(), programVersionNumber, newSigningKeyPair().publicKey).outcome,
              UpgradeOutcome::BadSignature);
    // Signed by the right key but unusable: refused before anything is asked.
    UpgradeInfo escaping = info;
    // The added entry is properly signed, so only its name fails the check, and the outcome names
    // that file.
    escaping.files.push_back({QStringLiteral("../elsewhere"), 3, false, signDetached("new", keys.secretKey)});
    republish(escaping);
    const UpgradeCheck refused = check();
    EXPECT_EQ(refused.outcome, UpgradeOutcome::BadName);
    EXPECT_EQ(refused.file, QStringLiteral("../elsewhere"));

    // Nobody listening; a server that takes the request and never answers.
    EXPECT_EQ(
        checkForUpgrade(QStringLiteral("http://127.0.0.1:1"), programVersionNumber, keys.publicKey).outcome,
        UpgradeOutcome::HostUnreachable);
    const SilentServer silent;
    TransferLimits shortStall;
    shortStall.stall = std::chrono::seconds(1);
    // The silent server accepts the connection and never replies; with a one-second stall limit
    // this is ConnectionLost, while the refused port 1 above is HostUnreachable.
    EXPECT_EQ(checkForUpgrade(QString::fromStdString(silent.address()), programVersionNumber, keys.publicKey,
                              shortStall)
                  .outcome,
              UpgradeOutcome::ConnectionLost);
}

TEST_F(UpgradeTest, ANewerVersionIsInstalledByteForByteKeepingModes) {
    // 300 KiB of known bytes, marked executable, for the program file.
    const QByteArray program2 = QByteArray::fromStdString(TestHttpServer::knownBytes(300 * 1024));
    writeBytes(release.filePath(QStringLiteral("tabvora")), program2, executablePermissions);
    writeBytes(release.filePath(QStringLiteral("help.html")), "<p>新的帮助</p>");
    writeBytes(release.filePath(QStringLiteral("Skin/新 皮肤.skn")), "QWidget { color: red; }");
    writeBytes(release.filePath(QStringLiteral("sound/same.wav")), "1234");
    writeBytes(release.filePath(QStringLiteral("sound/fix.wav")), "RIFF 1.0 drum");
    // A program folder published as it stands: the user's own files stay behind.
    writeBytes(release.filePath(QStringLiteral("PicData.pdb")), "someone's library");
    const PublishedUpgrade written = publish(5001);
    // The release's copy of the library is not published and is reported as left out.
    EXPECT_EQ(written.leftOut, QStringList{QStringLiteral("PicData.pdb")});
    EXPECT_EQ(readBytes(published(5001, QStringLiteral("tabvora"))), program2);

    // The installed side has older versions of two files, same.wav with identical bytes, fix.wav
    // of the same length with two bytes changed, and a user library.
    writeBytes(program.filePath(QStringLiteral("tabvora")), "old program", executablePermissions);
    writeBytes(program.filePath(QStringLiteral("help.html")), "old help",
               QFile::ReadOwner | QFile::WriteOwner);
    // The same bytes: left alone. The same length, two bytes changed: an in-place fix, installed.
    writeBytes(program.filePath(QStringLiteral("sound/same.wav")), "1234");
    writeBytes(program.filePath(QStringLiteral("sound/fix.wav")), "RIFF 0.9 drum");
    writeBytes(program.filePath(QStringLiteral("PicData.pdb")), "my library");

    std::vector<UpgradeProgress> steps;
    const UpgradeInstall done = installUpgrade(server(), check().info, keys.publicKey, program.path(),
                                               [&](const UpgradeProgress &step) { steps.push_back(step); });
    ASSERT_EQ(done.outcome, UpgradeOutcome::Installed)
        << done.file.toStdString() << done.reason.toStdString();
    // Replaced names come sorted: 'S' of Skin sorts before lower-case letters. same.wav is absent
    // because its bytes already matched the signed ones.
    EXPECT_EQ(done.replaced, (QStringList{QStringLiteral("Skin/新 皮肤.skn"), QStringLiteral("help.html"),
                                          QStringLiteral("sound/fix.wav"), QStringLiteral("tabvora")}));
    for (const QString &name : done.replaced)
        EXPECT_EQ(readBytes(program.filePath(name)), readBytes(release.filePath(name))) << name.toStdString();
    EXPECT_EQ(readBytes(program.filePath(QStringLiteral("sound/same.wav"))), "1234");
    EXPECT_EQ(readBytes(program.filePath(QStringLiteral("PicData.pdb"))), "my library");

    struct stat mode {};
    ASSERT_EQ(::stat(QFile::encodeName(program.filePath(QStringLiteral("tabvora"))).constData(), &mode), 0);
    // The program file has 0755, and help.html keeps the owner-only 0600 of the file it replaced.
    EXPECT_EQ(mode.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat(QFile::encodeName(program.filePath(QStringLiteral("help.html"))).constData(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 0777, 0600u);
    // No temporary file is left beside the new ones.
    for (const auto &[name, bytes] : snapshot(program.path()))
        EXPECT_EQ(name.find(".upgrade-"), std::string::npos) << name;

    ASSERT_FALSE(steps.empty());
    // The last step is for the program file with index 3 of count 4. Indexes start at 0, and the
    // count is the 4 files fetched, not all 5 listed, since same.wav needs no transfer. received
    // and expected both equal its full size.
    EXPECT_EQ(steps.back().name, QStringLiteral("tabvora"));
    EXPECT_EQ(steps.back().index, 3);
    EXPECT_EQ(steps.back().count, 4);
    EXPECT_EQ(steps.back().received, program2.size());
    EXPECT_EQ(steps.back().expected, program2.size());
    // Installed again: every file is the signed one, nothing is fetched.
    steps.clear();
    // A second install finds every file already matching its signature, so it fetches nothing and
    // reports no progress.
    const UpgradeInstall again = installUpgrade(server(), check().info, keys.publicKey, program.path(),
                                                [&](const UpgradeProgress &step) { steps.push_back(step); });
    EXPECT_EQ(again.outcome, UpgradeOutcome::Installed);
    EXPECT_TRUE(again.replaced.isEmpty());
    EXPECT_TRUE(steps.empty());
}

TEST_F(UpgradeTest, AnyFailedCheckReplacesNothing) {
    writeBytes(release.filePath(QStringLiteral("help.html")), "fine new content");
    writeBytes(release.filePath(QStringLiteral("tabvora")), "new program", executablePermissions);
    writeBytes(release.filePath(QStringLiteral("sound/new/new.wav")), "in a new folder");
    writeBytes(program.filePath(QStringLiteral("help.html")), "old");
    writeBytes(program.filePath(QStringLiteral("tabvora")), "the old program", executablePermissions);
    // The state before any attempt. Each failure below must leave the folder identical, including
    // no new sound/new folder.
    const std::map<std::string, std::string> before = snapshot(program.path());

    struct Failure {
        const char *what;
        std::function<void()> damage;
        UpgradeOutcome outcome;
    };
    const QString served = published(5001, QStringLiteral("tabvora"));
    // Each damage is done to the served copy after signing. Changed bytes of the same length fail
    // the signature, another length fails the size check, and a removed file gives LostFile. The
    // program file is the one named each time.
    const Failure failures[] = {
        {"tampered after signing", [&] { writeBytes(served, "NEW program"); }, UpgradeOutcome::BadSignature},
        {"shorter", [&] { writeBytes(served, "new"); }, UpgradeOutcome::WrongSize},
        {"longer", [&] { writeBytes(served, "new program, and more"); }, UpgradeOutcome::WrongSize},
        {"missing", [&] { QFile::remove(served); }, UpgradeOutcome::LostFile},
    };
    for (const Failure &failure : failures) {
        // Publishing again each round restores the served file damaged in the round before.
        const UpgradeInfo info = publish(5001).info;
        failure.damage();
        const UpgradeInstall done = install(info);
        EXPECT_EQ(done.outcome, failure.outcome) << failure.what;
        EXPECT_EQ(done.file, QStringLiteral("tabvora")) << failure.what;
        EXPECT_TRUE(done.replaced.isEmpty()) << failure.what;
        EXPECT_EQ(snapshot(program.path()), before) << failure.what;
    }

    // The connection breaks part-way through a file (the server's "dropped" answer).
    UpgradeInfo info = publish(5001).info;
    // The added entry carries a filler signature, yet the outcome is ConnectionLost, because the
    // server drops the connection part-way through the file.
    info.files.push_back({QStringLiteral("sound/dropped"), 1024 * 1024, false, QByteArray(64, 'x')});
    EXPECT_EQ(install(info).outcome, UpgradeOutcome::ConnectionLost);
    EXPECT_EQ(snapshot(program.path()), before);

    // A file that drips in far too slowly for its size (the server's "drip" answer).
    info = publish(5001).info;
    // Its size is the drip's announced length, so the size matches and the 800 ms speed window is
    // what ends the transfer.
    info.files.push_back(
        {QStringLiteral("sound/drip"), qint64(TestHttpServer::dripAnnounced), false, QByteArray(64, 'x')});
    TransferLimits shortWindow;
    shortWindow.speedWindow = std::chrono::milliseconds(800);
    EXPECT_EQ(
        installUpgrade(server(), info, keys.publicKey, program.path(), {}, nullptr, shortWindow).outcome,
        UpgradeOutcome::TooSlow);
    EXPECT_EQ(snapshot(program.path()), before);

    // Stopped by the user.
    const std::atomic<bool> cancelled = true;
    // A flag set before the call ends the install with Cancelled and no change.
    EXPECT_EQ(install(publish(5001).info, &cancelled).outcome, UpgradeOutcome::Cancelled);
    EXPECT_EQ(snapshot(program.path()), before);
}

TEST_F(UpgradeTest, NamesLeadingOutOfTheFolderAreRefusedBeforeAnyTransfer) {
    // A second temporary folder outside the program folder; it is checked empty at the end to show
    // nothing was written there.
    QTemporaryDir outside;
    QDir(program.path()).mkpath(QStringLiteral("sound/folder"));
    const std::map<std::string, std::string> before = snapshot(program.path());
    // A name leaving the folder, an absolute name and a name that is an existing folder all give
    // BadName, with that name returned.
    for (const QString &name : {QStringLiteral("../escaped"), QStringLiteral("/tmp/escaped"),
                                QStringLiteral("sound/../../escaped"), QStringLiteral("sound/folder")}) {
        UpgradeInfo info;
        info.version = 5001;
        info.files = {{name, 3, false, signDetached("bad", keys.secretKey)}};
        const UpgradeInstall done = install(info);
        EXPECT_EQ(done.outcome, UpgradeOutcome::BadName) << name.toStdString();
        EXPECT_EQ(done.file, name);
    }
    // A shipped folder that is a link leading out of the program folder.
    ASSERT_TRUE(QFile::link(outside.path(), program.filePath(QStringLiteral("Skin"))));
    UpgradeInfo linked;
    linked.version = 5001;
    linked.files = {{QStringLiteral("Skin/escaped.skn"), 3, false, signDetached("bad", keys.secretKey)}};
    EXPECT_EQ(install(linked).outcome, UpgradeOutcome::BadName);
    // The link is removed before the snapshot comparison, which would otherwise see it as an extra
    // entry.
    QFile::remove(program.filePath(QStringLiteral("Skin")));
    EXPECT_EQ(snapshot(program.path()), before);
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

// A publisher signs the folder of a program in use: a library with a hot journal, its key files, a
// temporary copy, a scratch file, settings, a lock. None of them is signed or listed; and a list
// signed by an older tool that names them anyway installs none of them. The user's library stays
// byte for byte, the user's catalogue (with the favourites) too; a folder without a catalogue gets
// the empty one.
TEST_F(UpgradeTest, OnlyTheProgramsOwnFilesAreSignedAndInstalled) {
    writeBytes(release.filePath(QStringLiteral("tabvora")), "new program", executablePermissions);
    writeBytes(release.filePath(QStringLiteral("help.html")), "<p>新的帮助</p>");
    writeBytes(release.filePath(QStringLiteral("chords/guitar.json")), "{}");
    // The release holds a real empty catalogue and a real library with a publisher's picture, so
    // leaving them out is tested on actual database files.
    ASSERT_TRUE(createCatalogueFile(release.filePath(QStringLiteral("gtpic.db"))));
    ASSERT_TRUE(createLibraryFile(release.filePath(QStringLiteral("PicData.pdb"))));
    LibraryBuilder(release.filePath(QStringLiteral("PicData.pdb")))
        .picture(0, QStringLiteral("出版者的曲谱"), QStringLiteral(".png"), encodedPicture({8, 8}, "PNG"));
    const QStringList theirs = {QStringLiteral("PicData.$$$"),
                                QStringLiteral("PicData.key"),
                                QStringLiteral("PicData.key.new"),
                                QStringLiteral("PicData.pdb"),
                                QStringLiteral("PicData.pdb-journal"),
                                QStringLiteral("PicData.pdb-shm"),
                                QStringLiteral("PicData.pdb-wal"),
                                QStringLiteral("PicData.pdb.lock"),
                                QStringLiteral("config.ini"),
                                QStringLiteral("sound/tmp.wav"),
                                QStringLiteral("tmp.gp5")};
    // Each file not yet made gets its own filler bytes.
    for (const QString &name : theirs)
        if (!QFileInfo::exists(release.filePath(name)))
            writeBytes(release.filePath(name), "publisher's " + name.toUtf8());

    const QStringList shipped = {QStringLiteral("chords/guitar.json"), QStringLiteral("gtpic.db"),
                                 QStringLiteral("help.html"), QStringLiteral("tabvora")};
    // A link leads out of the folder: named, never followed.
    QTemporaryDir outside;
    writeBytes(outside.filePath(QStringLiteral("secret")), "not the program's");
    QDir(release.path()).mkpath(QStringLiteral("Skin"));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("secret")),
                            release.filePath(QStringLiteral("Skin/linked.skn"))));
    // The callback answers true for every path it is asked about. The call without it below leaves
    // gtpic.db out, so it is what lets the catalogue be shipped.
    const PublishedUpgrade written =
        publishUpgrade(release.path(), web.path(), keys, 5001, {}, {}, [](const QString &) { return true; });
    // Left-out names are expected sorted, with the link named among them.
    QStringList leftOut = theirs + QStringList{QStringLiteral("Skin/linked.skn")};
    std::sort(leftOut.begin(), leftOut.end());
    EXPECT_EQ(written.leftOut, leftOut);
    QStringList listed;
    for (const UpgradeFile &file : written.info.files)
        listed << file.name;
    EXPECT_EQ(listed, shipped);
    for (const QString &name : leftOut)
        EXPECT_FALSE(QFileInfo::exists(published(5001, name))) << name.toStdString();
    QFile::remove(release.filePath(QStringLiteral("Skin/linked.skn")));
    // Without the word that it is the empty one, the catalogue stays behind too.
    EXPECT_TRUE(publishUpgrade(release.path(), web.path(), keys, 5001, {}, {})
                    .leftOut.contains(QStringLiteral("gtpic.db")));

    // An older tool's list: every file of the folder signed and served.
    UpgradeInfo everything;
    everything.version = 5001;
    // The listed files and the user's kind of files alike are signed and served, so only the
    // installer's own rule can keep the latter out.
    for (const QString &name : shipped + theirs) {
        const QByteArray bytes = readBytes(release.filePath(name));
        writeBytes(published(5001, name), bytes);
        everything.files.push_back({name, bytes.size(), false, signDetached(bytes, keys.secretKey)});
    }
    republish(everything);

    // The user's library with one picture and catalogue with a row in Office are made, and their
    // bytes are recorded to show they stay unchanged.
    ASSERT_TRUE(createLibraryFile(program.filePath(QStringLiteral("PicData.pdb"))));
    LibraryBuilder(program.filePath(QStringLiteral("PicData.pdb")))
        .picture(0, QStringLiteral("我的曲谱"), QStringLiteral(".png"), encodedPicture({16, 16}, "PNG"));
    ASSERT_TRUE(createCatalogueFile(program.filePath(QStringLiteral("gtpic.db"))));
    openCatalogue(program.filePath(QStringLiteral("gtpic.db")))
        .exec("INSERT INTO Office(名称) VALUES('my tab')");
    const QByteArray library = readBytes(program.filePath(QStringLiteral("PicData.pdb")));
    const QByteArray catalogue = readBytes(program.filePath(QStringLiteral("gtpic.db")));

    const UpgradeCheck checked = check();
    ASSERT_EQ(checked.outcome, UpgradeOutcome::Available);
    const UpgradeInstall done = install(checked.info);
    ASSERT_EQ(done.outcome, UpgradeOutcome::Installed) << done.file.toStdString();
    // The refused entries come back in the order they were listed. gtpic.db is neither refused nor
    // replaced, because the user's copy already exists.
    EXPECT_EQ(done.leftOut, theirs);
    EXPECT_EQ(done.replaced, (QStringList{QStringLiteral("chords/guitar.json"), QStringLiteral("help.html"),
                                          QStringLiteral("tabvora")}));
    EXPECT_EQ(readBytes(program.filePath(QStringLiteral("PicData.pdb"))), library);
    EXPECT_EQ(readBytes(program.filePath(QStringLiteral("gtpic.db"))), catalogue);
    for (const QString &name : theirs) {
        // PicData.pdb exists as the user's; each other file of that kind must still be absent.
        if (name != QLatin1String("PicData.pdb")) {
            EXPECT_FALSE(QFileInfo::exists(program.filePath(name))) << name.toStdString();
        }
    }
    // The next start finds the library whole, with the user's score.
    db::Connection reopened = openLibrary(program.filePath(QStringLiteral("PicData.pdb")));
    db::Statement integrity = reopened.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(integrity.step());
    EXPECT_EQ(integrity.text(0), QStringLiteral("ok"));
    db::Statement names = reopened.prepare("SELECT group_concat(FName) FROM PData");
    ASSERT_TRUE(names.step());
    EXPECT_EQ(names.text(0), QStringLiteral("我的曲谱"));

    // A folder without a catalogue gets the empty one.
    QFile::remove(program.filePath(QStringLiteral("gtpic.db")));
    const UpgradeInstall first = install(checked.info);
    EXPECT_EQ(first.replaced, QStringList{QStringLiteral("gtpic.db")});
    EXPECT_EQ(readBytes(program.filePath(QStringLiteral("gtpic.db"))),
              readBytes(release.filePath(QStringLiteral("gtpic.db"))));
}

TEST(UpgradeKeysTest, TheSecretKeyFileIsPrivateAndSignsForItsPublicKey) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("upgrade.key"));
    const SigningKeyPair keys = newSigningKeyPair();
    writeSecretKeyFile(path, keys);
    struct stat mode {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &mode), 0);
    // The key file is created owner-only, mode 0600.
    EXPECT_EQ(mode.st_mode & 0777, 0600u);
    const SigningKeyPair read = readSecretKeyFile(path);
    EXPECT_EQ(read.publicKey, keys.publicKey);
    EXPECT_TRUE(signatureMatches("bytes", signDetached("bytes", read.secretKey), keys.publicKey));
    // Never written over, nor read when damaged.
    EXPECT_THROW(writeSecretKeyFile(path, newSigningKeyPair()), std::runtime_error);
    EXPECT_EQ(readSecretKeyFile(path).secretKey, keys.secretKey);
    QByteArray damaged = keys.secretKey;
    // One bit is flipped at byte 40 of the secret key; reading it must throw instead of returning
    // a different key.
    damaged[40] = char(damaged[40] ^ 1);
    writeBytes(folder.filePath(QStringLiteral("damaged.key")), damaged.toBase64());
    EXPECT_THROW(readSecretKeyFile(folder.filePath(QStringLiteral("damaged.key"))), std::runtime_error);
}

TEST(UpgradeKeysTest, TheProgramsKeyComesFromTheSettingOrIsTheMakers) {
    const TempProgramFolder folder(false);
    qunsetenv("TABVORA_UPGRADE_KEY");
    // With neither environment nor config, the built-in key is used, 32 bytes once decoded from
    // base64.
    EXPECT_EQ(upgradePublicKey(), QByteArray::fromBase64(makerUpgradeKey));
    EXPECT_EQ(upgradePublicKey().size(), 32);
    const QByteArray configured = newSigningKeyPair().publicKey;
    // The key in the [upgrade] section of config.ini replaces the built-in one, and the
    // environment variable below replaces both.
    folder.writeFile(QStringLiteral("config.ini"), "[upgrade]\r\nkey=" + configured.toBase64() + "\r\n");
    EXPECT_EQ(upgradePublicKey(), configured);
    const QByteArray given = newSigningKeyPair().publicKey;
    qputenv("TABVORA_UPGRADE_KEY", given.toBase64());
    EXPECT_EQ(upgradePublicKey(), given);
    // A setting that is no key verifies nothing.
    qputenv("TABVORA_UPGRADE_KEY", "not a key");
    EXPECT_TRUE(upgradePublicKey().isEmpty());
    qunsetenv("TABVORA_UPGRADE_KEY");
}

} // namespace
