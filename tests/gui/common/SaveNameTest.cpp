/*
 * Drives askSaveName through scripted dialogs. The name from the save dialog gets the extension
 * appended. An empty answer gives an empty result, and a file already holding the final name
 * raises a yes/no warning whose answer decides the result. The wait cursor is put away for each
 * dialog and comes back afterwards. Each test has its own temporary folder.
 */
#include "SaveName.h"
#include "ScriptedDialogs.h"
#include "WaitCursor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace {

class SaveNameTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return QDir(folder.path()).filePath(name); }
    // Makes an empty file; a failed open ends only this helper, through ASSERT_TRUE.
    void makeFile(const QString &name) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir folder;
    // Its savedNames and answers queues script what the dialogs answer, and calls records each
    // dialog that was asked for.
    ScriptedDialogsScope dialogs;
};

TEST_F(SaveNameTest, TheExtensionIsAppendedToTheChosenName) {
    // A name that already ends in the extension still gets it: "song.jpg" becomes "song.jpg.jpg".
    for (const char *chosen : {"song", "song.jpg"}) {
        dialogs->savedNames.push_back(path(QString::fromUtf8(chosen)));
        EXPECT_EQ(
            askSaveName(QStringLiteral("另存曲谱"), QStringLiteral("*.jpg|*.jpg"), QStringLiteral(".jpg")),
            path(QString::fromUtf8(chosen)) + QStringLiteral(".jpg"));
    }
    // Only the two save dialogs appear: neither final name exists, so no question follows.
    ASSERT_EQ(dialogs->calls.size(), 2u);
    EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("save"));
    EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("另存曲谱"));
    EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("*.jpg|*.jpg"));
}

TEST_F(SaveNameTest, CancellingTheDialogAsksNothingMore) {
    dialogs->savedNames.push_back(QString());
    EXPECT_TRUE(askSaveName(QStringLiteral("另存曲谱"), QStringLiteral("*.gif|*.gif"), QStringLiteral(".gif"))
                    .isEmpty());
    EXPECT_EQ(dialogs->calls.size(), 1u);
}

TEST_F(SaveNameTest, AnExistingFileOfTheFinalNameIsOnlyReplacedOnYes) {
    makeFile(QStringLiteral("song.jpg"));
    // The question names the final name, extension included, in native separators.
    const QString question =
        QDir::toNativeSeparators(path(QStringLiteral("song.jpg"))) + QStringLiteral(" 已存在。\n要替换它吗?");
    const struct {
        Dialogs::Answer answer;
        QString expected;
    } cases[] = {{Dialogs::Answer::No, QString()}, {Dialogs::Answer::Yes, path(QStringLiteral("song.jpg"))}};
    for (const auto &answer : cases) {
        dialogs->calls.clear();
        // "song" plus ".jpg" meets the file made above, so the warning is asked each time.
        dialogs->savedNames.push_back(path(QStringLiteral("song")));
        dialogs->answers.push_back(answer.answer);
        EXPECT_EQ(
            askSaveName(QStringLiteral("曲谱另存为:"), QStringLiteral("*.jpg|*.jpg"), QStringLiteral(".jpg")),
            answer.expected);
        ASSERT_EQ(dialogs->calls.size(), 2u);
        EXPECT_EQ(dialogs->calls[1].caption, QStringLiteral("曲谱另存为:"));
        EXPECT_EQ(dialogs->calls[1].text, question);
        EXPECT_EQ(dialogs->calls[1].icon, Dialogs::Icon::Warning);
        EXPECT_EQ(dialogs->calls[1].buttons, Dialogs::Buttons::YesNo);
    }
}

TEST_F(SaveNameTest, TheHourglassIsPutAwayWhileTheUserChoosesAndComesBackAfter) {
    makeFile(QStringLiteral("song.jpg"));
    dialogs->savedNames.push_back(path(QStringLiteral("song")));
    dialogs->answers.push_back(Dialogs::Answer::Yes);
    {
        WaitCursor busy;
        askSaveName(QStringLiteral("另存曲谱"), QStringLiteral("*.jpg|*.jpg"), QStringLiteral(".jpg"));
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_EQ(dialogs->calls.size(), 2u);
    // Both dialogs were shown without the wait cursor, although it was set around the call and is
    // still set after it.
    EXPECT_FALSE(dialogs->calls[0].waitCursor);
    EXPECT_FALSE(dialogs->calls[1].waitCursor);
}

} // namespace
