// The song player beside the score: the playlist on the music page, play and stop, the position
// bar, and practising with a recording (speed and an A-B loop).
#include "TForm1.h"

#include "Dialogs.h"
#include "HandlerGuard.h"
#include "MediaPlayer.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <stdexcept>

namespace {

// The entry's file: its folder (kept with a trailing separator) and its name.
QString fullPathOf(const QTreeWidgetItem *entry) {
    // Column 1 holds the folder with its trailing '/', added when the entry is made, and column 0
    // holds the name. Plain concatenation therefore gives the path, for example "/music/" +
    // "a.mp3" gives "/music/a.mp3".
    return entry->text(1) + entry->text(0);
}

// Shows whole seconds, with minutes unbounded and seconds zero-padded. 125400 ms gives 125 s,
// shown as 2:05; 3725000 ms gives 62:05.
QString minutesAndSeconds(qint64 milliseconds) {
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// Builds PopupMenu1 and wires its entries and the loop buttons to the same handlers through
// guardedSlot, so a menu item and its button act alike.
void TForm1::createPlaylistMenu() {
    auto item = [this](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    N42 = item(PopupMenu1, "N42", QStringLiteral("添加歌曲"));
    PopupMenu1->addSeparator();
    N43 = item(PopupMenu1, "N43", QStringLiteral("播放歌曲"));
    N44 = item(PopupMenu1, "N44", QStringLiteral("停止播放"));
    PopupMenu1->addSeparator();
    N45 = item(PopupMenu1, "N45", QStringLiteral("返回目录"));
    PopupMenu1->addSeparator();
    LoopStartItem = item(PopupMenu1, "LoopStartItem", QStringLiteral("设为A点"));
    LoopEndItem = item(PopupMenu1, "LoopEndItem", QStringLiteral("设为B点"));
    LoopClearItem = item(PopupMenu1, "LoopClearItem", QStringLiteral("取消循环"));
    SpeedMenu = PopupMenu1->addMenu(QStringLiteral("播放速度"));
    SpeedMenu->setObjectName(QStringLiteral("SpeedMenu"));
    auto *speeds = new QActionGroup(SpeedMenu);
    // Makes one checkable action per step from minimumSpeed to maximumSpeed; 100% starts checked
    // when it falls on a step. Choosing an action only sets PlaybackSpeed, whose valueChanged
    // handler changes the player and the checks, so menu and spin box stay in step.
    for (int percent = minimumSpeed; percent <= maximumSpeed; percent += speedStep) {
        QAction *speed = speeds->addAction(QStringLiteral("%1%").arg(percent));
        speed->setCheckable(true);
        speed->setChecked(percent == 100);
        speed->setData(percent);
        SpeedMenu->addAction(speed);
        connect(speed, &QAction::triggered, PlaybackSpeed,
                [this, percent] { PlaybackSpeed->setValue(percent); });
    }

    connect(N42, &QAction::triggered, this, guardedSlot(this, &TForm1::SpeedButton4Click));
    connect(N43, &QAction::triggered, this, guardedSlot(this, &TForm1::SpeedButton5Click));
    connect(N44, &QAction::triggered, this, guardedSlot(this, &TForm1::SpeedButton7Click));
    connect(N45, &QAction::triggered, this, guardedSlot(this, &TForm1::VFmenuClick));
    connect(LoopStartItem, &QAction::triggered, this, guardedSlot(this, &TForm1::SetLoopStartClick));
    connect(LoopEndItem, &QAction::triggered, this, guardedSlot(this, &TForm1::SetLoopEndClick));
    connect(LoopClearItem, &QAction::triggered, this, guardedSlot(this, &TForm1::ClearLoopClick));
    connect(LoopStartButton, &QToolButton::clicked, this, guardedSlot(this, &TForm1::SetLoopStartClick));
    connect(LoopEndButton, &QToolButton::clicked, this, guardedSlot(this, &TForm1::SetLoopEndClick));
    connect(LoopClearButton, &QToolButton::clicked, this, guardedSlot(this, &TForm1::ClearLoopClick));
    connect(PlaybackSpeed, &QSpinBox::valueChanged, this, guardedSlot(this, &TForm1::PlaybackSpeedChange));

    Lv1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Lv1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { PopupMenu1->popup(Lv1->viewport()->mapToGlobal(position)); });
    Lv1->installEventFilter(this);

    // Open failures reported later by the player get the same message as a failed open in
    // SpeedButton5Click.
    connect(MediaPlayer1, &MediaPlayer::notify, this, guardedSlot(this, &TForm1::MediaPlayer1Notify));
    connect(MediaPlayer1, &MediaPlayer::openFailed, this,
            [this] { runGuarded([this] { reportUnplayable(); }); });
}

void TForm1::BitBtn7Click() {
    // Signals are blocked so that switching to the music page does not run PageControl2's change
    // handler.
    const QSignalBlocker quiet(PageControl2);
    PageControl2->setCurrentWidget(TabSheet3);
}

// Only the first chosen file is used. A file already listed is not added again but selected
// instead. Entries are compared by full path, so the same name in another folder counts as a new
// entry.
void TForm1::SpeedButton4Click() {
    const QStringList chosen = Dialogs::current().openFiles(
        QStringLiteral("打开"), QStringLiteral("音频文件 (*.mp3;*.wav)|*.mp3;*.wav"), false);
    if (chosen.isEmpty())
        return;
    const QString path = chosen.first();
    for (int i = 0; i < Lv1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *entry = Lv1->topLevelItem(i);
        if (fullPathOf(entry) != path)
            continue;
        Dialogs::current().messageBox(QStringLiteral("提示"), QStringLiteral("已存在于播放列表中！"),
                                      Dialogs::Icon::Information, Dialogs::Buttons::Ok);
        BitBtn7Click();
        Lv1->setFocus();
        Lv1->setCurrentItem(entry);
        return;
    }
    const QFileInfo file(path);
    QString folder = file.path();
    // QFileInfo::path has no trailing separator, which fullPathOf needs. The check stops a root
    // path such as "/" from getting a second one.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    new QTreeWidgetItem(Lv1, {file.fileName(), folder});
    BitBtn7Click();
    Lv1->setCurrentItem(Lv1->topLevelItem(0));
}

// The file name is set before the mode test. A paused song resumes where it stopped; anything else
// is opened afresh, which also drops the A-B points. A failing open or play is reported, and the
// bar still takes Edit2's place.
void TForm1::SpeedButton5Click() {
    const QList<QTreeWidgetItem *> selected = Lv1->selectedItems();
    if (selected.isEmpty())
        return;
    MediaPlayer1->setFileName(fullPathOf(selected.first()));
    if (MediaPlayer1->mode() == MediaPlayer::Mode::Paused) {
        MediaPlayer1->resume();
        return;
    }
    try {
        MediaPlayer1->open();
        // Another song: the loop of the last one means nothing here.
        clearLoopPoints();
        MediaPlayer1->play();
    } catch (const std::exception &) {
        reportUnplayable();
    }
    TrackBar1->setVisible(true);
    Edit2->setVisible(false);
}

void TForm1::reportUnplayable() {
    Dialogs::current().messageBox(QStringLiteral("错误"),
                                  QStringLiteral("无法播放，请检查路径或者文件名是否正确！"),
                                  Dialogs::Icon::Error, Dialogs::Buttons::Ok);
}

void TForm1::SpeedButton7Click() {
    if (MediaPlayer1->isOpen() && MediaPlayer1->mode() == MediaPlayer::Mode::Playing)
        MediaPlayer1->stop();
    TrackBar1->setVisible(false);
    Edit2->setVisible(true);
}

// Polls the player only while it plays. Milliseconds become whole seconds, so a length of 195600
// ms gives a maximum of 195.
void TForm1::Timer3Timer() {
    if (MediaPlayer1->mode() != MediaPlayer::Mode::Playing)
        return;
    // The bar follows the song: none of these changes is the user's, so none of them seeks.
    const QSignalBlocker following(TrackBar1);
    TrackBar1->setMaximum(int(MediaPlayer1->length() / 1000));
    TrackBar1->setValue(int(MediaPlayer1->position() / 1000));
}

// A value that differs from the player's position in seconds counts as the user's move. Only then,
// and only while the player is playing or open, does it seek to value × 1000 ms and play. The flag
// is cleared after every change.
void TForm1::TrackBar1Change() {
    if (MediaPlayer1->position() / 1000 != TrackBar1->value())
        trackBarMovedByUser = true;
    const MediaPlayer::Mode mode = MediaPlayer1->mode();
    if (trackBarMovedByUser && (mode == MediaPlayer::Mode::Playing || mode == MediaPlayer::Mode::Open)) {
        MediaPlayer1->setPosition(qint64(TrackBar1->value()) * 1000);
        MediaPlayer1->play();
    }
    trackBarMovedByUser = false;
}

// Edit2 comes back only when the position equals the length exactly.
void TForm1::MediaPlayer1Notify() {
    if (MediaPlayer1->position() == MediaPlayer1->length())
        Edit2->setVisible(true);
}

// Space pauses a playing song. Otherwise it acts as the play button, which resumes a paused song
// or opens the selection.
void TForm1::Lv1KeyDown(int key) {
    if (key != Qt::Key_Space)
        return;
    if (MediaPlayer1->mode() == MediaPlayer::Mode::Playing)
        MediaPlayer1->pause();
    else
        SpeedButton5Click();
}

// Each menu action's check follows its stored percent against the spin box value.
void TForm1::PlaybackSpeedChange() {
    MediaPlayer1->setSpeedPercent(PlaybackSpeed->value());
    for (QAction *speed : SpeedMenu->actions())
        speed->setChecked(speed->data().toInt() == PlaybackSpeed->value());
}

// A point is taken from the current position only while a song is open. Either way the pair is
// applied again and the label refreshed; SetLoopEndClick works the same way.
void TForm1::SetLoopStartClick() {
    if (MediaPlayer1->isOpen())
        loopStart = MediaPlayer1->position();
    applyLoopPoints();
}

void TForm1::SetLoopEndClick() {
    if (MediaPlayer1->isOpen())
        loopEnd = MediaPlayer1->position();
    applyLoopPoints();
}

void TForm1::ClearLoopClick() {
    clearLoopPoints();
}

void TForm1::clearLoopPoints() {
    loopStart.reset();
    loopEnd.reset();
    applyLoopPoints();
}

// The player loops only when both points exist and B lies after A. A lone point, or B at or before
// A, clears the loop but is still shown: A alone at 90000 ms shows "循环：A 1:30".
void TForm1::applyLoopPoints() {
    if (loopStart && loopEnd && *loopEnd > *loopStart)
        MediaPlayer1->setLoop(*loopStart, *loopEnd);
    else
        MediaPlayer1->clearLoop();
    QStringList shown;
    if (loopStart)
        shown << QStringLiteral("A %1").arg(minutesAndSeconds(*loopStart));
    if (loopEnd)
        shown << QStringLiteral("B %1").arg(minutesAndSeconds(*loopEnd));
    LoopLabel->setText(shown.isEmpty() ? QString()
                                       : QStringLiteral("循环：") + shown.join(QStringLiteral(" – ")));
}

void TForm1::Timer4Timer() {}
