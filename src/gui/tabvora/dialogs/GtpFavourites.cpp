#include "GtpFavourites.h"

#include "BusyState.h"
#include "Dialogs.h"
#include "Favourites.h"
#include "FileInUse.h"
#include "GuitarProHeader.h"
#include "HandlerGuard.h"
#include "LibraryFiles.h"
#include "ObjectNames.h"
#include "PictureFiles.h"
#include "ProgramFolder.h"
#include "RowIndicator.h"
#include "ScorePage.h"
#include "ScoreView.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString showAll = QStringLiteral("显示所有");

QStringList categoryItems() {
    return {QStringLiteral("我的最爱"), QStringLiteral("电吉他谱"), QStringLiteral("民谣曲谱"),
            QStringLiteral("古典吉他"), showAll};
}

QComboBox *categoryBox(QWidget *parent, const char *name, const QString &accessibleName) {
    auto *box = named(new QComboBox(parent), name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(categoryItems());
    box->setAccessibleName(accessibleName);
    return box;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, bool enabled) {
    auto *created = named(new QPushButton(caption, parent), name);
    created->setEnabled(enabled);
    return created;
}

// The extension with its dot, as the last dot of the file's own name begins it; empty without one.
QString extensionOf(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

void showPrompt(const QString &text) {
    Dialogs::current().messageBox(QStringLiteral("提示"), text, Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
}

// The rowid a grid row stands for; nullopt when there is no such row.
std::optional<std::int64_t> rowIdOf(const QTableWidget *grid, int row) {
    const QTableWidgetItem *cell = row < 0 ? nullptr : grid->item(row, 0);
    if (!cell || !cell->data(Qt::UserRole).isValid())
        return std::nullopt;
    return cell->data(Qt::UserRole).toLongLong();
}

QString cellText(const QTableWidget *grid, int row, int column) {
    const QTableWidgetItem *cell = grid->item(row, column);
    return cell ? cell->text() : QString();
}

QString cataloguePath() {
    return programFolder() + QLatin1String(catalogueFileName);
}

// How far a file has been streamed, in the progress dialog's label, as the file's name and a
// percentage; and whether the work was cancelled (the program ending). The user cannot cancel it:
// the progress dialog belongs to the main window, which this modal window keeps from the user.
FavouriteProgress progressIn(BusyWork &work, const QString &fileName) {
    return [&work, fileName, shown = -1](qint64 done, qint64 total) mutable {
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        if (percent != shown) {
            shown = percent;
            work.showFileName(QStringLiteral("%1  %2%").arg(fileName).arg(percent));
        }
        return !work.cancelled();
    };
}

} // namespace

const QString TMediaForm::OpenDialog1Filter = QStringLiteral(
    "GuitarPro文件 (*.gp;*.gpx;*.gp5;*.gp4;*.gp3;*.gpt;*.tg;)|*.gp;*.gpx;*.gp5;*.gp4;*.gp3;*.gpt;*.tg;|"
    "MusicXML 文件 (*.xml;*.musicxml;*.mxl)|*.xml;*.musicxml;*.mxl;|所有文件 (*.*)|*.*");

TMediaForm::TMediaForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("MediaForm"));
    setWindowTitle(QStringLiteral("GTP谱收藏夹"));
    resize(427, 425);

    ComboBox2 = categoryBox(this, "ComboBox2", QStringLiteral("显示分类"));
    ComboBox2->setCurrentIndex(ComboBox2->findText(showAll));
    ComboBox2->setMinimumWidth(100);
    Edit3 = named(new QLineEdit(this), "Edit3");
    Edit3->setAccessibleName(QStringLiteral("查找名称"));
    BitBtn5 = button(this, "BitBtn5", QStringLiteral("查找"), true);

    DBGrid1 = named(new QTableWidget(0, 3, this), "DBGrid1");
    DBGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("名称"), QStringLiteral("分类"), QStringLiteral("备注")});
    DBGrid1->setColumnWidth(0, 142);
    DBGrid1->setColumnWidth(1, 75);
    DBGrid1->setColumnWidth(2, 126);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setAccessibleName(QStringLiteral("收藏的曲谱"));
    showRowIndicator(DBGrid1);

    Edit2 = named(new QLineEdit(this), "Edit2");
    ComboBox1 = categoryBox(this, "ComboBox1", QStringLiteral("分类"));
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->clearEditText();
    Edit1 = named(new QLineEdit(this), "Edit1");
    BitBtn1 = button(this, "BitBtn1", QStringLiteral("导入"), true);
    BitBtn2 = button(this, "BitBtn2", QStringLiteral("保存"), false);
    ViewButton = button(this, "ViewButton", QStringLiteral("在本程序中查看"), false);
    ViewButton->setToolTip(QStringLiteral("在本程序中显示和播放这份曲谱（双击也可以）"));
    BitBtn4 = button(this, "BitBtn4", QStringLiteral("打开"), false);
    BitBtn4->setToolTip(QStringLiteral("用系统中关联的程序打开这份曲谱"));
    BitBtn3 = button(this, "BitBtn3", QStringLiteral("删除"), false);

    // The choice of database engine is kept, out of sight: only the catalogue file is ever used.
    RadioButton1 = named(new QRadioButton(QStringLiteral("Access"), this), "RadioButton1");
    RadioButton2 = named(new QRadioButton(QStringLiteral("SQL Server"), this), "RadioButton2");
    for (QRadioButton *choice : {RadioButton1, RadioButton2}) {
        choice->move(-200, -200);
        choice->hide();
    }

    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(ComboBox2);
    searchRow->addWidget(Edit3, 1);
    searchRow->addWidget(BitBtn5);
    auto *boxes = new QFormLayout;
    const std::pair<const char *, QWidget *> labelled[] = {
        {"名称", Edit2}, {"分类", ComboBox1}, {"备注", Edit1}};
    for (const auto &[caption, box] : labelled) {
        auto *label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(box);
        boxes->addRow(label, box);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *each : {BitBtn1, BitBtn2, ViewButton, BitBtn4, BitBtn3})
        buttons->addWidget(each);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(boxes);
    layout->addLayout(buttons);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(RadioButton1, &QRadioButton::clicked, this, guardedSlot(this, &TMediaForm::RadioButton1Click));
    connect(BitBtn1, &QPushButton::clicked, this, guardedSlot(this, &TMediaForm::BitBtn1Click));
    connect(BitBtn2, &QPushButton::clicked, this, guardedSlot(this, &TMediaForm::BitBtn2Click));
    connect(BitBtn3, &QPushButton::clicked, this, guardedSlot(this, &TMediaForm::BitBtn3Click));
    connect(BitBtn4, &QPushButton::clicked, this, guardedSlot(this, &TMediaForm::BitBtn4Click));
    connect(ViewButton, &QPushButton::clicked, this, guardedSlot(this, &TMediaForm::ViewButtonClick));
    connect(BitBtn5, &QPushButton::clicked, this, guardedSlot(this, &TMediaForm::BitBtn5Click));
    connect(DBGrid1, &QTableWidget::cellClicked, this,
            [this] { runGuarded([this] { DBGrid1CellClick(); }); });
    connect(DBGrid1, &QTableWidget::cellDoubleClicked, this,
            [this] { runGuarded([this] { DBGrid1DblClick(); }); });
    connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this](int row) { ShowSongInfo(row); });
    // Every change of the filter's text, typed or chosen, lists again.
    connect(ComboBox2, &QComboBox::currentTextChanged, this, guardedSlot(this, &TMediaForm::ComboBox2Change));
    runGuarded([this] { FormCreate(); });
}

TMediaForm::~TMediaForm() = default;

TMediaForm::UnitState &TMediaForm::unitState() {
    static UnitState state;
    return state;
}

QString TMediaForm::temporaryCopyPath() {
    return temporaryCopyPath(unitState().pendingExtension);
}

QString TMediaForm::temporaryCopyPath(QString extension) {
    // An extension comes from a file's name; one with a separator must not lead out of the folder.
    extension.replace(QLatin1Char('/'), QLatin1Char('_'));
    return programFolder() + QStringLiteral("tmp") + extension;
}

db::Connection &TMediaForm::catalogue() {
    if (!catalogue_)
        catalogue_.emplace(openCatalogue(cataloguePath()));
    return *catalogue_;
}

QList<QWidget *> TMediaForm::commandSurfaces() const {
    return {ComboBox2, Edit3, BitBtn5, DBGrid1, BitBtn1, BitBtn2, ViewButton, BitBtn4, BitBtn3};
}

void TMediaForm::FormCreate() {
    RadioButton1->setChecked(true);
    RadioButton1Click();
}

void TMediaForm::RadioButton1Click() {
    catalogue_.reset();
    catalogue();
    Reload();
}

void TMediaForm::Reload() {
    showFavourites(listFavourites(catalogue()));
}

void TMediaForm::showFavourites(const std::vector<Favourite> &favourites) {
    DBGrid1->setRowCount(0);
    DBGrid1->setRowCount(int(favourites.size()));
    for (int row = 0; row < int(favourites.size()); ++row) {
        const Favourite &favourite = favourites[size_t(row)];
        auto *name = new QTableWidgetItem(favourite.name);
        name->setData(Qt::UserRole, qlonglong(favourite.rowId));
        DBGrid1->setItem(row, 0, name);
        DBGrid1->setItem(row, 1, new QTableWidgetItem(favourite.category));
        DBGrid1->setItem(row, 2, new QTableWidgetItem(favourite.remark));
    }
    if (!favourites.empty())
        DBGrid1->setCurrentCell(0, 0);
}

void TMediaForm::clearBoxes() {
    Edit2->clear();
    ComboBox1->clearEditText();
    Edit1->clear();
}

void TMediaForm::BitBtn1Click() {
    const QStringList chosen = Dialogs::current().openFiles(QString(), OpenDialog1Filter, false);
    if (!chosen.isEmpty()) {
        const QFileInfo file(chosen.first());
        // This dialog, unlike the main window's, leaves the working directory where the file was.
        QDir::setCurrent(file.absolutePath());
        unitState().pendingFile = file.absoluteFilePath();
        unitState().pendingExtension = extensionOf(chosen.first());
        BitBtn2->setEnabled(true);
    }
    clearBoxes();
}

void TMediaForm::BitBtn2Click() {
    if (Edit1->text().isEmpty() || ComboBox1->currentText().isEmpty() || Edit2->text().isEmpty()) {
        showPrompt(QStringLiteral("请填写完整信息！"));
        return;
    }
    const PictureFile file = PictureFile::fromPath(unitState().pendingFile);
    const Favourite favourite{0, Edit2->text(), ComboBox1->currentText(), Edit1->text()};
    const QString extension = unitState().pendingExtension;
    // A score file may be hundreds of megabytes: it is streamed into its row on a worker, with a
    // connection of the worker's own, while the window goes on painting.
    BusyState::of(this).run(
        this,
        {.caption = QStringLiteral("正在保存文件,请等待..."),
         .cancellable = false,
         .heldBack = commandSurfaces()},
        [file, favourite, extension, catalogueFile = cataloguePath()](BusyWork &work) {
            db::Connection connection = openCatalogue(catalogueFile);
            return addFavouriteFile(connection, favourite, extension, file, progressIn(work, file.fileName));
        },
        [this](BusyOutcome<std::optional<std::int64_t>> outcome) {
            // Given up: nothing was stored, and everything stays as it was.
            if (!outcome.get())
                return;
            showPrompt(QStringLiteral("文件保存成功！"));
            clearBoxes();
            Reload();
            BitBtn2->setEnabled(false);
        });
}

void TMediaForm::DBGrid1CellClick() {
    BitBtn3->setEnabled(true);
    BitBtn4->setEnabled(true);
    ViewButton->setEnabled(true);
    const int row = DBGrid1->currentRow();
    if (row < 0)
        return;
    Edit2->setText(cellText(DBGrid1, row, 0));
    ComboBox1->setCurrentText(cellText(DBGrid1, row, 1));
    Edit1->setText(cellText(DBGrid1, row, 2));
}

void TMediaForm::copyCurrentFavourite(std::function<void()> then) {
    const int row = DBGrid1->currentRow();
    // By the row itself: favourites may share a name.
    const std::optional<std::int64_t> rowId = rowIdOf(DBGrid1, row);
    if (!rowId)
        return;
    const QString name = cellText(DBGrid1, row, 0);
    const QString category = cellText(DBGrid1, row, 1);
    const QString remark = cellText(DBGrid1, row, 2);
    unitState().currentName = name;

    // The list is read again afterwards; should anything below fail, it stays empty until then.
    DBGrid1->setRowCount(0);
    const std::optional<QString> extension = favouriteExtension(catalogue(), *rowId);
    if (!extension) {
        // Deleted elsewhere since it was listed.
        Reload();
        return;
    }
    const QString copy = temporaryCopyPath(*extension);
    // The file is streamed from its row on a worker, with a connection of the worker's own.
    BusyState::of(this).run(
        this,
        {.caption = QStringLiteral("正在读取文件,请等待..."),
         .cancellable = false,
         .heldBack = commandSurfaces()},
        [rowId = *rowId, name, copy, catalogueFile = cataloguePath()](BusyWork &work) {
            // A program still showing the last copy keeps it; a new copy takes its name only when
            // whole.
            if (fileInUse(copy))
                return true;
            db::Connection connection = openCatalogue(catalogueFile);
            return writeFavouriteFile(connection, rowId, copy, progressIn(work, name));
        },
        [this, name, category, remark, extension, copy, then = std::move(then)](BusyOutcome<bool> copied) {
            const bool whole = copied.get();
            Reload();
            // Deleted meanwhile, or given up as the program ends.
            if (!whole)
                return;
            unitState().pendingExtension = *extension;
            BitBtn4->setEnabled(true);
            ViewButton->setEnabled(true);
            unitState().pendingFile = copy;
            Edit2->setText(name);
            ComboBox1->setCurrentText(category);
            Edit1->setText(remark);
            then();
        });
}

void TMediaForm::BitBtn4Click() {
    copyCurrentFavourite([] {
        const QString file = unitState().pendingFile;
        Dialogs::current().openDocument(
            file,
            QStringLiteral("没有能打开“%1”的程序。\n请安装能打开 Guitar Pro 曲谱的程序（例如 "
                           "tuxguitar：sudo apt install tuxguitar），并把它设为这类文件的默认打开方式。")
                .arg(QFileInfo(file).fileName()));
    });
}

void TMediaForm::DBGrid1DblClick() {
    copyCurrentFavourite([this] {
        BitBtn3->setEnabled(false);
        viewPendingFile();
    });
}

void TMediaForm::ViewButtonClick() {
    copyCurrentFavourite([this] { viewPendingFile(); });
}

void TMediaForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A score page started now, once the window is drawn, lets the first favourite opened show
    // without waiting for the page to start. It goes with this window.
    QTimer::singleShot(0, this, [this] { ScorePage::prepareSpare(this); });
}

void TMediaForm::viewPendingFile() {
    // The view reads the copy once, on opening: a later open may overwrite it.
    ScoreView::open(this, unitState().pendingFile, unitState().currentName);
}

bool TMediaForm::FileInUse(const QString &path) {
    return fileInUse(path);
}

void TMediaForm::BitBtn3Click() {
    const int row = DBGrid1->currentRow();
    const std::optional<std::int64_t> rowId = rowIdOf(DBGrid1, row);
    if (!rowId)
        return;
    deleteFavourite(catalogue(), *rowId);
    DBGrid1->removeRow(row);
    clearBoxes();
}

void TMediaForm::BitBtn5Click() {
    showFavourites(findFavourites(catalogue(), Edit3->text()));
}

void TMediaForm::ComboBox2Change() {
    const QString category = ComboBox2->currentText();
    showFavourites(category == showAll ? listFavourites(catalogue())
                                       : favouritesInCategory(catalogue(), category));
}

void TMediaForm::ShowSongInfo(int row) {
    const std::optional<std::int64_t> rowId = rowIdOf(DBGrid1, row);
    if (!rowId)
        return;
    QString tip;
    try {
        if (const std::optional<SongInfo> info =
                readGuitarProHeader(favouriteFileHead(catalogue(), *rowId, guitarProHeaderBytes)))
            tip = songInfoText(*info);
    } catch (const std::exception &) {
        // The tooltip is a courtesy: a row whose file cannot be read simply has none.
    }
    for (int column = 0; column < DBGrid1->columnCount(); ++column)
        if (QTableWidgetItem *cell = DBGrid1->item(row, column))
            cell->setToolTip(tip);
}
