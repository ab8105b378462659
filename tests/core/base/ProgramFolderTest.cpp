/*
 * Tests how the program decides its folders and finds its files. decideProgramFolders takes the
 * TABVORA_HOME value, the executable's folder and the user's data folder and returns
 * ProgramFolders with data, assets and executables folders and a portable flag. findProgramFile
 * resolves a relative name against those folders and then the working directory, and
 * localPathFromWindowsText turns backslash path text into a local path. FolderTree builds each
 * layout under its own temporary root so cases cannot see each other's files.
 */
#include "ProgramFolder.h"
#include "EnvironmentScope.h"
#include "WindowsPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A tree of folders and files under a temporary root; paths are given relative to it.
class FolderTree {
public:
    // cleanPath drops "." parts and doubled slashes, so expected and actual paths can be compared
    // as plain strings.
    QString path(const QString &relative) const { return QDir::cleanPath(root_.filePath(relative)); }
    // Folders in ProgramFolders are compared with a trailing slash, which this form adds.
    QString folder(const QString &relative) const { return path(relative) + QLatin1Char('/'); }
    void makeFolder(const QString &relative) const { QDir().mkpath(path(relative)); }
    void makeFile(const QString &relative) const {
        // Parent folders are made first; opening for writing creates an empty file, since only its
        // existence matters to the code under test.
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        file.open(QIODevice::WriteOnly);
    }

private:
    QTemporaryDir root_;
};

TEST(ProgramFolderTest, WhereEachKindOfCopyKeepsItsFiles) {
    const struct {
        const char *name;
        std::vector<const char *> files; // made under the root before deciding
        const char *home;                // TABVORA_HOME, relative to the root; empty when unset
        const char *data;                // expected folders, relative to the root
        const char *assets;
        const char *executables;
        // Expected true only for the build folder and the TABVORA_HOME case, where the data stays
        // with the program.
        bool portable;
    } cases[] = {
        {"a build's program folder", {"bin/tabvora", "bin/PicData.pdb"}, "", "bin", "bin", "bin", true},
        {"installed under a prefix, first start",
         {"usr/bin/tabvora", "usr/share/tabvora/gtpic.db"},
         "",
         "home/.local/share/tabvora",
         "usr/share/tabvora",
         "usr/bin",
         false},
        {"installed with a library already in the user's folder",
         {"usr/bin/tabvora", "usr/share/tabvora/gtpic.db", "home/.local/share/tabvora/PicData.pdb"},
         "",
         "home/.local/share/tabvora",
         "usr/share/tabvora",
         "usr/bin",
         false},
        {"unpacked without a library or shared assets",
         {"opt/tabvora/tabvora"},
         "",
         "home/.local/share/tabvora",
         "opt/tabvora",
         "opt/tabvora",
         false},
        {"named by TABVORA_HOME",
         {"bin/tabvora", "bin/PicData.pdb"},
         "elsewhere",
         "elsewhere",
         "elsewhere",
         "elsewhere",
         true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh tree for each case, so files made for one layout never affect the next.
        const FolderTree tree;
        for (const char *file : test.files)
            tree.makeFile(QLatin1String(file));
        // The first listed file plays the executable; its folder is what is passed, e.g. "usr/bin"
        // for the installed cases.
        const QString executable = QFileInfo(tree.path(QLatin1String(test.files.front()))).absolutePath();
        const QString home = *test.home ? tree.path(QLatin1String(test.home)) : QString();
        // The user's folder is the same in every case. The rows show a PicData.pdb beside the
        // executable making the copy portable, while one already in the user's folder does not;
        // and assets coming from share/tabvora when gtpic.db is there, else from the executable's
        // folder.
        const ProgramFolders folders =
            decideProgramFolders(home, executable, tree.path(QStringLiteral("home/.local/share/tabvora")));
        EXPECT_EQ(folders.data, tree.folder(QLatin1String(test.data)));
        EXPECT_EQ(folders.assets, tree.folder(QLatin1String(test.assets)));
        EXPECT_EQ(folders.executables, tree.folder(QLatin1String(test.executables)));
        EXPECT_EQ(folders.portable, test.portable);
    }
}

TEST(ProgramFolderTest, ProgramFilesAreLookedUpInTheAssetsThenTheUsersFolderThenTheWorkingDirectory) {
    const FolderTree tree;
    ProgramFolders folders;
    folders.assets = tree.folder(QStringLiteral("assets"));
    folders.data = tree.folder(QStringLiteral("data"));
    folders.executables = tree.folder(QStringLiteral("bin"));
    folders.portable = false;
    tree.makeFolder(QStringLiteral("cwd"));
    // The working directory is process-wide, so it is saved here and put back at the end; nothing
    // in between can return early.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(tree.path(QStringLiteral("cwd")));

    // shipped.skn exists in both assets and data, and the assets copy is expected; own.skn exists
    // in data and the working directory, and data wins; local.skn exists only in the working
    // directory.
    tree.makeFile(QStringLiteral("assets/Skin/shipped.skn"));
    tree.makeFile(QStringLiteral("data/Skin/shipped.skn"));
    tree.makeFile(QStringLiteral("data/Skin/own.skn"));
    tree.makeFile(QStringLiteral("cwd/Skin/own.skn"));
    tree.makeFile(QStringLiteral("cwd/Skin/local.skn"));
    const struct {
        QString relative;
        QString expected;
    } cases[] = {
        {QStringLiteral("Skin/shipped.skn"), tree.path(QStringLiteral("assets/Skin/shipped.skn"))},
        {QStringLiteral("Skin/own.skn"), tree.path(QStringLiteral("data/Skin/own.skn"))},
        {QStringLiteral("Skin/local.skn"), tree.path(QStringLiteral("cwd/Skin/local.skn"))},
        // Found nowhere: the place it would be shipped, so a message names a sensible path.
        {QStringLiteral("Skin/missing.skn"), tree.path(QStringLiteral("assets/Skin/missing.skn"))},
        {QStringLiteral("/opt/x.skn"), QStringLiteral("/opt/x.skn")},
        {QString(), QString()},
    };
    // Absolute paths come back unchanged and an empty name gives an empty result.
    for (const auto &test : cases)
        EXPECT_EQ(findProgramFile(folders, test.relative), test.expected) << test.relative.toStdString();
    QDir::setCurrent(previous);
}

TEST(WindowsPathTest, BackslashesBecomeSlashesAndRelativePathsAreProgramFiles) {
    const FolderTree tree;
    // TABVORA_HOME is set through EnvironmentScope, so the home folder decides where relative
    // program files are looked up.
    const EnvironmentScope home("TABVORA_HOME", tree.path(QStringLiteral("home")).toUtf8());
    tree.makeFile(QStringLiteral("home/Skin/gtpskin.skn"));
    EXPECT_EQ(localPathFromWindowsText(QStringLiteral(".\\Skin\\gtpskin.skn")),
              tree.path(QStringLiteral("home/Skin/gtpskin.skn")));
    // An absolute path only has its backslashes turned into slashes.
    EXPECT_EQ(localPathFromWindowsText(QStringLiteral("/opt/x\\y.skn")), QStringLiteral("/opt/x/y.skn"));
    EXPECT_EQ(localPathFromWindowsText(QString()), QString());
}

} // namespace
