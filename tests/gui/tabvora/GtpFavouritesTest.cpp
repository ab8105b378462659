// The GTP favourites window over a real catalogue file in a temporary program folder, driven by
// clicks and typing; what it stores is read back with statements of the test's own.
#include "GtpFavourites.h"
#include "BusyState.h"
#include "GuitarProFiles.h"
#include "LibraryFiles.h"
#include "MainWindowFixture.h"
#include "ProgressDialog.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Turns UTF-8 literals, such as the category names, into QString for comparisons.
QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

class GtpFavouritesTest : public MainWindowFixture {
protected:
    // unitState is shared by every favourites window, as EveryWindowSharesThePendingFile shows. It
    // is reset here so no pending file or name carries over from an earlier test. a.gp3 and b.gpx
    // are the sources that import() offers.
    void SetUp() override {
        TMediaForm::unitState() = {};
        folder.writeFile(QStringLiteral("import/a.gp3"), "imported a");
        folder.writeFile(QStringLiteral("import/b.gpx"), "imported b");
    }
    // Importing changes the process's current directory to the imported file's folder. Restoring
    // it keeps later tests from running inside a temporary folder.
    void TearDown() override { QDir::setCurrent(workingDirectory); }

    // Inserts one favourite through a connection of the test's own, with every text bound as a
    // parameter.
    void store(const char *name, const char *category, const char *remark, const char *extension,
               const QByteArray &bytes) {
        db::Connection catalogue = openCatalogue(folder.file(QLatin1String(catalogueFileName)));
        catalogue
            .prepare("INSERT INTO Office(名称, 分类, 备注, 扩展名, blobMedia) VALUES(?1, ?2, ?3, ?4, ?5)")
            .bind(1, text(name))
            .bind(2, text(category))
            .bind(3, text(remark))
            .bind(4, text(extension))
            .bindBlob(5, bytes)
            .run();
    }
    // Two of the rows share the name Song but differ in extension and bytes, so a lookup by name
    // alone would pick the wrong file.
    void storeThree() {
        store("Yesterday", "民谣曲谱", "beatles", ".gp5", "yesterday");
        store("Song", "rock", "first", ".gp4", "song one");
        store("Song", "rock", "second", ".gp5", "song two");
    }
    // Each row as "name|category|remark|extension=bytes".
    QStringList storedRows() {
        db::Connection catalogue = openCatalogue(folder.file(QLatin1String(catalogueFileName)));
        db::Statement read =
            catalogue.prepare("SELECT 名称, 分类, 备注, 扩展名, blobMedia FROM Office ORDER BY rowid");
        QStringList rows;
        while (read.step())
            rows << QStringList{read.text(0), read.text(1), read.text(2), read.text(3)}.join(u'|') + u'=' +
                        QString::fromUtf8(read.blob(4));
        return rows;
    }

    // Storing and copying files run on a worker: waits until the window's work is over.
    static bool settled(TMediaForm &w) {
        // Sixty seconds leaves room for the 256 MiB store in the large-file test.
        return QTest::qWaitFor([&w] { return !BusyState::of(&w).running(); }, 60'000);
    }

    TMediaForm &openFavourites() {
        // The fixture owns the window, so it is destroyed at the end of each test.
        window = std::make_unique<TMediaForm>();
        window->show();
        return *window;
    }

    static QStringList gridNames(const TMediaForm &w) {
        QStringList names;
        for (int row = 0; row < w.DBGrid1->rowCount(); ++row)
            names << w.DBGrid1->item(row, 0)->text();
        return names;
    }
    static QStringList boxes(const TMediaForm &w) {
        // In the order name, category, remark, the same order that fill() takes and that
        // Outcome::boxes expects.
        return {w.Edit2->text(), w.ComboBox1->currentText(), w.Edit1->text()};
    }
    // Enabled states of 保存, 打开 and 删除: their first letters, or '-'.
    static QString buttons(const TMediaForm &w) {
        return QString(w.BitBtn2->isEnabled() ? u'S' : u'-') + (w.BitBtn4->isEnabled() ? u'O' : u'-') +
               (w.BitBtn3->isEnabled() ? u'D' : u'-');
    }
    static void clickRow(TMediaForm &w, int row) {
        // Clicks the centre of the row's first cell, which makes that row current the way a user's
        // click would.
        QTest::mouseClick(w.DBGrid1->viewport(), Qt::LeftButton, {},
                          w.DBGrid1->visualItemRect(w.DBGrid1->item(row, 0)).center());
    }
    // A single click is sent first so the row is current before the double click arrives, as it
    // would be with a real mouse.
    static void doubleClickRow(TMediaForm &w, int row) {
        const QPoint at = w.DBGrid1->visualItemRect(w.DBGrid1->item(row, 0)).center();
        QTest::mouseClick(w.DBGrid1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(w.DBGrid1->viewport(), Qt::LeftButton, {}, at);
    }
    // The box is cleared and then typed into key by key, so every change signal fires, including
    // the category filter that relists the grid after each keystroke.
    static void type(QLineEdit *box, const QString &typed) {
        box->clear();
        QTest::keyClicks(box, typed);
    }
    void fill(TMediaForm &w, const QString &nameCategoryRemark) {
        // Missing parts come back empty from value(), so a string with fewer than three parts
        // leaves the later boxes empty.
        const QStringList parts = nameCategoryRemark.split(u'|');
        type(w.Edit2, parts.value(0));
        type(w.ComboBox1->lineEdit(), parts.value(1));
        type(w.Edit1, parts.value(2));
    }
    void import(TMediaForm &w, const QString &name) {
        // An empty name queues an empty file list, which the window treats as a cancelled file
        // dialog.
        dialogs->files.push_back(name.isEmpty() ? QStringList()
                                                : QStringList{folder.file(QStringLiteral("import/") + name)});
        w.BitBtn1->click();
    }
    // The temporary copies in the program folder, as "name=bytes".
    QStringList copies() const {
        // Lists the files whose names start with tmp, sorted by name. Opening a favourite writes
        // its copy among them, as tmp plus its extension.
        QStringList found;
        for (const QFileInfo &file :
             QDir(folder.path()).entryInfoList({QStringLiteral("tmp*")}, QDir::Files, QDir::Name))
            found << file.fileName() + u'=' + QString::fromUtf8(folder.readFile(file.fileName()));
        return found;
    }
    QStringList documentPaths() const {
        // Collects the paths handed to the desktop to open, in the order they were handed over.
        QStringList paths;
        for (const auto &call : dialogs->calls)
            if (call.kind == QLatin1String("document"))
                paths << call.text;
        return paths;
    }

    // Captured when the fixture is built, before any import has changed the current directory.
    const QString workingDirectory = QDir::currentPath();
    std::unique_ptr<TMediaForm> window;
};

// The window made at start-up stays hidden. The command builds a second one and runs it as a modal
// dialog, and that window is gone again once the dialog returns.
TEST_F(GtpFavouritesTest, TheCommandShowsAWindowOfItsOwnBesideTheOneMadeAtStartUp) {
    TForm1 &main = openWindow();
    ASSERT_NE(main.MediaForm, nullptr);
    EXPECT_FALSE(main.MediaForm->isVisible());
    EXPECT_EQ(main.findChildren<TMediaForm *>().size(), 1);
    bool ownWindow = false;
    // The callback runs while the modal is open, which is the only point at which two favourites
    // windows exist.
    dialogs->modals.push_back([&](QDialog &dialog) {
        ownWindow = &dialog != main.MediaForm && qobject_cast<TMediaForm *>(&dialog) &&
                    main.findChildren<TMediaForm *>().size() == 2;
        return int(QDialog::Rejected);
    });
    main.BitBtn9->click();
    EXPECT_TRUE(ownWindow);
    ASSERT_FALSE(dialogs->calls.empty());
    EXPECT_EQ(dialogs->calls.back().kind, QStringLiteral("modal"));
    EXPECT_EQ(dialogs->calls.back().caption, QStringLiteral("GTP谱收藏夹"));
    EXPECT_EQ(main.findChildren<TMediaForm *>().size(), 1);
}

// The window as designed: the same five categories in both combo boxes, the filter set to show
// all, the entry boxes empty, and only find and import enabled.
TEST_F(GtpFavouritesTest, ANewWindowStartsAsDesignedWithEveryFavouriteListed) {
    storeThree();
    TMediaForm w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("GTP谱收藏夹"));
    EXPECT_EQ(w.size(), QSize(427, 425));
    EXPECT_FALSE(w.windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
    const QStringList categories{text("我的最爱"), text("电吉他谱"), text("民谣曲谱"), text("古典吉他"),
                                 text("显示所有")};
    for (const QComboBox *box : {w.ComboBox2, w.ComboBox1}) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        EXPECT_EQ(items, categories);
        EXPECT_TRUE(box->isEditable());
    }
    EXPECT_EQ(w.ComboBox2->currentText(), text("显示所有"));
    EXPECT_EQ(boxes(w), (QStringList{QString(), QString(), QString()}));
    EXPECT_TRUE(w.Edit3->text().isEmpty());
    const struct {
        const char *name;
        const char *caption;
        bool enabled;
    } controls[] = {{"BitBtn5", "查找", true},
                    {"BitBtn1", "导入", true},
                    {"BitBtn2", "保存", false},
                    {"BitBtn4", "打开", false},
                    {"BitBtn3", "删除", false}};
    for (const auto &control : controls) {
        const auto *button = w.findChild<QPushButton *>(QLatin1String(control.name));
        ASSERT_NE(button, nullptr) << control.name;
        EXPECT_EQ(button->text(), text(control.caption)) << control.name;
        EXPECT_EQ(button->isEnabled(), control.enabled) << control.name;
    }
    for (const char *name : {"ComboBox2", "Edit3", "DBGrid1", "Edit2", "ComboBox1", "Edit1"})
        EXPECT_NE(w.findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    EXPECT_TRUE(w.RadioButton1->isChecked());
    EXPECT_EQ(w.RadioButton1->text(), QStringLiteral("Access"));
    EXPECT_EQ(w.RadioButton2->text(), QStringLiteral("SQL Server"));
    // The two database-choice buttons exist, and the first is checked, but both are hidden.
    EXPECT_TRUE(w.RadioButton1->isHidden());
    EXPECT_TRUE(w.RadioButton2->isHidden());

    QStringList headers;
    for (int column = 0; column < w.DBGrid1->columnCount(); ++column)
        headers << w.DBGrid1->horizontalHeaderItem(column)->text() + u' ' +
                       QString::number(w.DBGrid1->columnWidth(column));
    // Each header is checked with its column width, written as "name width".
    EXPECT_EQ(headers, (QStringList{text("名称 142"), text("分类 75"), text("备注 126")}));
    EXPECT_EQ(w.DBGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(gridNames(w), (QStringList{text("Yesterday"), text("Song"), text("Song")}));
    EXPECT_EQ(w.DBGrid1->currentRow(), 0);
    // The current row is row 0, and its header carries the marker.
    EXPECT_EQ(w.DBGrid1->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("▸"));
    EXPECT_TRUE(dialogs->calls.empty());
}

// Quotes in every text: stored, listed, found and filtered as typed.
TEST_F(GtpFavouritesTest, AnImportedFileIsStoredWholeWithItsTextsAsTyped) {
    // The score has a valid header, followed by every byte value from 0 to 255, so the stored blob
    // must match the file exactly. Its folder and file names both contain apostrophes.
    QByteArray score = guitarProFile("FICHIER GUITAR PRO v5.00", "Don't Stop", "Queen", "Jazz");
    for (int value = 0; value < 256; ++value)
        score += char(value);
    folder.writeFile(QStringLiteral("scores/it's mine/Don't stop.GP5"), score);
    TMediaForm &w = openFavourites();
    // The boxes are filled before importing, to show that the import clears them.
    fill(w, QStringLiteral("old|old|old"));
    dialogs->files.push_back({folder.file(QStringLiteral("scores/it's mine/Don't stop.GP5"))});
    w.BitBtn1->click();
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("open"));
    EXPECT_EQ(
        dialogs->calls[0].text,
        QStringLiteral("GuitarPro文件 "
                       "(*.gp;*.gpx;*.gp5;*.gp4;*.gp3;*.gpt;*.tg;)|*.gp;*.gpx;*.gp5;*.gp4;*.gp3;*.gpt;*.tg;|"
                       "MusicXML 文件 (*.xml;*.musicxml;*.mxl)|*.xml;*.musicxml;*.mxl;|所有文件 (*.*)|*.*"));
    // The import moves the current directory to the chosen file's folder, compared here as a
    // canonical path.
    EXPECT_EQ(QDir::currentPath(),
              QFileInfo(folder.file(QStringLiteral("scores/it's mine"))).canonicalFilePath());
    EXPECT_EQ(boxes(w), (QStringList{QString(), QString(), QString()}));
    // After an import only Save is enabled, until the file is stored.
    EXPECT_EQ(buttons(w), QStringLiteral("S--"));

    // The remark carries quote characters and SQL text. It must be stored literally and leave the
    // Office table intact.
    fill(w, QStringLiteral("Don't stop|rock'n'roll|it's \"great\"'); DROP TABLE Office; --"));
    w.BitBtn2->click();
    ASSERT_TRUE(settled(w));
    ASSERT_EQ(dialogs->calls.size(), 2u);
    EXPECT_EQ(dialogs->calls[1].caption, QStringLiteral("提示"));
    EXPECT_EQ(dialogs->calls[1].text, QStringLiteral("文件保存成功！"));
    // The success message is shown with the warning icon.
    EXPECT_EQ(dialogs->calls[1].icon, Dialogs::Icon::Warning);
    EXPECT_EQ(boxes(w), (QStringList{QString(), QString(), QString()}));
    // A successful save clears the boxes and the pending file, which disables Save again.
    EXPECT_EQ(buttons(w), QStringLiteral("---"));
    EXPECT_EQ(gridNames(w), QStringList{QStringLiteral("Don't stop")});

    db::Connection catalogue = openCatalogue(folder.file(QLatin1String(catalogueFileName)));
    db::Statement read = catalogue.prepare("SELECT 名称, 分类, 备注, 扩展名, blobMedia FROM Office");
    ASSERT_TRUE(read.step());
    EXPECT_EQ(read.text(0), QStringLiteral("Don't stop"));
    EXPECT_EQ(read.text(1), QStringLiteral("rock'n'roll"));
    EXPECT_EQ(read.text(2), QStringLiteral("it's \"great\"'); DROP TABLE Office; --"));
    // The extension is stored with the case it had in the file name.
    EXPECT_EQ(read.text(3), QStringLiteral(".GP5"));
    EXPECT_EQ(read.blob(4), score);
    EXPECT_FALSE(read.step());

    // A lower-case search finds Don't stop, so find ignores case. Typing the category into the
    // filter then lists the row again.
    type(w.Edit3, QStringLiteral("don't"));
    w.BitBtn5->click();
    EXPECT_EQ(gridNames(w), QStringList{QStringLiteral("Don't stop")});
    type(w.ComboBox2->lineEdit(), QStringLiteral("rock'n'roll"));
    EXPECT_EQ(gridNames(w), QStringList{QStringLiteral("Don't stop")});
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("文件保存成功！")});
}

// Each round leaves one box empty, and the last leaves all three empty. Every round brings the
// same warning, keeps Save enabled, and stores nothing.
TEST_F(GtpFavouritesTest, SavingAsksForEveryBox) {
    TMediaForm &w = openFavourites();
    import(w, QStringLiteral("a.gp3"));
    for (const char *filled : {"|rock|remark", "name||remark", "name|rock|", "||"}) {
        SCOPED_TRACE(filled);
        dialogs->calls.clear();
        fill(w, text(filled));
        w.BitBtn2->click();
        ASSERT_EQ(dialogs->calls.size(), 1u);
        EXPECT_EQ(dialogs->calls[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("请填写完整信息！"));
        EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Warning);
        EXPECT_EQ(buttons(w), QStringLiteral("S--"));
    }
    EXPECT_TRUE(storedRows().isEmpty());
}

// One user action per value, carried out by EndsAsExpected in the order the case lists them.
enum class Act {
    Import,
    CancelImport,
    Fill,
    Save,
    ClickRow,
    DoubleClickRow,
    Open,
    Delete,
    Find,
    Filter,
    ShowAll
};

// text is used by Import, Fill, Find and Filter; row is used by ClickRow and DoubleClickRow.
struct Step {
    Act act;
    QString text = {};
    int row = 0;
};

struct Outcome {
    // grid holds the names in column 0. currentRow is -1 when the grid is empty.
    QStringList grid;
    int currentRow;
    QStringList boxes;    // name, category, remark
    QString buttons;      // 保存, 打开, 删除: 'S', 'O', 'D' when enabled
    QStringList opened;   // each document opened, "name=bytes" as it was when opened
    QStringList copies;   // the temporary copies left, "name=bytes"
    QStringList stored;   // "name|category|remark|extension=bytes"
    QStringList messages; // message boxes shown
};

// A named sequence of steps and the state the window must end in.
struct EdgeCase {
    const char *name;
    std::vector<Step> steps;
    Outcome outcome;
};

// Prints only the name, so GoogleTest reports a failing case by its name.
void PrintTo(const EdgeCase &edgeCase, std::ostream *out) {
    *out << edgeCase.name;
}

class GtpFavouritesEdgeTest : public GtpFavouritesTest, public ::testing::WithParamInterface<EdgeCase> {};

// The grid names and stored rows that storeThree() leaves, in the format that gridNames() and
// storedRows() produce.
const QStringList three{QStringLiteral("Yesterday"), QStringLiteral("Song"), QStringLiteral("Song")};
const QStringList storedThree{text("Yesterday|民谣曲谱|beatles|.gp5=yesterday"),
                              QStringLiteral("Song|rock|first|.gp4=song one"),
                              QStringLiteral("Song|rock|second|.gp5=song two")};
// Three empty boxes, as left after a save or an import.
const QStringList noBoxes{QString(), QString(), QString()};
const QString saved = QStringLiteral("文件保存成功！");

// Every case starts from the three stored favourites in a fresh window and compares the whole
// final state, so a step that changes anything unexpected fails the case.
TEST_P(GtpFavouritesEdgeTest, EndsAsExpected) {
    storeThree();
    TMediaForm &w = openFavourites();
    QStringList opened;
    for (const Step &step : GetParam().steps) {
        switch (step.act) {
        case Act::Import:
            import(w, step.text);
            break;
        case Act::CancelImport:
            import(w, QString());
            break;
        case Act::Fill:
            fill(w, step.text);
            break;
        case Act::Save:
            w.BitBtn2->click();
            ASSERT_TRUE(settled(w));
            break;
        case Act::ClickRow:
            clickRow(w, step.row);
            break;
        case Act::DoubleClickRow:
            doubleClickRow(w, step.row);
            ASSERT_TRUE(settled(w));
            break;
        // Each new document's bytes are read right after it opens, because a later open writes to
        // the same tmp file name.
        case Act::Open: {
            const qsizetype before = documentPaths().size();
            w.BitBtn4->click();
            ASSERT_TRUE(settled(w));
            for (const QString &path : documentPaths().mid(before))
                opened << QFileInfo(path).fileName() + u'=' + QString::fromUtf8(folder.readFile(path));
            break;
        }
        case Act::Delete:
            w.BitBtn3->click();
            break;
        case Act::Find:
            type(w.Edit3, step.text);
            w.BitBtn5->click();
            break;
        case Act::Filter:
            type(w.ComboBox2->lineEdit(), step.text);
            break;
        case Act::ShowAll:
            w.ComboBox2->setCurrentIndex(w.ComboBox2->findText(text("显示所有")));
            break;
        }
    }
    const Outcome &expected = GetParam().outcome;
    EXPECT_EQ(gridNames(w), expected.grid);
    EXPECT_EQ(w.DBGrid1->currentRow(), expected.currentRow);
    EXPECT_EQ(boxes(w), expected.boxes);
    EXPECT_EQ(buttons(w), expected.buttons);
    EXPECT_EQ(opened, expected.opened);
    EXPECT_EQ(copies(), expected.copies);
    EXPECT_EQ(storedRows(), expected.stored);
    EXPECT_EQ(dialogs->messages(), expected.messages);
}

// A cancelled import keeps the earlier pending file, so a later save stores a.gp3. The two Songs
// open as tmp.gp5 and tmp.gp4 side by side. After Open the grid lists everything again with row 0
// current, while the boxes show the opened favourite. '_' in a search matches any one letter.
// Opening after an import makes the opened copy the pending file. A double click writes the copy
// but opens nothing. Deleting leaves the following row current, and deleting on an empty grid does
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Favourites, GtpFavouritesEdgeTest,
    ::testing::Values(
        EdgeCase{"ImportThenCancelKeepsThePendingFile",
                 {{Act::Import, QStringLiteral("a.gp3")},
                  {Act::Fill, QStringLiteral("A|rock|x")},
                  {Act::CancelImport}},
                 {three, 0, noBoxes, QStringLiteral("S--"), {}, {}, storedThree, {}}},
        EdgeCase{"ImportThenCancelThenSaveStoresTheFirstFile",
                 {{Act::Import, QStringLiteral("a.gp3")},
                  {Act::CancelImport},
                  {Act::Fill, QStringLiteral("Mine|it's|don't")},
                  {Act::Save}},
                 {three + QStringList{QStringLiteral("Mine")},
                  0,
                  noBoxes,
                  QStringLiteral("---"),
                  {},
                  {},
                  storedThree + QStringList{QStringLiteral("Mine|it's|don't|.gp3=imported a")},
                  {saved}}},
        EdgeCase{"FavouritesOfOneNameOpenTheirOwnFiles",
                 {{Act::ClickRow, {}, 2}, {Act::Open}, {Act::ClickRow, {}, 1}, {Act::Open}},
                 {three,
                  0,
                  {QStringLiteral("Song"), QStringLiteral("rock"), QStringLiteral("first")},
                  QStringLiteral("-OD"),
                  {QStringLiteral("tmp.gp5=song two"), QStringLiteral("tmp.gp4=song one")},
                  {QStringLiteral("tmp.gp4=song one"), QStringLiteral("tmp.gp5=song two")},
                  storedThree,
                  {}}},
        EdgeCase{"FindWithEmptyTextListsAll",
                 {{Act::Filter, QStringLiteral("rock")}, {Act::Find, QString()}},
                 {three, 0, noBoxes, QStringLiteral("---"), {}, {}, storedThree, {}}},
        EdgeCase{"FindKeepsItsWildcards",
                 {{Act::Find, QStringLiteral("s_ng")}},
                 {{QStringLiteral("Song"), QStringLiteral("Song")},
                  0,
                  noBoxes,
                  QStringLiteral("---"),
                  {},
                  {},
                  storedThree,
                  {}}},
        EdgeCase{"ShowAllAfterAFilter",
                 {{Act::Filter, QStringLiteral("rock")}, {Act::ShowAll}},
                 {three, 0, noBoxes, QStringLiteral("---"), {}, {}, storedThree, {}}},
        EdgeCase{"AfterOpenTheGridListsAllWithTheFirstCurrent",
                 {{Act::Filter, QStringLiteral("rock")}, {Act::ClickRow, {}, 1}, {Act::Open}},
                 {three,
                  0,
                  {QStringLiteral("Song"), QStringLiteral("rock"), QStringLiteral("second")},
                  QStringLiteral("-OD"),
                  {QStringLiteral("tmp.gp5=song two")},
                  {QStringLiteral("tmp.gp5=song two")},
                  storedThree,
                  {}}},
        EdgeCase{"OpenBetweenImportAndSaveStoresTheCopy",
                 {{Act::Import, QStringLiteral("b.gpx")},
                  {Act::ClickRow, {}, 0},
                  {Act::Open},
                  {Act::Fill, QStringLiteral("Copy|mine|again")},
                  {Act::Save}},
                 {three + QStringList{QStringLiteral("Copy")},
                  0,
                  noBoxes,
                  QStringLiteral("-OD"),
                  {QStringLiteral("tmp.gp5=yesterday")},
                  {QStringLiteral("tmp.gp5=yesterday")},
                  storedThree + QStringList{QStringLiteral("Copy|mine|again|.gp5=yesterday")},
                  {saved}}},
        EdgeCase{"DoubleClickWritesTheCopyWithoutHandingItToTheDesktop",
                 {{Act::DoubleClickRow, {}, 1}},
                 {three,
                  0,
                  {QStringLiteral("Song"), QStringLiteral("rock"), QStringLiteral("first")},
                  QStringLiteral("-O-"),
                  {},
                  {QStringLiteral("tmp.gp4=song one")},
                  storedThree,
                  {}}},
        EdgeCase{"DeleteTakesTheCurrentRowOnly",
                 {{Act::ClickRow, {}, 1}, {Act::Delete}},
                 {{QStringLiteral("Yesterday"), QStringLiteral("Song")},
                  1,
                  noBoxes,
                  QStringLiteral("-OD"),
                  {},
                  {},
                  {storedThree[0], storedThree[2]},
                  {}}},
        EdgeCase{"DeleteOnAnEmptyListDoesNothing",
                 {{Act::ClickRow, {}, 0}, {Act::Delete}, {Act::Delete}, {Act::Delete}, {Act::Delete}},
                 {{}, -1, noBoxes, QStringLiteral("-OD"), {}, {}, {}, {}}},
        EdgeCase{"OpenOnAnEmptyListDoesNothing",
                 {{Act::ClickRow, {}, 0}, {Act::Delete}, {Act::Delete}, {Act::Delete}, {Act::Open}},
                 {{}, -1, noBoxes, QStringLiteral("-OD"), {}, {}, {}, {}}}),
    [](const ::testing::TestParamInfo<EdgeCase> &info) { return std::string(info.param.name); });

// Clearing the filter lists nothing. While typing, only the prefix rock lists rows (the two
// Songs), and only the full rock'n'roll lists Roll, so categories are matched exactly.
TEST_F(GtpFavouritesTest, TheFilterListsAgainAtEveryKeystroke) {
    storeThree();
    store("Roll", "rock'n'roll", "", ".gp5", "roll");
    TMediaForm &w = openFavourites();
    w.ComboBox2->lineEdit()->clear();
    EXPECT_TRUE(gridNames(w).isEmpty());
    QString typed;
    for (const QChar key : QStringLiteral("rock'n'roll")) {
        QTest::keyClick(w.ComboBox2->lineEdit(), key.toLatin1());
        typed += key;
        SCOPED_TRACE(typed.toStdString());
        ASSERT_EQ(w.ComboBox2->currentText(), typed);
        const QStringList expected = typed == QLatin1String("rock") ? QStringList{text("Song"), text("Song")}
                                     : typed == QLatin1String("rock'n'roll") ? QStringList{text("Roll")}
                                                                             : QStringList();
        EXPECT_EQ(gridNames(w), expected);
    }
    w.ComboBox2->setCurrentIndex(w.ComboBox2->findText(text("显示所有")));
    EXPECT_EQ(gridNames(w), three + QStringList{text("Roll")});
}

// tmp.gp5 is held under an exclusive flock. Opening Yesterday then leaves that file's bytes alone,
// but still hands the same path to the desktop and makes it the pending file.
TEST_F(GtpFavouritesTest, ACopyHeldByAnotherProgramIsOpenedUnchanged) {
    storeThree();
    folder.writeFile(QStringLiteral("tmp.gp5"), "held copy");
    const int holder = ::open(QFile::encodeName(folder.file(QStringLiteral("tmp.gp5"))).constData(), O_RDWR);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    TMediaForm &w = openFavourites();
    clickRow(w, 0);
    w.BitBtn4->click();
    ASSERT_TRUE(settled(w));
    EXPECT_EQ(folder.readFile(QStringLiteral("tmp.gp5")), "held copy");
    EXPECT_EQ(documentPaths(), QStringList{folder.file(QStringLiteral("tmp.gp5"))});
    EXPECT_EQ(TMediaForm::unitState().pendingFile, folder.file(QStringLiteral("tmp.gp5")));

    ::close(holder);
    clickRow(w, 0);
    w.BitBtn4->click();
    ASSERT_TRUE(settled(w));
    EXPECT_EQ(folder.readFile(QStringLiteral("tmp.gp5")), "yesterday");
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

// nothingOpens makes the desktop report that no program can open the file. The message names the
// copy and says what to install.
TEST_F(GtpFavouritesTest, OpeningWithNoProgramForTheTypeSaysWhatToInstall) {
    storeThree();
    dialogs->nothingOpens = true;
    TMediaForm &w = openFavourites();
    clickRow(w, 0);
    QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
    ASSERT_TRUE(settled(w));
    EXPECT_EQ(documentPaths(), QStringList{folder.file(QStringLiteral("tmp.gp5"))});
    EXPECT_EQ(dialogs->messages(),
              QStringList{QStringLiteral(
                  "没有能打开“tmp.gp5”的程序。\n请安装能打开 Guitar Pro 曲谱的程序（例如 "
                  "tuxguitar：sudo apt install tuxguitar），并把它设为这类文件的默认打开方式。")});
}

// A reader that opened tmp.gp5 while it held Song two still reads Song two after Yesterday is
// opened, while the path itself now holds yesterday. The new copy therefore does not write into
// the file the reader has open.
TEST_F(GtpFavouritesTest, AProgramReadingTheLastCopyKeepsItWhole) {
    storeThree();
    TMediaForm &w = openFavourites();
    clickRow(w, 2);
    w.BitBtn4->click();
    ASSERT_TRUE(settled(w));
    QFile reading(folder.file(QStringLiteral("tmp.gp5")));
    ASSERT_TRUE(reading.open(QIODevice::ReadOnly));
    clickRow(w, 0);
    w.BitBtn4->click();
    ASSERT_TRUE(settled(w));
    EXPECT_EQ(reading.readAll(), "song two");
    EXPECT_EQ(folder.readFile(QStringLiteral("tmp.gp5")), "yesterday");
}

// Only the complete GP5 header yields a tooltip, and it goes on every cell of its row. The
// truncated GP4 and the GPX archive give empty tooltips and no dialog.
TEST_F(GtpFavouritesTest, TheSelectedRowShowsItsSongInformation) {
    store("Hotel", "rock", "", ".gp5",
          guitarProFile("FICHIER GUITAR PRO v5.00", "Hotel California", "Eagles", "Hotel California"));
    store("Noise", "rock", "", ".gp4", "FICHIER GUITAR PRO v4.06 but nothing after it");
    store("Archive", "rock", "", ".gpx", QByteArray("BCFZ") + QByteArray(100, '\xff'));
    TMediaForm &w = openFavourites();
    const QString hotel = text("曲名：Hotel California\n艺术家：Eagles\n专辑：Hotel California");
    const std::pair<int, QString> rows[] = {{1, QString()}, {0, hotel}, {2, QString()}};
    for (const auto &[row, tip] : rows) {
        clickRow(w, row);
        for (int column = 0; column < w.DBGrid1->columnCount(); ++column)
            EXPECT_EQ(w.DBGrid1->item(row, column)->toolTip(), tip) << row << ' ' << column;
    }
    EXPECT_TRUE(dialogs->calls.empty());
}

// The opening window shows all buttons disabled even though another window has a pending file. Its
// open of Song (row 1, .gp4) replaces the pending file for every window, so the importing window
// saves song one rather than a.gp3.
TEST_F(GtpFavouritesTest, EveryWindowSharesThePendingFile) {
    storeThree();
    TMediaForm &importing = openFavourites();
    import(importing, QStringLiteral("a.gp3"));
    {
        TMediaForm opening;
        opening.show();
        EXPECT_EQ(buttons(opening), QStringLiteral("---"));
        clickRow(opening, 1);
        opening.BitBtn4->click();
        ASSERT_TRUE(settled(opening));
    }
    fill(importing, QStringLiteral("Shared|rock|x"));
    importing.BitBtn2->click();
    ASSERT_TRUE(settled(importing));
    EXPECT_EQ(storedRows().value(3), QStringLiteral("Shared|rock|x|.gp4=song one"));
    EXPECT_EQ(TMediaForm::unitState().currentName, QStringLiteral("Song"));
}

// SHA-256 of the bytes read a piece at a time.
QByteArray digestOf(const std::function<qint64(char *, qint64)> &read) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray piece(4 << 20, Qt::Uninitialized);
    for (qint64 got; (got = read(piece.data(), piece.size())) > 0;)
        hash.addData(QByteArrayView(piece.constData(), got));
    return hash.result();
}

// An empty result means the file could not be opened.
QByteArray fileDigest(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return digestOf([&](char *into, qint64 length) { return file.read(into, length); });
}

// The blob of the favourite of that name, read back through the engine's own C API: its size and
// digest.
std::pair<qint64, QByteArray> storedDigest(const QString &catalogue, const QString &name) {
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(catalogue).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, sqlite3_close);
    sqlite3_stmt *rawQuery = nullptr;
    sqlite3_prepare_v2(raw, "SELECT rowid FROM Office WHERE 名称 = ?1", -1, &rawQuery, nullptr);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> query(rawQuery, sqlite3_finalize);
    const QByteArray utf8 = name.toUtf8();
    sqlite3_bind_text(rawQuery, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    sqlite3_blob *rawBlob = nullptr;
    if (sqlite3_step(rawQuery) != SQLITE_ROW ||
        sqlite3_blob_open(raw, "main", "Office", "blobMedia", sqlite3_column_int64(rawQuery, 0), 0,
                          &rawBlob) != SQLITE_OK)
        return {-1, {}};
    const std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob *)> blob(rawBlob, sqlite3_blob_close);
    const qint64 size = sqlite3_blob_bytes(rawBlob);
    qint64 offset = 0;
    const QByteArray digest = digestOf([&](char *into, qint64 length) {
        // The piece is limited to what is left of the blob, and a short or failed read ends the
        // digest.
        const int piece = int(std::min(length, size - offset));
        if (piece <= 0 || sqlite3_blob_read(rawBlob, into, piece, int(offset)) != SQLITE_OK)
            return qint64(0);
        offset += piece;
        return qint64(piece);
    });
    return {size, digest};
}

// ru_maxrss is the process's peak resident size, in kilobytes on Linux.
qint64 peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A score file of hundreds of megabytes is streamed into its row on a worker, never held whole: the
// window's thread runs while the file is half stored, the peak of the program's memory grows by far
// less than the file, and the row holds the file's bytes, as the engine's own C API reads them. The
// copy opened afterwards is streamed out the same way.
TEST_F(GtpFavouritesTest, ALargeFileIsStoredAndCopiedWhileTheWindowGoesOn) {
    // 256 MiB is 268435456 bytes.
    constexpr qint64 size = qint64(256) << 20;
    const QString path = folder.file(QStringLiteral("import/large.gp5"));
    {
        // Sparse, with a few marks scattered through it so that every piece is not the same.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
        for (int mark = 0; mark < 10; ++mark) {
            // Ten marks, each placed a tenth of the file further on plus 4099 bytes more per mark,
            // so they do not fall on piece boundaries alike.
            file.seek(mark * (size / 10) + mark * 4099);
            file.write("mark " + QByteArray::number(mark));
        }
    }
    const QByteArray digest = fileDigest(path);
    TMediaForm &w = openFavourites();
    import(w, QStringLiteral("large.gp5"));
    fill(w, QStringLiteral("Large|rock|big"));

    // The worker stops at its fifth step, a few pieces in, until the test lets it go on.
    std::atomic<int> steps = 0;
    std::atomic<bool> held = false;
    std::atomic<bool> release = false;
    // The hook runs on the worker at each step. The fifth step blocks until release, which leaves
    // the file half stored while the test checks the window.
    BusyState::setWorkerStepForTests([&](const BusyWork &) {
        if (++steps == 5) {
            held = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const qint64 peakBefore = peakKilobytes();
    w.BitBtn2->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 60'000));
    // Half stored, and the window's thread takes a call.
    bool windowRan = false;
    // A queued call runs only if the window's event loop is turning, which shows the store does
    // not block it.
    QMetaObject::invokeMethod(
        &w, [&] { windowRan = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowRan; }, 10'000));
    EXPECT_TRUE(BusyState::of(&w).running());
    ASSERT_NE(BusyState::of(&w).progress(), nullptr);
    // The progress label begins with the name of the file being stored.
    EXPECT_TRUE(BusyState::of(&w).progress()->Label1->text().startsWith(QStringLiteral("large.gp5")));
    release = true;
    ASSERT_TRUE(settled(w));
    // The hook is cleared so later work in the test, and in other tests, runs freely.
    BusyState::setWorkerStepForTests({});
    // Peak memory may grow by less than a quarter of the file: 268435456 / 1024 / 4 = 65536 KB.
    EXPECT_LT(peakKilobytes() - peakBefore, size / 1024 / 4);
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("文件保存成功！")});
    EXPECT_EQ(storedDigest(folder.file(QLatin1String(catalogueFileName)), QStringLiteral("Large")),
              std::make_pair(size, digest));

    // Opening the large favourite writes tmp.gp5, which must have the same size and digest as the
    // source.
    clickRow(w, 0);
    w.BitBtn4->click();
    ASSERT_TRUE(settled(w));
    ASSERT_EQ(documentPaths(), QStringList{folder.file(QStringLiteral("tmp.gp5"))});
    EXPECT_EQ(QFileInfo(documentPaths()[0]).size(), size);
    EXPECT_EQ(fileDigest(documentPaths()[0]), digest);
}

// With the catalogue file gone, opening the window shows one error box and an empty grid. Find
// shows another error. Neither of them creates the file again.
TEST_F(GtpFavouritesTest, DatabaseErrorsGoToTheErrorBox) {
    QFile::remove(folder.file(QLatin1String(catalogueFileName)));
    TMediaForm &w = openFavourites();
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].icon, Dialogs::Icon::Error);
    EXPECT_TRUE(gridNames(w).isEmpty());
    w.BitBtn5->click();
    EXPECT_EQ(dialogs->calls.size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(folder.file(QLatin1String(catalogueFileName))));
}

} // namespace
