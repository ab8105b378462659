/*
 * Shows a score file in a window of its own, drawn and played by a web page of the program's own,
 * and carries the window's controls to that page and what the page reports back to the controls.
 * open builds the view under the topmost window, then openFile reads the file on a worker and
 * offers its bytes to ScoreScheme, and call passes the address to the page. Every control's change
 * is turned by call into a script on window.tabvora, queued in waitingCalls_ until the bridge's
 * readied signal and then run in order. The bridge's signals fill the state that the getters
 * report, and they enable the view controls once a song has loaded and the player controls once
 * the player is ready.
 */
#include "ScoreView.h"

#include "Dialogs.h"
#include "HandlerGuard.h"
#include "ObjectNames.h"
#include "ScorePage.h"
#include "ScorePageBridge.h"
#include "ScoreScheme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <QtConcurrent>

#include <algorithm>
#include <optional>

namespace {

// Whole seconds as minutes and seconds, each padded to two digits; the fraction is dropped, so
// 125400 ms gives 125 s and "02:05". Past 99 minutes the minutes simply widen.
QString clockText(double milliseconds) {
    const int seconds = int(milliseconds / 1000);
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A caption beside a box, read with it by a screen reader.
QLabel *captionFor(QWidget *box, const QString &caption) {
    // The label goes in the box's own parent, so the box must already have one when this is
    // called.
    auto *label = new QLabel(caption, box->parentWidget());
    label->setBuddy(box);
    box->setAccessibleName(caption);
    return label;
}

// The file's bytes, or why they could not be read.
struct ReadFile {
    // Empty whenever error holds the reason.
    std::optional<QByteArray> bytes;
    QString error;
};

// Runs on a worker thread, so it touches nothing but the file and its own locals.
ReadFile readScoreFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, file.errorString()};
    // Checked again as it is read: the file may have grown since it was looked at.
    QByteArray bytes = file.read(ScoreView::largestFile + 1);
    // At most largestFile + 1 bytes have been read, so a file over the limit shows as one byte too
    // many without being read whole.
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, file.errorString()};
    if (bytes.size() > ScoreView::largestFile)
        return {std::nullopt, QStringLiteral("文件超过 20 MB")};
    return {std::move(bytes), {}};
}

} // namespace

// The owner is reached by climbing from the window of from to each parent's window until one has
// no parent, so a view opened from a nested dialog belongs to the top window and outlives the
// dialog.
ScoreView *ScoreView::open(QWidget *from, const QString &path, const QString &shownName) {
    QWidget *fromWindow = from ? from->window() : nullptr;
    QWidget *owner = fromWindow;
    while (owner && owner->parentWidget())
        owner = owner->parentWidget()->window();
    // A spare page, when there is one, may already be loaded, which spares the view the wait for
    // the page to start.
    auto *view = new ScoreView(owner, ScorePage::takeSpare());
    view->openedFrom_ = fromWindow;
    // The view deletes itself on close, so the pointer returned must not be kept past that.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->show();
    // A modal dialog blocks every window but those it is a parent of: the view counts as one of
    // them while the dialog is open, and stays when it closes.
    if (fromWindow && fromWindow != owner && view->windowHandle() && fromWindow->windowHandle())
        view->windowHandle()->setTransientParent(fromWindow->windowHandle());
    // Called after show so that the window handles used just above exist.
    view->openFile(path, shownName);
    return view;
}

// The Qt::Window flag makes the view a top-level window of its own even though it has a parent.
ScoreView::ScoreView(QWidget *parent, ScorePage *page) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("ScoreView"));
    setWindowTitle(QStringLiteral("谱面"));
    resize(1000, 720);

    SongLabel = named(new QLabel(this), "SongLabel");
    SongLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SongLabel->setAccessibleName(QStringLiteral("曲名"));

    StaveBox = named(new QComboBox(this), "StaveBox");
    StaveBox->addItems(
        {QStringLiteral("五线谱和六线谱"), QStringLiteral("六线谱"), QStringLiteral("五线谱")});
    ZoomBox = named(new QSpinBox(this), "ZoomBox");
    ZoomBox->setRange(25, 300);
    ZoomBox->setSingleStep(10);
    ZoomBox->setValue(100);
    ZoomBox->setSuffix(QStringLiteral(" %"));
    LayoutBox = named(new QComboBox(this), "LayoutBox");
    LayoutBox->addItems({QStringLiteral("整页"), QStringLiteral("横向")});
    PrintButton = named(new QPushButton(QStringLiteral("打印…"), this), "PrintButton");
    PdfButton = named(new QPushButton(QStringLiteral("导出PDF…"), this), "PdfButton");

    PlayButton = named(new QPushButton(QStringLiteral("播放"), this), "PlayButton");
    StopButton = named(new QPushButton(QStringLiteral("停止"), this), "StopButton");
    SpeedBox = named(new QSpinBox(this), "SpeedBox");
    SpeedBox->setRange(50, 150);
    SpeedBox->setSingleStep(5);
    SpeedBox->setValue(100);
    SpeedBox->setSuffix(QStringLiteral(" %"));
    LoopBox = named(new QCheckBox(QStringLiteral("A-B 循环"), this), "LoopBox");
    LoopFromBox = named(new QSpinBox(this), "LoopFromBox");
    LoopToBox = named(new QSpinBox(this), "LoopToBox");
    // A placeholder range until songLoaded sets 1 to the song's bar count.
    for (QSpinBox *bar : {LoopFromBox, LoopToBox})
        bar->setRange(1, 1);
    CountInBox = named(new QCheckBox(QStringLiteral("预备拍"), this), "CountInBox");
    MetronomeSlider = named(new QSlider(Qt::Horizontal, this), "MetronomeSlider");
    MetronomeSlider->setRange(0, 100);
    MetronomeSlider->setMaximumWidth(100);
    PositionLabel = named(new QLabel(QStringLiteral("00:00 / 00:00"), this), "PositionLabel");
    PositionLabel->setAccessibleName(QStringLiteral("播放位置"));

    TrackList = named(new QListWidget(this), "TrackList");
    TrackList->setAccessibleName(QStringLiteral("音轨"));
    ScoreBrowser = named(new QWebEngineView(this), "ScoreBrowser");
    ScoreBrowser->setAccessibleName(QStringLiteral("谱面"));

    auto *viewRow = new QHBoxLayout;
    viewRow->addWidget(captionFor(StaveBox, QStringLiteral("谱表")));
    viewRow->addWidget(StaveBox);
    viewRow->addWidget(captionFor(ZoomBox, QStringLiteral("缩放")));
    viewRow->addWidget(ZoomBox);
    viewRow->addWidget(captionFor(LayoutBox, QStringLiteral("排列")));
    viewRow->addWidget(LayoutBox);
    viewRow->addStretch(1);
    viewRow->addWidget(PrintButton);
    viewRow->addWidget(PdfButton);

    auto *playRow = new QHBoxLayout;
    playRow->addWidget(PlayButton);
    playRow->addWidget(StopButton);
    playRow->addWidget(captionFor(SpeedBox, QStringLiteral("速度")));
    playRow->addWidget(SpeedBox);
    playRow->addWidget(LoopBox);
    playRow->addWidget(captionFor(LoopFromBox, QStringLiteral("从第")));
    playRow->addWidget(LoopFromBox);
    playRow->addWidget(captionFor(LoopToBox, QStringLiteral("到第")));
    playRow->addWidget(LoopToBox);
    playRow->addWidget(new QLabel(QStringLiteral("小节"), this));
    playRow->addWidget(CountInBox);
    playRow->addWidget(captionFor(MetronomeSlider, QStringLiteral("节拍器")));
    playRow->addWidget(MetronomeSlider);
    playRow->addStretch(1);
    playRow->addWidget(PositionLabel);

    auto *tracks = new QWidget(this);
    auto *trackColumn = new QVBoxLayout(tracks);
    trackColumn->setContentsMargins(0, 0, 0, 0);
    trackColumn->addWidget(captionFor(TrackList, QStringLiteral("音轨")));
    trackColumn->addWidget(TrackList);
    auto *split = new QSplitter(this);
    split->addWidget(tracks);
    split->addWidget(ScoreBrowser);
    split->setStretchFactor(1, 1);
    split->setSizes({160, 840});

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SongLabel);
    layout->addLayout(viewRow);
    layout->addLayout(playRow);
    layout->addWidget(split, 1);

    // The view controls wait for songLoaded and the player controls for playerReadied; until then
    // nothing the user does reaches the page.
    for (QWidget *control :
         std::initializer_list<QWidget *>{StaveBox, ZoomBox, LayoutBox, PrintButton, PdfButton, TrackList})
        control->setEnabled(false);
    setPlayerControlsEnabled(false);

    page_ = page ? page : new ScorePage;
    // Parented to the browser, so the page is deleted with it.
    page_->setParent(ScoreBrowser);
    ScoreBrowser->setPage(page_);
    bridge_ = page_->bridge();
    // A spare page may have announced readiness before this view connected to its bridge, so the
    // state is read here instead of waiting for a signal that has already passed.
    pageReady_ = page_->isReady();

    // Queued scripts run in the order they were called, so the last value set for any setting
    // wins.
    connect(bridge_, &ScorePageBridge::readied, this, [this] {
        pageReady_ = true;
        for (const QString &script : std::as_const(waitingCalls_))
            page_->runJavaScript(script);
        waitingCalls_.clear();
    });
    connect(bridge_, &ScorePageBridge::loaded, this, &ScoreView::songLoaded);
    connect(bridge_, &ScorePageBridge::drawn, this, [this](int bars) {
        renderedBars_ = bars;
        emit rendered(bars);
    });
    connect(bridge_, &ScorePageBridge::failure, this, [this](const QString &reason) {
        failure_ = reason;
        emit failed(reason);
    });
    // Playback controls are enabled only here, so they stay off for a page whose player never gets
    // ready.
    connect(bridge_, &ScorePageBridge::playerReadied, this, [this] {
        playerReady_ = true;
        setPlayerControlsEnabled(true);
    });
    connect(bridge_, &ScorePageBridge::playingChanged, this, [this](bool playing) {
        playing_ = playing;
        PlayButton->setText(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
    });
    connect(bridge_, &ScorePageBridge::positionChanged, this, &ScoreView::showPosition);
    // The PDF is written asynchronously; a failure is told to the user and the signal carries the
    // result either way.
    connect(ScoreBrowser, &QWebEngineView::pdfPrintingFinished, this,
            [this](const QString &path, bool written) {
                if (!written)
                    Dialogs::current().messageBox(QStringLiteral("谱面"),
                                                  QStringLiteral("无法写入 PDF 文件“%1”。").arg(path),
                                                  Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
                emit pdfWritten(path, written);
            });
    connect(ScoreBrowser, &QWebEngineView::printFinished, this, [this](bool printed) {
        // The printer has to live until the page has finished printing into it, which is why it is
        // a member and only released here.
        printer_.reset();
        if (!printed)
            Dialogs::current().messageBox(QStringLiteral("谱面"), QStringLiteral("打印没有完成。"),
                                          Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
    });
    // Once the page has announced itself ready, a later failed load is not reported here.
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool loaded) {
        if (!loaded && !pageReady_)
            showFailure(QStringLiteral("谱面页面无法载入。请重新安装本程序。"));
    });

    connect(PlayButton, &QPushButton::clicked, this, guardedSlot(this, &ScoreView::PlayButtonClick));
    connect(StopButton, &QPushButton::clicked, this, guardedSlot(this, &ScoreView::StopButtonClick));
    connect(PrintButton, &QPushButton::clicked, this, guardedSlot(this, &ScoreView::PrintButtonClick));
    connect(PdfButton, &QPushButton::clicked, this, guardedSlot(this, &ScoreView::PdfButtonClick));
    connect(StaveBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        static const QString kinds[] = {QStringLiteral("both"), QStringLiteral("tab"),
                                        QStringLiteral("score")};
        // The order of kinds follows the items of StaveBox; an index outside 0..2, such as -1 for
        // an emptied box, is clamped to a real kind.
        call(QStringLiteral("setStaves"), {kinds[std::clamp(index, 0, 2)]});
    });
    connect(ZoomBox, &QSpinBox::valueChanged, this,
            [this](int percent) { call(QStringLiteral("setZoom"), {percent}); });
    // Index 1 is the horizontal layout; any other index asks for the page layout.
    connect(LayoutBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        call(QStringLiteral("setLayout"),
             {index == 1 ? QStringLiteral("horizontal") : QStringLiteral("page")});
    });
    connect(SpeedBox, &QSpinBox::valueChanged, this,
            [this](int percent) { call(QStringLiteral("setSpeed"), {percent}); });
    // All three loop controls send the whole loop together, so the page always gets both bounds
    // and the on state at once.
    connect(LoopBox, &QCheckBox::toggled, this, &ScoreView::loopChanged);
    connect(LoopFromBox, &QSpinBox::valueChanged, this, &ScoreView::loopChanged);
    connect(LoopToBox, &QSpinBox::valueChanged, this, &ScoreView::loopChanged);
    connect(CountInBox, &QCheckBox::toggled, this,
            [this](bool on) { call(QStringLiteral("setCountIn"), {on}); });
    connect(MetronomeSlider, &QSlider::valueChanged, this,
            [this](int percent) { call(QStringLiteral("setMetronome"), {percent}); });
    connect(TrackList, &QListWidget::itemChanged, this, &ScoreView::tracksChosen);

    // Without alphaTab there is no page to show: say so instead of an empty window.
    if (!ScorePage::assetsFound()) {
        const QString reason = QStringLiteral("找不到谱面显示组件（alphaTab），请重新安装本程序。");
        failure_ = reason;
        assetsMissing_ = true;
        // The reason is escaped so that it shows as text inside the HTML; assetsMissing_ then
        // makes openFile stop after setting the title.
        page_->setHtml(QStringLiteral("<html><body><p style='margin:2em;color:#a00000'>%1</p></body></html>")
                           .arg(reason.toHtmlEscaped()));
    }
}

ScoreView::~ScoreView() {
    // The address offered for the file shown is withdrawn so its bytes are not kept after the
    // view.
    if (!fileAddress_.isEmpty())
        ScoreScheme::installed().withdraw(fileAddress_);
    // openedFrom_ is a QPointer, so a window that has been deleted reads as null here instead of
    // dangling.
    if (openedFrom_ && openedFrom_->isVisible())
        ScorePage::prepareSpare(openedFrom_);
}

void ScoreView::openFile(const QString &path, const QString &shownName) {
    const QFileInfo info(path);
    // Reset before any check, so a failing file never reports the bars of the one shown before.
    renderedBars_ = 0;
    fileName_ = shownName.isEmpty() ? info.fileName() : shownName;
    setWindowTitle(QStringLiteral("谱面 - ") + fileName_);
    // failure_ keeps the missing-assets reason, and no file is read while the page cannot show
    // one.
    if (assetsMissing_)
        return;
    failure_.clear();
    if (!info.isFile()) {
        showFailure(QStringLiteral("找不到曲谱文件“%1”。").arg(info.fileName()));
        return;
    }
    // Looked at before anything is read: a file this large is no score.
    if (info.size() > largestFile) {
        showFailure(QStringLiteral("曲谱文件“%1”有 %2 MB，超过 20 MB，不能打开。")
                        .arg(info.fileName())
                        .arg(double(info.size()) / (1024 * 1024), 0, 'f', 1));
        return;
    }
    // The read runs on a worker; then with this as context runs the rest on the view's thread and
    // drops it when the view is gone first.
    QtConcurrent::run([path] {
        return readScoreFile(path);
    }).then(this, [this, name = info.fileName()](const ReadFile &read) {
        if (!read.bytes) {
            showFailure(QStringLiteral("无法读取曲谱文件“%1”：%2").arg(name, read.error));
            return;
        }
        // The previous file's address is only withdrawn once the new bytes are in hand, so a
        // failed read leaves the old offer until the view closes.
        if (!fileAddress_.isEmpty())
            ScoreScheme::installed().withdraw(fileAddress_);
        fileAddress_ = ScoreScheme::installed().offer(*read.bytes);
        call(QStringLiteral("open"), {fileAddress_.toString()});
    });
}

void ScoreView::call(const QString &function, const QJsonArray &arguments) {
    const QString script =
        QStringLiteral("window.tabvora && window.tabvora.%1.apply(window.tabvora, %2);")
            .arg(function, QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
    // Scripts queued before the page is ready are run by the readied handler in the constructor.
    if (pageReady_)
        page_->runJavaScript(script);
    else
        waitingCalls_ << script;
}

// Records the reason, shows it in the page through call, and emits failed, so it is queued like
// any other call while the page is not ready.
void ScoreView::showFailure(const QString &reason) {
    failure_ = reason;
    call(QStringLiteral("showMessage"), {reason});
    emit failed(reason);
}

// Title, artist and album, each trimmed, are joined by " — " with empty ones left out; the window
// title takes the first of them that is not empty, and with none the label shows the file name.
void ScoreView::songLoaded(const QJsonObject &song) {
    QStringList parts;
    for (const QString &key : {QStringLiteral("title"), QStringLiteral("artist"), QStringLiteral("album")})
        if (const QString text = song.value(key).toString().trimmed(); !text.isEmpty())
            parts << text;
    SongLabel->setText(parts.isEmpty() ? fileName_ : parts.join(QStringLiteral(" — ")));
    if (!parts.isEmpty())
        setWindowTitle(QStringLiteral("谱面 - ") + parts.first());

    // Blocked so that filling the list does not send showTracks once per item.
    const QSignalBlocker quiet(TrackList);
    TrackList->clear();
    const QJsonArray tracks = song.value(QStringLiteral("tracks")).toArray();
    for (int index = 0; index < tracks.size(); ++index) {
        const QString name = tracks[index].toString();
        auto *item =
            new QListWidgetItem(name.isEmpty() ? QStringLiteral("音轨 %1").arg(index + 1) : name, TrackList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(index == 0 ? Qt::Checked : Qt::Unchecked);
    }
    // A song without a bar count still gets a loop range of 1 to 1.
    const int bars = std::max(1, song.value(QStringLiteral("bars")).toInt());
    for (QSpinBox *bar : {LoopFromBox, LoopToBox}) {
        const QSignalBlocker quietBar(bar);
        bar->setRange(1, bars);
    }
    // Set with signals on, so a bound that changes here sends the song's whole range to the page
    // as the loop.
    LoopFromBox->setValue(1);
    LoopToBox->setValue(bars);
    for (QWidget *control :
         std::initializer_list<QWidget *>{StaveBox, ZoomBox, LayoutBox, PrintButton, PdfButton, TrackList})
        control->setEnabled(true);
}

void ScoreView::setPlayerControlsEnabled(bool enabled) {
    for (QWidget *control : std::initializer_list<QWidget *>{
             PlayButton, StopButton, SpeedBox, LoopBox, LoopFromBox, LoopToBox, CountInBox, MetronomeSlider})
        control->setEnabled(enabled);
}

// Each checked row's index goes to the page; unchecking the last checked track is undone instead,
// with signals blocked so the undo does not come back here.
void ScoreView::tracksChosen(QListWidgetItem *changed) {
    QJsonArray shown;
    for (int row = 0; row < TrackList->count(); ++row)
        if (TrackList->item(row)->checkState() == Qt::Checked)
            shown.append(row);
    // One track at least stays shown.
    if (shown.isEmpty()) {
        const QSignalBlocker quiet(TrackList);
        changed->setCheckState(Qt::Checked);
        return;
    }
    // Wrapped once more so the rows reach the page as one array argument: rows 0 and 2 give
    // [[0,2]].
    QJsonArray arguments;
    arguments.append(shown);
    call(QStringLiteral("showTracks"), arguments);
}

void ScoreView::loopChanged() {
    call(QStringLiteral("setLoop"), {LoopFromBox->value(), LoopToBox->value(), LoopBox->isChecked()});
}

// played and length are milliseconds, formatted by clockText.
void ScoreView::showPosition(double played, double length, int bar) {
    playedBar_ = bar;
    PositionLabel->setText(
        QStringLiteral("%1 / %2  第 %3 小节").arg(clockText(played), clockText(length)).arg(bar));
}

void ScoreView::PlayButtonClick() {
    call(QStringLiteral("playPause"));
}

void ScoreView::StopButtonClick() {
    call(QStringLiteral("stop"));
}

void ScoreView::PrintButtonClick() {
    // A new printer for each print; it is kept until printFinished resets it, or dropped at once
    // when the dialog is not accepted.
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer_.get(), this);
    if (Dialogs::current().execModal(dialog) != QDialog::Accepted) {
        printer_.reset();
        return;
    }
    ScoreBrowser->print(printer_.get());
}

void ScoreView::PdfButtonClick() {
    // The suggested name is the shown name's base with .pdf, so "Song.gp" suggests "Song.pdf"; an
    // empty path means the user cancelled.
    const QString path =
        Dialogs::current().saveFile(QStringLiteral("导出PDF"), QStringLiteral("PDF 文件 (*.pdf)|*.pdf;"),
                                    QFileInfo(fileName_).completeBaseName() + QStringLiteral(".pdf"));
    if (path.isEmpty())
        return;
    // A4 portrait with 10 mm margins on every side; the outcome arrives through
    // pdfPrintingFinished.
    ScoreBrowser->printToPdf(path, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                               QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
}
