/*
 * GUI tests for the main window's catalogue tree (TreeView1) and bookmark tree (TreeView2). Each
 * test fills the library database through LibraryBuilder, then opens the window and checks what
 * the trees show, what a selection does, which popup menu items are enabled, and how the right
 * mouse button selects. The last test runs a chain of editing commands and, after each one,
 * compares window.catalogue() with the tree, node by node. Dialog answers are queued on the
 * fixture's dialogs object before the command that asks for them runs.
 */
#include "LibraryBuilder.h"
#include "MainWindowFixture.h"
#include "NodeItem.h"
#include "PasswordDialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Collects the column-0 texts of the direct children only, in their shown order, so the tests
// check sort order one level at a time.
QStringList childNames(QTreeWidgetItem *parent) {
    QStringList names;
    for (int i = 0; i < parent->childCount(); ++i)
        names << parent->child(i)->text(0);
    return names;
}

QStringList topNames(const QTreeWidget *tree) {
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        names << tree->topLevelItem(i)->text(0);
    return names;
}

// MatchRecursive searches every level, and MatchExactly needs the whole text to match, so a test
// must use names that are unique in the tree; otherwise the first hit is returned. Returns nullptr
// when nothing matches.
QTreeWidgetItem *findEntry(QTreeWidget *tree, const QString &text) {
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

class CatalogueTreeTest : public MainWindowFixture {
protected:
    // Built from the fixture's folder, which belongs to the base class and so already exists when
    // this member is initialised.
    LibraryBuilder library{folder.libraryPath()};
};

TEST_F(CatalogueTreeTest, EmptyLibraryGivesEmptyLists) {
    TForm1 &window = openWindow();
    EXPECT_EQ(window.TreeView1->topLevelItemCount(), 0);
    EXPECT_EQ(window.TreeView2->topLevelItemCount(), 0);
}

// Both levels sort folders before pictures and ignore case: "a root picture" comes after "Z root
// folder", and "abc" comes before "ABD". The third argument true makes "Beta" a locked folder, and
// it still sorts among the folders.
TEST_F(CatalogueTreeTest, FoldersComeFirstThenNamesWithoutRegardToCase) {
    const QByteArray jpg = encodedPicture({4, 4}, "JPG");
    const int top = library.folder(0, QStringLiteral("Top"));
    library.picture(top, QStringLiteral("ABD"), QStringLiteral(".jpg"), jpg);
    library.picture(top, QStringLiteral("abc"), QStringLiteral(".jpg"), jpg);
    library.folder(top, QStringLiteral("zeta"));
    library.folder(top, QStringLiteral("Beta"), true);
    library.picture(0, QStringLiteral("a root picture"), QStringLiteral(".jpg"), jpg);
    library.folder(0, QStringLiteral("Z root folder"));

    TForm1 &window = openWindow();

    EXPECT_EQ(topNames(window.TreeView1), (QStringList{QStringLiteral("Top"), QStringLiteral("Z root folder"),
                                                       QStringLiteral("a root picture")}));
    QTreeWidgetItem *topEntry = window.TreeView1->topLevelItem(0);
    EXPECT_EQ(childNames(topEntry), (QStringList{QStringLiteral("Beta"), QStringLiteral("zeta"),
                                                 QStringLiteral("abc"), QStringLiteral("ABD")}));
    EXPECT_EQ(asNode(topEntry->child(0))->kind(), LockedFolderNode);
    EXPECT_EQ(asNode(topEntry->child(1))->kind(), FolderNode);
    EXPECT_EQ(asNode(topEntry->child(2))->kind(), PictureNode);
    // After loading, the top folder is expanded but nothing is selected.
    EXPECT_TRUE(topEntry->isExpanded());
    EXPECT_EQ(window.TreeView1->currentItem(), nullptr);
}

TEST_F(CatalogueTreeTest, OrphansAreNeverShown) {
    library.folder(0, QStringLiteral("kept"));
    // Parent 424242 does not exist, so "lost" has no path to the root, and neither does its
    // picture.
    const int lost = library.folder(424242, QStringLiteral("lost"));
    library.picture(lost, QStringLiteral("lost picture"), QStringLiteral(".jpg"), "x");
    // Raw rows 500 and 501 are each other's parent, forming a cycle that never reaches ID 0. Only
    // "kept" must survive.
    library.connection().exec("INSERT INTO PData(ID, PID, FName, Folder) VALUES(500, 501, 'loop a', 1), "
                              "(501, 500, 'loop b', 1)");
    TForm1 &window = openWindow();
    EXPECT_EQ(topNames(window.TreeView1), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(window.TreeView1->topLevelItem(0)->childCount(), 0);
}

TEST_F(CatalogueTreeTest, BookmarksShareTheRecordOfTheirCatalogueEntry) {
    const int folderId = library.folder(0, QStringLiteral("Jazz"));
    const int marked = library.picture(folderId, QStringLiteral("Blue Bossa"), QStringLiteral(".jpg"), "x");
    library.picture(folderId, QStringLiteral("Unmarked"), QStringLiteral(".jpg"), "x");
    const int alsoMarked = library.picture(0, QStringLiteral("autumn leaves"), QStringLiteral(".jpg"), "x");
    library.bookmark(marked);
    library.bookmark(alsoMarked);

    TForm1 &window = openWindow();

    // The bookmark list also ignores case: "autumn leaves" comes before "Blue Bossa", so index 1
    // is "Blue Bossa".
    EXPECT_EQ(topNames(window.TreeView2),
              (QStringList{QStringLiteral("autumn leaves"), QStringLiteral("Blue Bossa")}));
    NodeItem *bookmark = asNode(window.TreeView2->topLevelItem(1));
    NodeItem *catalogue = asNode(findEntry(window.TreeView1, QStringLiteral("Blue Bossa")));
    ASSERT_TRUE(bookmark && catalogue);
    // The two items point to one record object, not to two equal copies, and the bookmark's ID is
    // the picture's ID.
    EXPECT_EQ(bookmark->record(), catalogue->record());
    EXPECT_EQ(bookmark->nodeId(), marked);
    EXPECT_TRUE(bookmark->icon(0).isNull());
}

TEST_F(CatalogueTreeTest, LongNamesAreCutToFiftyBytes) {
    // The "60 bytes" counts two bytes for each of the 20 wide characters: 20 + 20×2 = 60.
    const QString name = QString(20, QLatin1Char('n')) + QString(20, QChar(0x8C31)); // 60 bytes
    library.folder(0, name);
    TForm1 &window = openWindow();
    const QString shown = window.TreeView1->topLevelItem(0)->text(0);
    // Cutting to 50 bytes keeps the 20 single-byte characters plus 15 wide ones: 20 + 15×2 = 50,
    // and a sixteenth wide character would make 52. On load the tree text and the record are cut
    // alike, whereas a rename (below) cuts only the record.
    EXPECT_EQ(shown, QString(20, QLatin1Char('n')) + QString(15, QChar(0x8C31)));
    EXPECT_EQ(asNode(window.TreeView1->topLevelItem(0))->record()->FName, shown);
}

TEST_F(CatalogueTreeTest, SelectingAnEntryShowsItAndNamesIt) {
    const int folderId = library.folder(0, QStringLiteral("Folk"));
    library.picture(folderId, QStringLiteral("Scarborough"), QStringLiteral(".jpg"),
                    encodedPicture({30, 20}, "JPG"), QStringLiteral("/scores/Scarborough.jpg"));
    TForm1 &window = openWindow();

    window.TreeView1->setCurrentItem(findEntry(window.TreeView1, QStringLiteral("Scarborough")));
    EXPECT_EQ(window.Memo1->toPlainText(), QStringLiteral("/scores/Scarborough.jpg"));
    EXPECT_EQ(window.Edit5->text(), QStringLiteral("Scarborough"));

    // Clearing the selection leaves the last name in Edit5 and raises no dialog.
    window.TreeView1->setCurrentItem(nullptr);
    EXPECT_EQ(window.Edit5->text(), QStringLiteral("Scarborough"));
    EXPECT_TRUE(dialogs->calls.empty());
}

// always, folderItems and pictureItems are the expected enabled states of three groups of menu
// items, checked against whatever the popup handler sets.
struct PopupCase {
    const char *name;
    const char *select; // entry to select, or nullptr
    bool always, folderItems, pictureItems;
};

// Lets gtest print a case by its name alone in failure messages.
void PrintTo(const PopupCase &c, std::ostream *out) {
    *out << c.name;
}

class TreePopupTest : public CatalogueTreeTest, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(TreePopupTest, EnablesItemsForTheSelectedEntry) {
    const int folderId = library.folder(0, QStringLiteral("folder"));
    library.folder(0, QStringLiteral("locked"), true);
    library.picture(folderId, QStringLiteral("picture"), QStringLiteral(".jpg"),
                    encodedPicture({2, 2}, "JPG"));
    TForm1 &window = openWindow();
    // A case with select == nullptr leaves the tree with no current item.
    if (GetParam().select)
        window.TreeView1->setCurrentItem(findEntry(window.TreeView1, QString::fromUtf8(GetParam().select)));

    // The popup handler is called directly, so the enabled states are set without the menu being
    // shown.
    window.TreePopupMenuPopup();

    // Hidden items read as disabled whatever they are set to, so only the shown ones tell.
    for (QAction *item : {window.NewMLPopupMenu, window.DelPopupMenu})
        EXPECT_EQ(item->isEnabled(), GetParam().always) << item->objectName().toStdString();
    for (QAction *item : {window.NewSpMenu, window.AddPicPMenu})
        EXPECT_EQ(item->isEnabled(), GetParam().folderItems) << item->objectName().toStdString();
    for (QAction *item : {window.SaveASPMenu, window.BMPMenu, window.N59})
        EXPECT_EQ(item->isEnabled(), GetParam().pictureItems) << item->objectName().toStdString();
}

// The lambda turns each case's name into the test's suffix. A locked folder is expected to enable
// the same items as a plain folder.
INSTANTIATE_TEST_SUITE_P(Selections, TreePopupTest,
                         ::testing::Values(PopupCase{"Nothing", nullptr, false, false, false},
                                           PopupCase{"Folder", "folder", true, true, false},
                                           PopupCase{"LockedFolder", "locked", true, true, false},
                                           PopupCase{"Picture", "picture", true, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Lists every non-separator action in menu order after opening with no selection, and marks the
// hidden ones.
TEST_F(CatalogueTreeTest, PopupMenuItemsInOrder) {
    TForm1 &window = openWindow();
    QStringList shown;
    for (QAction *item : window.TreePopupMenu->actions())
        if (!item->isSeparator())
            shown << item->text() + (item->isVisible() ? QString() : QStringLiteral(" (hidden)"));
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("新建节点"), QStringLiteral("新建文件"), QStringLiteral("添加曲谱"),
                           QStringLiteral("另存曲谱"), QStringLiteral("删除曲谱"),
                           QStringLiteral("添加注释 (hidden)"), QStringLiteral("重命名节点 (hidden)"),
                           QStringLiteral("添加书签"), QStringLiteral("加入演出列表"),
                           QStringLiteral("导出曲谱…"), QStringLiteral("导入曲谱 (hidden)"),
                           QStringLiteral("目录加密... (hidden)"), QStringLiteral("更换图片")}));
}

TEST_F(CatalogueTreeTest, RightButtonSelectsTheEntryUnderItAndKeepsTheSelectionElsewhere) {
    library.folder(0, QStringLiteral("first"));
    library.folder(0, QStringLiteral("second"));
    TForm1 &window = openWindow();
    // The window is shown so that visualItemRect and the viewport have real geometry for the mouse
    // presses.
    window.show();
    QTreeWidget *tree = window.TreeView1;
    QTreeWidgetItem *second = findEntry(tree, QStringLiteral("second"));

    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(second).center());
    EXPECT_EQ(selectedNode(tree), second);

    // A point 5 pixels above the viewport's bottom edge, where no item is expected with only two
    // rows. The press leaves "second" selected.
    QTest::mousePress(tree->viewport(), Qt::RightButton, {}, QPoint(5, tree->viewport()->height() - 5));
    EXPECT_EQ(selectedNode(tree), second);
    // Clear the pending context menus before the window goes.
    window.TreePopupMenu->hide();
}

// One line a node in tree order: its level, ID, kind and shown text.
QStringList outline(QTreeWidget *tree) {
    QStringList lines;
    // The iterator walks the tree depth first, parents before children. Depth counts the parent
    // steps, so top-level items are 0.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem *above = (*it)->parent(); above; above = above->parent())
            ++depth;
        const NodeItem *node = asNode(*it);
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(depth)
                     .arg(node->nodeId())
                     .arg(node->kind())
                     .arg(node->text(0));
    }
    return lines;
}

// Uses the same line format as the tree version, so the two lists match only if inTreeOrder visits
// nodes in the same order with the same IDs, kinds and texts.
QStringList outline(const CatalogueModel &catalogue) {
    QStringList lines;
    for (const CatalogueNode *node : catalogue.inTreeOrder()) {
        int depth = 0;
        for (const CatalogueNode *above = node->parent(); above; above = above->parent())
            ++depth;
        lines << QStringLiteral("%1 %2 %3 %4").arg(depth).arg(node->id()).arg(node->kind()).arg(node->text());
    }
    return lines;
}

TEST_F(CatalogueTreeTest, TheModelFollowsEveryChangeOfTheTree) {
    const int jazz = library.folder(0, QStringLiteral("Jazz"));
    library.folder(jazz, QStringLiteral("Bebop"));
    library.picture(jazz, QStringLiteral("Autumn"), QStringLiteral(".jpg"), "x");
    library.folder(0, QStringLiteral("Empty"));
    library.picture(0, QStringLiteral("loose"), QStringLiteral(".jpg"), "x");
    QTemporaryDir files;
    // Writes a small file under the temporary directory and returns its full path, for drops,
    // imports and the file dialog.
    auto file = [&](const QString &name) {
        folder.writeFile(files.filePath(name), "picture");
        return files.filePath(name);
    };
    TForm1 &window = openWindow();
    window.show();
    auto select = [&](const char *text) {
        window.TreeView1->setCurrentItem(findEntry(window.TreeView1, QString::fromUtf8(text)));
    };
    // The steps run in order, and later ones depend on earlier ones: "A new sub" is created before
    // it is locked, and "Bebop" is moved into "Empty" before "Empty" is deleted.
    const std::vector<std::pair<const char *, std::function<void()>>> steps{
        {"load", [] {}},
        {"new root folder",
         [&] {
             dialogs->inputs.push_back(QStringLiteral("b new root"));
             window.PFolderMenuClick();
         }},
        {"new sub-folder",
         [&] {
             select("Jazz");
             dialogs->inputs.push_back(QStringLiteral("A new sub"));
             window.SFolderMenuClick();
         }},
        {"dropped files",
         [&] {
             select("Bebop");
             window.DropFiles({file(QStringLiteral("z.jpg")), file(QStringLiteral("a.bmp"))});
         }},
        {"import",
         [&] {
             file(QStringLiteral("Import/zz.jpg"));
             file(QStringLiteral("Import/Inner/aa.jpg"));
             select("Jazz");
             dialogs->directories.push_back(files.filePath(QStringLiteral("Import")));
             window.InFolderMenuClick();
         }},
        {"rename",
         [&] {
             select("Autumn");
             // Sixty ASCII characters are 60 bytes, so the kept name is cut to 50 while the tree
             // text stays at 60.
             dialogs->inputs.push_back(QString(60, QLatin1Char('r')));
             window.RenameMenuClick();
             // The tree shows the name as typed; the name kept is cut to fifty bytes.
             EXPECT_EQ(selectedNode(window.TreeView1)->text(0).size(), 60);
             EXPECT_EQ(selectedNode(window.TreeView1)->record()->FName.size(), 50);
         }},
        {"move",
         [&] {
             // Expanding everything makes sure the drop target has a visible rectangle to aim at.
             window.TreeView1->expandAll();
             select("Bebop");
             window.TreeView1DragDrop(
                 window.TreeView1->visualItemRect(findEntry(window.TreeView1, QStringLiteral("Empty")))
                     .center());
         }},
        {"lock",
         [&] {
             select("A new sub");
             // The queued handler stands in for the password dialog: it enters the same text in
             // both fields and accepts.
             dialogs->modals.push_back([](QDialog &dialog) {
                 auto &form = static_cast<TPassForm &>(dialog);
                 form.Edit2->setText(QStringLiteral("pw"));
                 form.Edit3->setText(QStringLiteral("pw"));
                 return int(QDialog::Accepted);
             });
             window.SetPassMenuClick();
         }},
        {"delete",
         [&] {
             select("Empty");
             // Confirms the deletion prompt. "Empty" now holds "Bebop" and the files dropped on
             // it.
             dialogs->answers.push_back(Dialogs::Answer::Yes);
             window.DelMenuClick();
         }},
        {"added by dialog",
         [&] {
             select("Jazz");
             dialogs->files.push_back({file(QStringLiteral("dialog.jpg"))});
             window.AddPicMenuClick();
         }},
    };
    // ASSERT stops at the first step whose background work does not finish, because comparing
    // outlines after that would mean little; the step name labels each failure.
    for (const auto &[name, step] : steps) {
        step();
        ASSERT_TRUE(workDone()) << name;
        EXPECT_EQ(outline(window.catalogue()), outline(window.TreeView1)) << name;
    }
    // The final count includes what the import brought in, and "aa" from the nested Inner folder
    // must still be in the tree.
    EXPECT_EQ(window.catalogue().size(), 10);
    EXPECT_TRUE(findEntry(window.TreeView1, QStringLiteral("aa")));
}

} // namespace
