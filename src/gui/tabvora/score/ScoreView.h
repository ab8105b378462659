#pragma once

#include <QJsonArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QJsonObject;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPrinter;
class QPushButton;
class QSlider;
class QSpinBox;
class QWebEngineView;
class ScorePage;
class ScorePageBridge;

// The score view ("谱面"): a Guitar Pro or MusicXML file shown as tablature and notation by alphaTab
// in a web page of the program's own, and played by alphaTab's synthesizer. The window's controls
// drive the page; the page tells the window what it shows. Never modal.
class ScoreView : public QWidget {
    Q_OBJECT
public:
    // Larger files are refused before they are read.
    static constexpr qint64 largestFile = 20LL * 1024 * 1024;

    // A new view of the file, shown beside the window the user opened it from. It is kept by the
    // main window, so it stays when a dialog it came from closes, and a modal dialog it came from
    // does not keep the user from it. shownName names the song when the file's own name does not.
    static ScoreView *open(QWidget *from, const QString &path, const QString &shownName = {});

    // Shows page, a spare page taken for it, or a page of its own when there is none.
    explicit ScoreView(QWidget *parent = nullptr, ScorePage *page = nullptr);
    ~ScoreView() override;

    // Reads the file (on a worker) and hands it to the page, in place of any file shown before; a
    // reason shows in the page instead when the file is missing, too large or unreadable.
    void openFile(const QString &path, const QString &shownName = {});

    // What the page last told: the bars it drew, and why it could not show the file.
    int renderedBars() const { return renderedBars_; }
    QString failure() const { return failure_; }
    bool playerReady() const { return playerReady_; }
    bool playing() const { return playing_; }
    int playedBar() const { return playedBar_; }

    void PlayButtonClick();
    void StopButtonClick();
    void PrintButtonClick();
    void PdfButtonClick();

    QLabel *SongLabel;
    QListWidget *TrackList;
    QComboBox *StaveBox;
    QSpinBox *ZoomBox;
    QComboBox *LayoutBox;
    QPushButton *PlayButton;
    QPushButton *StopButton;
    QSpinBox *SpeedBox;
    QSpinBox *LoopFromBox;
    QSpinBox *LoopToBox;
    QCheckBox *LoopBox;
    QCheckBox *CountInBox;
    QSlider *MetronomeSlider;
    QLabel *PositionLabel;
    QPushButton *PrintButton;
    QPushButton *PdfButton;
    QWebEngineView *ScoreBrowser;

signals:
    // The page has drawn the score with this many bars.
    void rendered(int bars);
    // The page shows why the file cannot be shown.
    void failed(const QString &reason);
    // An export to PDF has ended.
    void pdfWritten(const QString &path, bool written);

private:
    // Calls a function of the page's window.tabvora with the arguments, once the page is ready.
    void call(const QString &function, const QJsonArray &arguments = {});
    void showFailure(const QString &reason);
    void songLoaded(const QJsonObject &song);
    void setPlayerControlsEnabled(bool enabled);
    void tracksChosen(QListWidgetItem *changed);
    void loopChanged();
    void showPosition(double played, double length, int bar);

    ScorePage *page_;
    ScorePageBridge *bridge_;
    // The window the view was opened from: while it is open, a spare page is loaded again for it as
    // the view closes.
    QPointer<QWidget> openedFrom_;
    bool pageReady_ = false;
    bool assetsMissing_ = false;
    QStringList waitingCalls_;
    QUrl fileAddress_;
    QString fileName_;
    QString failure_;
    int renderedBars_ = 0;
    bool playerReady_ = false;
    bool playing_ = false;
    int playedBar_ = 0;
    std::unique_ptr<QPrinter> printer_;
};
