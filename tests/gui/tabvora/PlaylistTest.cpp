// The song player through the window: the playlist, play and stop, the position bar and practising,
// over real GStreamer pipelines into a fake output.
#include "MainWindowFixture.h"
#include "MediaPlayer.h"
#include "UserInput.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// A tone of about the given length, encoded by GStreamer's own encoders ("wavenc", "lamemp3enc").
QString makeSong(const QString &path, double seconds, const char *encoder) {
    // Assumes 1024 samples per buffer at 44100 Hz; the +1 rounds up, so 0.2 s gives int(8.6)+1 = 9
    // buffers and 4 s gives 173.
    const int buffers = int(seconds * 44100 / 1024) + 1;
    // execute waits for the pipeline to finish and returns its exit code, which is negative when
    // the process could not start or crashed.
    const int status = QProcess::execute(QStringLiteral("gst-launch-1.0"),
                                         {QStringLiteral("-q"), QStringLiteral("audiotestsrc"),
                                          QStringLiteral("num-buffers=%1").arg(buffers), QStringLiteral("!"),
                                          QStringLiteral("audioconvert"), QStringLiteral("!"),
                                          QString::fromLatin1(encoder), QStringLiteral("!"),
                                          QStringLiteral("filesink"), QStringLiteral("location=") + path});
    // EXPECT rather than ASSERT, so the path is still returned and the test fails later where it
    // uses the file.
    EXPECT_EQ(status, 0) << "cannot make " << path.toStdString();
    return path;
}

class PlaylistTest : public MainWindowFixture {
protected:
    void SetUp() override {
        // Set before the window opens. sync=true makes the fake sink follow the clock, so
        // positions advance as in real playback.
        qputenv("TABVORA_AUDIO_SINK", "fakesink sync=true");
        openWindow();
        // Shown so that focus and key presses reach the widgets.
        form->show();
    }

    // Queues the path as the file dialog's answer, then clicks the add button.
    void add(const QString &path) {
        dialogs->files.push_back({path});
        form->SpeedButton4->click();
    }
    // Each entry appears as folder|name, taken from columns 1 and 0.
    QStringList entries() const {
        QStringList shown;
        for (int i = 0; i < form->Lv1->topLevelItemCount(); ++i)
            shown << form->Lv1->topLevelItem(i)->text(1) + QLatin1Char('|') +
                         form->Lv1->topLevelItem(i)->text(0);
        return shown;
    }
    QString selectedEntry() const {
        const QList<QTreeWidgetItem *> selected = form->Lv1->selectedItems();
        return selected.isEmpty() ? QString() : selected.first()->text(0);
    }
    void select(int row) { form->Lv1->setCurrentItem(form->Lv1->topLevelItem(row)); }
    MediaPlayer &player() { return *form->MediaPlayer1; }
    // Runs the window until the song is heard playing.
    void waitUntilPlaying() {
        // A fatal failure inside a helper only returns from it, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QTest::qWaitFor([this] { return player().position() > 0; }, 10000))
            << "the song never started playing";
    }
    // Checked relative to the window, so only the widget's own shown or hidden state counts.
    bool titleShown() const { return form->Edit2->isVisibleTo(form.get()); }
    bool barShown() const { return form->TrackBar1->isVisibleTo(form.get()); }

    QTemporaryDir songs;
    // Ends in '/', matching the folder text shown in column 1.
    QString folderOf() const { return songs.path() + QLatin1Char('/'); }
};

TEST_F(PlaylistTest, SongsAreAddedOnceByTheirExactPathAndTheFirstIsSelected) {
    const QString first = makeSong(songs.filePath(QStringLiteral("a.wav")), 0.2, "wavenc");
    const QString second = makeSong(songs.filePath(QStringLiteral("B.wav")), 0.2, "wavenc");
    const QString sameButCase = makeSong(songs.filePath(QStringLiteral("A.wav")), 0.2, "wavenc");

    // Nothing to play yet.
    form->SpeedButton5->click();
    EXPECT_FALSE(barShown());

    add(first);
    EXPECT_EQ(form->PageControl2->currentWidget(), form->TabSheet3);
    EXPECT_EQ(selectedEntry(), QStringLiteral("a.wav"));
    add(second);
    // "A.wav" differs from "a.wav" only in case and is still added, because paths are compared
    // exactly.
    add(sameButCase);
    EXPECT_EQ(entries(),
              (QStringList{folderOf() + QStringLiteral("|a.wav"), folderOf() + QStringLiteral("|B.wav"),
                           folderOf() + QStringLiteral("|A.wav")}));
    EXPECT_EQ(selectedEntry(), QStringLiteral("a.wav")) << "the first entry, not the one just added";
    EXPECT_TRUE(dialogs->messages().isEmpty());

    // A repeated path adds nothing, shows the information message, and selects the existing entry
    // instead.
    add(second);
    EXPECT_EQ(entries().size(), 3);
    ASSERT_EQ(dialogs->messages(), QStringList{QStringLiteral("已存在于播放列表中！")});
    EXPECT_EQ(dialogs->calls.back().caption, QStringLiteral("提示"));
    EXPECT_EQ(dialogs->calls.back().icon, Dialogs::Icon::Information);
    EXPECT_EQ(selectedEntry(), QStringLiteral("B.wav"));

    // Cancelling the dialog adds nothing.
    dialogs->files.push_back({});
    form->SpeedButton4->click();
    EXPECT_EQ(entries().size(), 3);
}

TEST_F(PlaylistTest, ASongPlaysToItsEndAndTheBarThenDoesNothing) {
    add(makeSong(songs.filePath(QStringLiteral("song.mp3")), 0.6, "lamemp3enc"));
    // The notify signal is taken here as the end of the song.
    QSignalSpy ended(&player(), &MediaPlayer::notify);
    form->SpeedButton5->click();
    EXPECT_TRUE(barShown());
    EXPECT_FALSE(titleShown());
    EXPECT_EQ(player().mode(), MediaPlayer::Mode::Playing);
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_TRUE(titleShown()) << "the end shows the title box";
    EXPECT_TRUE(barShown()) << "and leaves the bar at its place";
    EXPECT_EQ(player().position(), player().length());

    // The player is stopped: moving the bar seeks nothing.
    form->TrackBar1->setMaximum(10);
    form->TrackBar1->setFocus();
    pressKey(form->TrackBar1, Qt::Key_Home);
    EXPECT_EQ(player().position(), player().length());
    EXPECT_NE(player().mode(), MediaPlayer::Mode::Playing);
}

TEST_F(PlaylistTest, PlayRestartsAndStopHidesTheBar) {
    add(makeSong(songs.filePath(QStringLiteral("long.wav")), 4, "wavenc"));
    form->SpeedButton5->click();
    ASSERT_NO_FATAL_FAILURE(waitUntilPlaying());
    // A press of the arrow key on the bar is the user's: it seeks.
    form->Timer3Timer();
    form->TrackBar1->setFocus();
    pressKey(form->TrackBar1, Qt::Key_Right);
    pressKey(form->TrackBar1, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([this] { return player().position() >= 2000; }, 5000))
        << "the bar's arrow key did not seek: " << player().position();

    // Play on the song already playing starts it again from the beginning.
    form->SpeedButton5->click();
    EXPECT_LT(player().position(), 1000) << "play starts the song again";

    // Stop keeps the file open but hides the bar and shows the title.
    form->SpeedButton7->click();
    EXPECT_EQ(player().mode(), MediaPlayer::Mode::Stopped);
    EXPECT_TRUE(player().isOpen());
    EXPECT_FALSE(barShown());
    EXPECT_TRUE(titleShown());
    // Stop while nothing plays only sets the display again.
    form->SpeedButton7->click();
    EXPECT_FALSE(barShown());
    EXPECT_TRUE(titleShown());
}

TEST_F(PlaylistTest, TheTimersChangesToTheBarNeverSeek) {
    add(makeSong(songs.filePath(QStringLiteral("short.wav")), 2.5, "wavenc"));
    // The bar still shows a late second of a longer song played before.
    form->TrackBar1->setRange(0, 300);
    form->TrackBar1->setValue(299);
    form->SpeedButton5->click();
    ASSERT_NO_FATAL_FAILURE(waitUntilPlaying());
    form->Timer3Timer();
    EXPECT_EQ(form->TrackBar1->maximum(), int(player().length() / 1000));
    EXPECT_EQ(form->TrackBar1->value(), int(player().position() / 1000));
    EXPECT_LT(player().position(), 1500) << "the forced-down position was taken for a seek";
    EXPECT_EQ(player().mode(), MediaPlayer::Mode::Playing);
}

TEST_F(PlaylistTest, AFileThatCannotPlayIsReportedAndTheBarStaysUntilStop) {
    const QString missing = songs.filePath(QStringLiteral("gone.wav"));
    const QString notAudio = songs.filePath(QStringLiteral("notes.mp3"));
    // Both files get plain text, not samples; gone.wav is then deleted so the playlist holds a
    // path that no longer exists.
    for (const QString &path : {missing, notAudio}) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("these are no samples");
        file.close();
        add(path);
    }
    QFile::remove(missing);
    // Missing (found at once) and not audio (found while it starts).
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        dialogs->calls.clear();
        select(row);
        form->SpeedButton5->click();
        // The error can come after play returns, while the pipeline starts, so the test waits for
        // it.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogs->messages().isEmpty(); }, 10000));
        EXPECT_EQ(dialogs->messages(),
                  QStringList{QStringLiteral("无法播放，请检查路径或者文件名是否正确！")});
        EXPECT_EQ(dialogs->calls.back().caption, QStringLiteral("错误"));
        EXPECT_EQ(dialogs->calls.back().icon, Dialogs::Icon::Error);
        // After the error the bar stays and the title stays hidden until stop is clicked.
        EXPECT_TRUE(barShown());
        EXPECT_FALSE(titleShown());
        form->SpeedButton7->click();
        EXPECT_TRUE(titleShown());
    }
}

TEST_F(PlaylistTest, SpacePausesAndResumesInThePlaylist) {
    add(makeSong(songs.filePath(QStringLiteral("song.wav")), 4, "wavenc"));
    form->Lv1->setFocus();
    // Space in the playlist plays the selected first entry; later presses pause and resume it.
    pressKey(form->Lv1, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(player().mode(), MediaPlayer::Mode::Playing);
    ASSERT_NO_FATAL_FAILURE(waitUntilPlaying());
    pressKey(form->Lv1, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(player().mode(), MediaPlayer::Mode::Paused);
    pressKey(form->Lv1, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(player().mode(), MediaPlayer::Mode::Playing);
    EXPECT_GT(player().position(), 0) << "resumed where it paused";
}

TEST_F(PlaylistTest, SpeedAndLoopAreSetFromThePageAndTheMenu) {
    add(makeSong(songs.filePath(QStringLiteral("song.wav")), 4, "wavenc"));
    add(makeSong(songs.filePath(QStringLiteral("other.wav")), 4, "wavenc"));

    // One Down step on the spin box brings the speed to 95 percent.
    QTest::keyClick(form->PlaybackSpeed, Qt::Key_Down);
    EXPECT_EQ(player().speedPercent(), 95);
    // The first speed menu entry is the slowest, 50 percent; triggering it sets the spin box and
    // leaves the entry checked.
    QAction *slowest = form->SpeedMenu->actions().first();
    slowest->trigger();
    EXPECT_EQ(form->PlaybackSpeed->value(), 50);
    EXPECT_EQ(player().speedPercent(), 50);
    EXPECT_TRUE(slowest->isChecked());

    form->SpeedButton5->click();
    ASSERT_NO_FATAL_FAILURE(waitUntilPlaying());
    // A is set right away and B once more than 300 ms have played, so the label shows A at 0:00
    // and B within the first ten seconds.
    form->LoopStartButton->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return player().position() > 300; }, 5000));
    form->LoopEndItem->trigger();
    EXPECT_TRUE(player().looping());
    EXPECT_TRUE(form->LoopLabel->text().startsWith(QStringLiteral("循环：A 0:00 – B 0:0")))
        << form->LoopLabel->text().toStdString();

    // Another song clears the loop; the speed stays.
    select(1);
    form->SpeedButton5->click();
    EXPECT_FALSE(player().looping());
    EXPECT_TRUE(form->LoopLabel->text().isEmpty());
    EXPECT_EQ(player().speedPercent(), 50);

    // Setting A alone and then clearing leaves no loop and an empty label.
    form->LoopStartItem->trigger();
    form->LoopClearButton->click();
    EXPECT_FALSE(player().looping());
    EXPECT_TRUE(form->LoopLabel->text().isEmpty());
}

TEST_F(PlaylistTest, ThePlaylistMenuHoldsItsItemsInOrder) {
    QStringList captions;
    for (const QAction *item : form->PopupMenu1->actions())
        captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    EXPECT_EQ(captions,
              (QStringList{QStringLiteral("添加歌曲"), QStringLiteral("-"), QStringLiteral("播放歌曲"),
                           QStringLiteral("停止播放"), QStringLiteral("-"), QStringLiteral("返回目录"),
                           QStringLiteral("-"), QStringLiteral("设为A点"), QStringLiteral("设为B点"),
                           QStringLiteral("取消循环"), QStringLiteral("播放速度")}));
    EXPECT_EQ(form->SpeedMenu->actions().size(), 21);

    // A right click in the playlist viewport opens the menu.
    menuClick(form->Lv1->viewport(), {10, 10});
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    form->PopupMenu1->close();

    // N45 shows the tree page, and BitBtn7 returns to the playlist page.
    form->N45->trigger();
    EXPECT_EQ(form->PageControl2->currentWidget(), form->TreeTab);
    form->BitBtn7->click();
    EXPECT_EQ(form->PageControl2->currentWidget(), form->TabSheet3);
}

} // namespace
