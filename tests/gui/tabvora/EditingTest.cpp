/*
 * Tests the main window's editing commands against a library that SetUp builds and the window then
 * loads. Each test queues the dialog outcomes it needs in `dialogs` (typed inputs, yes/no answers,
 * chosen files, save names, or callbacks standing in for modal dialogs) and then calls a handler
 * on `form` directly. It checks the catalogue tree, the bookmark list, the status bar and the
 * PData rows, which it reads back through the fixture's own statements. Drag and drop is covered
 * by a parameterised suite, so each drop case runs as a separate test.
 */
#include "LibraryBuilder.h"
#include "MainWindowFixture.h"
#include "NodeItem.h"
#include "NoteDialog.h"
#include "PictureControl.h"
#include "TStatusBar.h"
#include "TreeRows.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Gives every test the same library of three folders and three pictures, with Donna Lee
// bookmarked, and keeps their ids so expectations can be checked against PData rows.
class EditingTest : public MainWindowFixture {
protected:
    // The library is written before openWindow so the window loads these rows when it opens.
    // Locked is built with a third argument of true, which the drag-over test relies on. Donna Lee
    // is the only picture with a note, and it lies two levels down, under Jazz/Bebop.
    void SetUp() override {
        jazz = library.folder(0, QStringLiteral("Jazz"));
        bebop = library.folder(jazz, QStringLiteral("Bebop"));
        locked = library.folder(0, QStringLiteral("Locked"), true);
        donna = library.picture(bebop, QStringLiteral("Donna Lee"), QStringLiteral(".jpg"), jpg,
                                QStringLiteral("note of donna"));
        autumn = library.picture(jazz, QStringLiteral("Autumn"), QStringLiteral(".jpg"), jpg);
        rootPicture = library.picture(0, QStringLiteral("Root picture"), QStringLiteral(".gif"), tinyGif());
        library.bookmark(donna);
        openWindow();
    }

    // Setting the current item is how the tests select a node; handlers that act on the selection
    // read it from TreeView1.
    void select(const QString &text) { form->TreeView1->setCurrentItem(catalogueEntry(text)); }

    // One PData row, as row() reads it; exists is false when no row has the id, and then the other
    // fields are empty.
    struct Row {
        bool exists;
        int PID;
        QString FName, Note, Ext;
        QByteArray Pic;
    };
    // Reads through the library's own connection rather than the window, so a test sees what was
    // stored and not what is on screen.
    Row row(int id) {
        db::Statement read =
            library.connection().prepare("SELECT PID, FName, Note, Ext, Pic FROM PData WHERE ID = ?1");
        read.bind(1, id);
        if (!read.step())
            return {false, 0, {}, {}, {}, {}};
        return {true, int(read.integer(0)), read.text(1), read.text(2), read.text(3), read.blob(4)};
    }
    // Counts every PData row, folders and pictures alike; SetUp leaves six.
    int rowCount() {
        db::Statement read = library.connection().prepare("SELECT count(*) FROM PData");
        read.step();
        return int(read.integer(0));
    }

    // An encoded 8×6 JPG, stored as the bytes of Donna Lee and Autumn, so saved files can be
    // compared with it byte for byte.
    const QByteArray jpg = encodedPicture({8, 6}, "JPG");
    // Built on the fixture folder's library path; SetUp fills it before the window opens it.
    LibraryBuilder library{folder.libraryPath()};
    // Holds the files the tests save or offer as replacements, apart from the library's folder.
    QTemporaryDir files;
    // Zero until SetUp stores the rows; 0 is also the PID of top-level rows, as the tests read it.
    int jazz = 0, bebop = 0, locked = 0, donna = 0, autumn = 0, rootPicture = 0;
};

// A name with double quotes must reach both the tree and the FName column unchanged.
TEST_F(EditingTest, NewRootFolderKeepsQuotesAsTyped) {
    const QString name = QStringLiteral("The \"Real\" Book");
    dialogs->inputs.push_back(name);
    form->PFolderMenuClick();

    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("新建"));
    EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("根目录名称：："));
    NodeItem *created = selectedNode(form->TreeView1);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->text(0), name);
    EXPECT_EQ(created->parent(), nullptr);
    // The new row is found through the tree item's node id, so the tree and the database are
    // checked to agree.
    EXPECT_EQ(row(created->nodeId()).FName, name);
    EXPECT_EQ(form->Memo1->toPlainText(), name);
    // Panel 2 then reads 4, the number of folders present: Jazz, Bebop, Locked and the new one.
    EXPECT_EQ(form->StatusBar1->panelText(2), QStringLiteral("4"));
}

// A cancelled prompt, pushed as nullopt, adds nothing, so the six SetUp rows remain. An empty
// string is still taken as a name and adds a seventh row.
TEST_F(EditingTest, EmptyNameIsAcceptedAndCancelAddsNothing) {
    dialogs->inputs.push_back(std::nullopt);
    form->PFolderMenuClick();
    EXPECT_EQ(rowCount(), 6);
    dialogs->inputs.push_back(QString());
    form->PFolderMenuClick();
    EXPECT_EQ(rowCount(), 7);
}

TEST_F(EditingTest, SubFolderGoesUnderTheFolderOfTheSelection) {
    form->SFolderMenuClick();
    // With nothing selected, the command only shows this message and consumes no input.
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("请选择一个目录,以便建立子目录!")});

    // When a folder is selected, the new folder goes directly under it. When a picture is
    // selected, it goes under the picture's folder, so Donna Lee leads to Bebop and Root picture
    // leads to the top level (0).
    const struct {
        const char *selected;
        int expectedParent;
    } cases[] = {{"Jazz", jazz}, {"Donna Lee", bebop}, {"Root picture", 0}};
    for (const auto &c : cases) {
        select(QString::fromUtf8(c.selected));
        dialogs->inputs.push_back(QStringLiteral("new"));
        form->SFolderMenuClick();
        EXPECT_EQ(dialogs->calls.back().text, QStringLiteral("子目录名称：："));
        NodeItem *created = selectedNode(form->TreeView1);
        ASSERT_NE(created, nullptr);
        // The parent is checked twice, once in the stored PID and once in the tree item's parent,
        // with 0 standing for no parent.
        EXPECT_EQ(row(created->nodeId()).PID, c.expectedParent) << c.selected;
        EXPECT_EQ(created->parent() ? asNode(created->parent())->nodeId() : 0, c.expectedParent)
            << c.selected;
    }
}

// Deleting Jazz removes Bebop, both pictures beneath them, and row 900, which the tree never
// loaded.
TEST_F(EditingTest, DeletingAFolderTakesItsWholeSubtree) {
    // A row below Bebop that the tree does not know of goes too.
    library.connection()
        .prepare("INSERT INTO PData(ID, PID, FName, Folder) VALUES(900, ?1, 'unseen child', 0)")
        .bind(1, bebop)
        .run();
    form->Button1Click(); // no search text: nothing happens
    select(QStringLiteral("Jazz"));
    dialogs->answers.push_back(Dialogs::Answer::Yes);
    form->DelMenuClick();

    // The yes/no question names the folder and is shown with the information icon.
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("确认删除目录:Jazz\n及以下的所有内容吗?")});
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(dialogs->calls[0].buttons, Dialogs::Buttons::YesNo);
    // Row 900 is included here to show the delete follows PID links in the database, not just the
    // items the tree holds.
    for (int id : {jazz, bebop, donna, autumn, 900})
        EXPECT_FALSE(row(id).exists) << id;
    EXPECT_EQ(catalogueEntry(QStringLiteral("Jazz")), nullptr);
    // The bookmark of a deleted picture goes at once.
    EXPECT_EQ(form->TreeView2->topLevelItemCount(), 0);
    // Only Locked and Root picture are left, so panels 2 and 4 each read 1.
    EXPECT_EQ(form->StatusBar1->panelText(2), QStringLiteral("1"));
    EXPECT_EQ(form->StatusBar1->panelText(4), QStringLiteral("1"));
    // A row whose PID chain no longer reaches the top level would leave the reachable set smaller
    // than the full set.
    EXPECT_EQ(reachableRows(readTreeRows(library.connection())).size(),
              readTreeRows(library.connection()).size());
}

// Taking a deleted node's bookmark out of the list must not show the bookmark that becomes current.
TEST_F(EditingTest, DeletingAFolderShowsNothingUnrelated) {
    // Bookmarking Root picture gives two bookmarks. Donna Lee's is then made current, so removing
    // it makes Root picture's bookmark the current one.
    select(QStringLiteral("Root picture"));
    form->AddBookMarkMenuClick();
    ASSERT_EQ(form->TreeView2->topLevelItemCount(), 2);
    form->TreeView2->setCurrentItem(
        form->TreeView2->findItems(QStringLiteral("Donna Lee"), Qt::MatchExactly)[0]);
    select(QStringLiteral("Bebop"));
    dialogs->answers.push_back(Dialogs::Answer::Yes);
    form->DelMenuClick();
    ASSERT_FALSE(row(donna).exists);
    EXPECT_EQ(form->TreeView2->topLevelItemCount(), 1);
    // The node shown must not be the bookmark that became current. It may be only the tree's
    // current node, or 0 when the tree has none.
    EXPECT_NE(form->shownNodeId, rootPicture) << "the remaining bookmark was shown";
    const NodeItem *current = asNode(form->TreeView1->currentItem());
    EXPECT_EQ(form->shownNodeId, current ? current->nodeId() : 0);
}

// Answering No leaves both the row and its tree entry in place.
TEST_F(EditingTest, DeletingAPictureAsksAndNoKeepsIt) {
    select(QStringLiteral("Autumn"));
    dialogs->answers.push_back(Dialogs::Answer::No);
    form->DelMenuClick();
    // For a picture, the question names only the picture and has no line about contents below it.
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("确认删除曲谱:Autumn吗?")});
    EXPECT_TRUE(row(autumn).exists);
    EXPECT_NE(catalogueEntry(QStringLiteral("Autumn")), nullptr);
}

// On the bookmark page, delete clears the bookmark only: the row stays and its BMark flag is set
// false.
TEST_F(EditingTest, DeleteOnTheBookmarkPageRemovesOnlyTheBookmark) {
    form->BitBtn6Click();
    form->TreeView2->setCurrentItem(form->TreeView2->topLevelItem(0));
    dialogs->answers.push_back(Dialogs::Answer::Yes);
    form->DelMenuClick();
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("确认删除书签吗?")});
    EXPECT_EQ(form->TreeView2->topLevelItemCount(), 0);
    EXPECT_TRUE(row(donna).exists);
    db::Statement flag = library.connection().prepare("SELECT BMark FROM PData WHERE ID = ?1");
    flag.bind(1, donna);
    flag.step();
    EXPECT_FALSE(flag.boolean(0));
}

// Each answer is applied to Autumn in order. A cancelled or empty answer keeps the old name.
// Identical text changes nothing. A change of case alone is still applied, and quotes are stored
// as typed.
TEST_F(EditingTest, RenameComparesExactly) {
    select(QStringLiteral("Autumn"));
    const struct {
        std::optional<QString> answer;
        QString expectedName;
    } cases[] = {{std::nullopt, QStringLiteral("Autumn")},
                 {QString(), QStringLiteral("Autumn")},
                 {QStringLiteral("Autumn"), QStringLiteral("Autumn")},
                 {QStringLiteral("AUTUMN"), QStringLiteral("AUTUMN")},
                 {QStringLiteral("Autumn \"Leaves\""), QStringLiteral("Autumn \"Leaves\"")}};
    for (const auto &c : cases) {
        dialogs->inputs.push_back(c.answer);
        form->RenameMenuClick();
        EXPECT_EQ(row(autumn).FName, c.expectedName);
        // The selection stays on the renamed entry, so the tree text is read from the selected
        // node.
        EXPECT_EQ(selectedNode(form->TreeView1)->text(0), c.expectedName);
    }
    // Only the first prompt is checked; the rest use the same caption and text.
    EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("重命名"));
    EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("输入新名称：："));
}

TEST_F(EditingTest, NoteDialogShowsTheNoteAndSavesOnOk) {
    select(QStringLiteral("Donna Lee"));
    QString shownCaption, shownNote;
    // The queued callback runs in place of the note dialog's exec. It sees the dialog's title and
    // memo as they were filled in, sets new text, and returns the result the dialog would return.
    dialogs->modals.push_back([&](QDialog &dialog) {
        auto &note = static_cast<TForm2 &>(dialog);
        shownCaption = note.windowTitle();
        shownNote = note.Memo1->toPlainText();
        note.Memo1->setPlainText(QStringLiteral("fast\tbebop"));
        return int(QDialog::Accepted);
    });
    form->NoteMenuClick();
    EXPECT_EQ(shownCaption, QStringLiteral("修改注释--[Donna Lee]"));
    EXPECT_EQ(shownNote, QStringLiteral("note of donna"));
    // A tab is stored as typed, and the main memo shows the new note at once.
    EXPECT_EQ(row(donna).Note, QStringLiteral("fast\tbebop"));
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("fast\tbebop"));

    // A rejected dialog discards whatever was typed into it.
    dialogs->modals.push_back([](QDialog &dialog) {
        static_cast<TForm2 &>(dialog).Memo1->setPlainText(QStringLiteral("thrown away"));
        return int(QDialog::Rejected);
    });
    form->NoteMenuClick();
    EXPECT_EQ(row(donna).Note, QStringLiteral("fast\tbebop"));
}

// The tree may select one node while a bookmark shows another: the note and the picture edited are
// the ones on screen, never the tree's.
TEST_F(EditingTest, NoteAndPictureEditsActOnTheShownNode) {
    // Autumn's row is kept so the test can show afterwards that neither edit touched the tree's
    // selection.
    const Row autumnBefore = row(autumn);
    select(QStringLiteral("Autumn"));
    form->BitBtn6Click();
    form->TreeView2->setCurrentItem(form->TreeView2->topLevelItem(0));
    // The memo showing Donna Lee's note proves the bookmark, not the tree, decides what is shown.
    ASSERT_EQ(form->Memo1->toPlainText(), QStringLiteral("note of donna"));

    QString shownCaption;
    dialogs->modals.push_back([&](QDialog &dialog) {
        auto &note = static_cast<TForm2 &>(dialog);
        shownCaption = note.windowTitle();
        note.Memo1->setPlainText(QStringLiteral("edited from the bookmark"));
        return int(QDialog::Accepted);
    });
    form->NoteMenuClick();
    EXPECT_EQ(shownCaption, QStringLiteral("修改注释--[Donna Lee]"));
    EXPECT_EQ(row(donna).Note, QStringLiteral("edited from the bookmark"));
    EXPECT_EQ(row(autumn).Note, autumnBefore.Note);

    // The replacement file is a BMP, so Donna Lee's Ext changing to .bmp shows which row was
    // rewritten.
    const QString replacement = files.filePath(QStringLiteral("new.bmp"));
    folder.writeFile(replacement, encodedPicture({20, 10}, "BMP"));
    dialogs->files.push_back({replacement});
    form->Image1DblClick();
    EXPECT_EQ(row(donna).Ext, QStringLiteral(".bmp"));
    EXPECT_EQ(row(autumn).Pic, autumnBefore.Pic);

    // With nothing on screen, neither has anything to act on.
    form->SearchMenuClick();
    // The number of dialog calls is recorded here; neither command may add a call after it.
    const size_t asked = dialogs->calls.size();
    form->NoteMenuClick();
    form->Image1DblClick();
    EXPECT_EQ(dialogs->calls.size(), asked) << "a dialog was opened with nothing on screen";
}

// The chosen file's extension is stored in lower case (new.BMP gives .bmp). Its bytes become the
// picture, and its size, 20×10, is what Image1 shows.
TEST_F(EditingTest, ReplacingAPictureKeepsNameAndNote) {
    const QString replacement = files.filePath(QStringLiteral("new.BMP"));
    folder.writeFile(replacement, encodedPicture({20, 10}, "BMP"));
    select(QStringLiteral("Donna Lee"));
    dialogs->files.push_back({replacement});
    form->Image1DblClick();
    EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("更改曲谱"));
    const Row changed = row(donna);
    EXPECT_EQ(changed.Ext, QStringLiteral(".bmp"));
    EXPECT_EQ(changed.Pic, folder.readFile(replacement));
    EXPECT_EQ(changed.FName, QStringLiteral("Donna Lee"));
    EXPECT_EQ(changed.Note, QStringLiteral("note of donna"));
    EXPECT_EQ(form->Image1->picture().size(), QSize(20, 10));

    // A folder has no picture to replace, so the file dialog is not opened a second time.
    select(QStringLiteral("Jazz"));
    form->Image1DblClick();
    EXPECT_EQ(dialogs->calls.size(), 1u);
}

TEST_F(EditingTest, SavingAShownPictureAppendsItsExtension) {
    // The stored extension is added to whatever name is chosen, even when the name already ends in
    // it: again.jpg is written as again.jpg.jpg. The bytes written are the row's Pic.
    const struct {
        const char *select;
        const char *chosen;
        const char *written;
    } cases[] = {{"Donna Lee", "score", "score.jpg"},
                 {"Donna Lee", "again.jpg", "again.jpg.jpg"},
                 {"Root picture", "tiny", "tiny.gif"}};
    for (const auto &c : cases) {
        select(QString::fromUtf8(c.select));
        dialogs->savedNames.push_back(files.filePath(QString::fromUtf8(c.chosen)));
        form->SaveAsMenuClick();
        EXPECT_EQ(folder.readFile(files.filePath(QString::fromUtf8(c.written))),
                  row(asNode(catalogueEntry(QString::fromUtf8(c.select)))->nodeId()).Pic)
            << c.written;
    }
}

// The name the picture gets is asked about before a file of that name is replaced.
TEST_F(EditingTest, SavingOverAnExistingFileAsksFirst) {
    // Both rounds choose score, which becomes score.jpg. No leaves the existing text in place and
    // Yes replaces it with Donna Lee's bytes, so two questions are asked in all.
    const QString existing = files.filePath(QStringLiteral("score.jpg"));
    folder.writeFile(existing, "keep me");
    select(QStringLiteral("Donna Lee"));
    for (const auto answer : {Dialogs::Answer::No, Dialogs::Answer::Yes}) {
        dialogs->savedNames.push_back(files.filePath(QStringLiteral("score")));
        dialogs->answers.push_back(answer);
        form->SaveAsMenuClick();
        EXPECT_EQ(folder.readFile(existing),
                  answer == Dialogs::Answer::No ? QByteArray("keep me") : row(donna).Pic);
    }
    EXPECT_EQ(dialogs->messages().size(), 2);
}

// The bitmap row is added after the window opened, so LoadTrees has to run before it can be
// selected.
TEST_F(EditingTest, SavingAShownBitmapWritesABitmap) {
    const int bitmap =
        library.picture(0, QStringLiteral("bitmap"), QStringLiteral(".bmp"), encodedPicture({3, 3}, "BMP"));
    form->LoadTrees();
    select(QStringLiteral("bitmap"));
    dialogs->savedNames.push_back(files.filePath(QStringLiteral("out")));
    form->SaveAsMenuClick();
    EXPECT_EQ(folder.readFile(files.filePath(QStringLiteral("out.bmp"))), row(bitmap).Pic);
}

// Image1 is cleared, yet the stored bytes are still written out. The filter offered uses the row's
// own extension.
TEST_F(EditingTest, SavingAStoredPictureOffersItsOwnExtension) {
    select(QStringLiteral("Jazz")); // a folder: the picture area is empty
    select(QStringLiteral("Autumn"));
    form->Image1->clearPicture();
    dialogs->savedNames.push_back(files.filePath(QStringLiteral("stored")));
    form->SaveAsMenuClick();
    EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("曲谱另存为:"));
    EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("*.jpg|*.jpg"));
    EXPECT_EQ(folder.readFile(files.filePath(QStringLiteral("stored.jpg"))), jpg);
}

// A directory that does not exist cannot be written to, so the handler throws runtime_error
// instead of reporting the failure through a dialog.
TEST_F(EditingTest, UnwritablePathIsReported) {
    select(QStringLiteral("Autumn"));
    dialogs->savedNames.push_back(files.filePath(QStringLiteral("missing/dir/file")));
    EXPECT_THROW(form->SaveAsMenuClick(), std::runtime_error);
}

// One drag-and-drop case: the entry dragged, the entry dropped on, and whether a move is expected.
struct DropCase {
    const char *name;
    const char *dragged;
    const char *target; // nullptr: empty space
    bool moves;
};

// GoogleTest calls this to print a parameter, so failures name the case rather than dumping its
// bytes.
void PrintTo(const DropCase &c, std::ostream *out) {
    *out << c.name;
}

// Uses the editing fixture's library, with one DropCase per test.
class TreeDropTest : public EditingTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(TreeDropTest, MovesOnlyIntoAnotherFolderOutsideItself) {
    // The window is shown and every folder expanded so that visualItemRect gives real, non-empty
    // positions for nested entries.
    form->show();
    form->TreeView1->expandAll();
    QTreeWidgetItem *dragged = catalogueEntry(QString::fromUtf8(GetParam().dragged));
    const int draggedId = asNode(dragged)->nodeId();
    const int parentBefore = row(draggedId).PID;
    form->TreeView1->setCurrentItem(dragged);
    // When there is no target, the drop point is 5 pixels in from the left and 3 pixels up from
    // the viewport's bottom edge, taken here as empty space.
    const QPoint drop =
        GetParam().target
            ? form->TreeView1->visualItemRect(catalogueEntry(QString::fromUtf8(GetParam().target))).center()
            : QPoint(5, form->TreeView1->viewport()->height() - 3);

    form->TreeView1DragDrop(drop);

    // A moved entry becomes the last child of its target and takes the target's id as PID. Every
    // other drop leaves the stored PID and the tree parent as they were.
    if (GetParam().moves) {
        QTreeWidgetItem *target = catalogueEntry(QString::fromUtf8(GetParam().target));
        EXPECT_EQ(dragged->parent(), target);
        EXPECT_EQ(target->child(target->childCount() - 1), dragged);
        EXPECT_EQ(row(draggedId).PID, asNode(target)->nodeId());
    } else {
        EXPECT_EQ(row(draggedId).PID, parentBefore);
        EXPECT_EQ(dragged->parent() ? asNode(dragged->parent())->nodeId() : 0, parentBefore);
    }
}

// A drop moves an entry only into a folder other than its present parent and outside its own
// subtree. Dropping on itself, a subfolder of itself, a picture, empty space or the present parent
// is refused.
INSTANTIATE_TEST_SUITE_P(Drops, TreeDropTest,
                         ::testing::Values(DropCase{"OntoItself", "Jazz", "Jazz", false},
                                           DropCase{"OntoItsOwnSubFolder", "Jazz", "Bebop", false},
                                           DropCase{"OntoAPicture", "Bebop", "Root picture", false},
                                           DropCase{"OntoEmptySpace", "Bebop", nullptr, false},
                                           DropCase{"OntoItsPresentParent", "Bebop", "Jazz", false},
                                           DropCase{"IntoAnotherFolder", "Bebop", "Locked", true},
                                           DropCase{"PictureIntoAFolder", "Root picture", "Bebop", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A child is added under Locked so it has something to expand. Hovering opens Jazz but leaves
// Locked collapsed.
TEST_F(EditingTest, DraggingOverExpandsOnlyUnlockedFolders) {
    library.folder(locked, QStringLiteral("inside locked"));
    form->LoadTrees();
    form->show();
    for (const char *name : {"Jazz", "Locked"}) {
        QTreeWidgetItem *folderEntry = catalogueEntry(QString::fromUtf8(name));
        folderEntry->setExpanded(false);
        form->TreeView1DragOver(form->TreeView1->visualItemRect(folderEntry).center());
        EXPECT_EQ(folderEntry->isExpanded(), QByteArray(name) == "Jazz") << name;
    }
}

} // namespace
