#include "LibraryBuilder.h"
#include "LibraryFiles.h"
#include "MainWindowFixture.h"
#include "NodeItem.h"
#include "RawLibraryReader.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace {

class SetListsTest : public MainWindowFixture {
protected:
    SetListsTest() {
        LibraryBuilder library(folder.libraryPath());
        const int songs = library.folder(0, QStringLiteral("Songs"));
        for (const char *name : {"Autumn", "Bossa", "Cantaloupe"})
            ids.push_back(library.picture(songs, QLatin1String(name), QStringLiteral(".jpg"),
                                          encodedPicture(QSize(40, 30), "JPG")));
    }

    TForm1 &showWindow() {
        TForm1 &window = openWindow();
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }

    void clickEntry(const QString &text) {
        QTreeWidget *tree = form->TreeView1;
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(catalogueEntry(text)).center());
    }

    // The tab of the page, clicked.
    void showSetListPage() {
        QTabBar *tabs = form->PageControl2->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {},
                          tabs->tabRect(form->PageControl2->indexOf(form->SetListTab)).center());
        QCoreApplication::processEvents();
        ASSERT_EQ(form->PageControl2->currentWidget(), form->SetListTab);
    }

    // An entry of a "加入演出列表" menu, as the menu shows it on opening.
    static void chooseFrom(QMenu *menu, const char *entry) {
        menu->popup(QPoint(0, 0));
        QAction *action = menu->findChild<QAction *>(QLatin1String(entry));
        ASSERT_NE(action, nullptr) << entry;
        action->trigger();
        menu->close();
    }

    QStringList shownEntries() const {
        QStringList names;
        for (int row = 0; row < form->SetListView->count(); ++row)
            names << form->SetListView->item(row)->text();
        return names;
    }

    // The list's entries as the engine reads them, in their order.
    std::vector<std::vector<QByteArray>> storedEntries() const {
        return rawRowsWithKey(
            folder.libraryPath(), libraryPassword(),
            "SELECT l.Name, p.FName FROM SetListEntries e JOIN SetLists l ON l.ID = e.ListID "
            "JOIN PData p ON p.ID = e.NodeID ORDER BY l.ID, e.Position");
    }

    std::vector<int> ids;
};

// Made from the tree's menu and the page, put in order by keys and by a drag, a set list is kept in
// the library: it survives a restart, and a deleted score leaves it.
TEST_F(SetListsTest, ASetListSurvivesARestartAndADeletedScore) {
    showWindow();
    // A folder stands for its scores, in the tree's order.
    clickEntry(QStringLiteral("Songs"));
    dialogs->inputs.push_back(QStringLiteral("周五演出"));
    chooseFrom(form->AddToSetListPMenu, "NewSetListItem");
    ASSERT_TRUE(dialogs->messages().isEmpty()) << dialogs->messages().join(QLatin1Char('\n')).toStdString();
    // The score on screen, once more, from the page's button.
    clickEntry(QStringLiteral("Autumn"));
    showSetListPage();
    QTest::mouseClick(form->AddShownButton, Qt::LeftButton);
    EXPECT_EQ(shownEntries(), (QStringList{QStringLiteral("Autumn"), QStringLiteral("Bossa"),
                                           QStringLiteral("Cantaloupe"), QStringLiteral("Autumn")}));

    // Cantaloupe first: selected, then Ctrl+Up twice.
    QListWidget *list = form->SetListView;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(form->shownNodeId, ids[2]);
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(shownEntries(), (QStringList{QStringLiteral("Cantaloupe"), QStringLiteral("Autumn"),
                                           QStringLiteral("Bossa"), QStringLiteral("Autumn")}));
    // The last entry dragged onto the second place.
    const QPoint from = list->visualItemRect(list->item(3)).center();
    const QPoint to = list->visualItemRect(list->item(1)).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(list->viewport(), from - QPoint(0, 4));
    QTest::mouseMove(list->viewport(), to);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(shownEntries(), (QStringList{QStringLiteral("Cantaloupe"), QStringLiteral("Autumn"),
                                           QStringLiteral("Autumn"), QStringLiteral("Bossa")}));
    // Delete removes the selected entry.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    QTest::keyClick(list, Qt::Key_Delete);
    const std::vector<std::vector<QByteArray>> expected{
        {"周五演出", "Cantaloupe"}, {"周五演出", "Autumn"}, {"周五演出", "Bossa"}};
    EXPECT_EQ(storedEntries(), expected);
    // The entry taking its row is the one shown.
    EXPECT_EQ(form->shownNodeId, ids[1]);

    // Bossa deleted from the tree.
    form->VFmenu->trigger();
    clickEntry(QStringLiteral("Bossa"));
    dialogs->answers.push_back(Dialogs::Answer::Yes);
    form->DelMenu->trigger();
    EXPECT_EQ(storedEntries().size(), 2u);

    showWindow();
    showSetListPage();
    EXPECT_EQ(form->SetListBox->currentText(), QStringLiteral("周五演出"));
    EXPECT_EQ(shownEntries(), (QStringList{QStringLiteral("Cantaloupe"), QStringLiteral("Autumn")}));
}

TEST_F(SetListsTest, ListsAreRenamedDeletedAndPlayed) {
    showWindow();
    form->SetListMenu->trigger();
    ASSERT_EQ(form->PageControl2->currentWidget(), form->SetListTab);
    EXPECT_TRUE(form->SetListMenu->isChecked());
    dialogs->inputs.push_back(QStringLiteral("排练"));
    QTest::mouseClick(form->NewSetListButton, Qt::LeftButton);
    dialogs->inputs.push_back(QStringLiteral("演出"));
    QTest::mouseClick(form->NewSetListButton, Qt::LeftButton);
    ASSERT_EQ(form->SetListBox->count(), 2);
    EXPECT_EQ(form->SetListBox->currentText(), QStringLiteral("演出"));
    dialogs->inputs.push_back(QStringLiteral("正式演出"));
    QTest::mouseClick(form->RenameSetListButton, Qt::LeftButton);
    EXPECT_EQ(form->SetListBox->currentText(), QStringLiteral("正式演出"));

    // The picture's menu adds the score on screen to the chosen list.
    form->VFmenu->trigger();
    clickEntry(QStringLiteral("Bossa"));
    const std::vector<std::vector<QByteArray>> lists = rawRowsWithKey(
        folder.libraryPath(), libraryPassword(), "SELECT ID FROM SetLists WHERE Name = '正式演出'");
    ASSERT_EQ(lists.size(), 1u);
    chooseFrom(form->AddShownToSetListMenu, ("SetListItem" + lists[0][0]).constData());
    clickEntry(QStringLiteral("Cantaloupe"));
    chooseFrom(form->AddShownToSetListMenu, ("SetListItem" + lists[0][0]).constData());
    showSetListPage();
    ASSERT_EQ(shownEntries(), (QStringList{QStringLiteral("Bossa"), QStringLiteral("Cantaloupe")}));

    // Enter on the second entry opens the full-screen browser there.
    QListWidget *list = form->SetListView;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    dialogs->calls.clear();
    dialogs->modals.push_back([](QDialog &) { return int(QDialog::Rejected); });
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_FALSE(dialogs->calls.empty());
    EXPECT_EQ(dialogs->calls.back().kind, QStringLiteral("modal"));

    dialogs->answers.push_back(Dialogs::Answer::Yes);
    QTest::mouseClick(form->DeleteSetListButton, Qt::LeftButton);
    EXPECT_EQ(form->SetListBox->count(), 1);
    EXPECT_EQ(form->SetListBox->currentText(), QStringLiteral("排练"));
    EXPECT_EQ(rowsWithKey(folder.libraryPath(), libraryPassword(), "SetListEntries"), 0);
    // An empty list plays nothing and says so.
    dialogs->calls.clear();
    QTest::mouseClick(form->PlaySetListButton, Qt::LeftButton);
    EXPECT_TRUE(dialogs->calls.empty()); // the button is disabled
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("演出列表中还没有曲谱!")});
}

} // namespace
