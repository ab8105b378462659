#pragma once

#include "MarkAccess.h"
#include "ScoreTurning.h"
#include "ViewMode.h"
#include "Zoom.h"

#include <QDialog>
#include <QImage>

#include <optional>
#include <utility>

class AnnotationOverlay;
class AutoScroll;
class MarkToolBar;
class QAction;
class QActionGroup;
class QMenu;
class Metronome;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSlider;
class QTimer;
class QToolButton;
class TImage;

// The full-screen score browser: the picture alone, zoom and the view modes, moving it by dragging,
// automatic scrolling, a metronome, and turning through the list of scores it was opened on.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(const QImage &picture, QWidget *parent = nullptr);
    ~TForm3() override;

    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void FormMouseWheel(int wheelDelta);
    // Page-turn keys and pedals: a screen down or up, the top and the bottom, zoom and closing.
    // Answers whether the key was one of them.
    bool FormKeyDown(int key);
    void Image1DragOver(int x, int y);
    // Automatic scrolling and the metronome live in AutoScroll and Metronome, which follow the
    // switches, the speed slider and the sound choice; the scroller's tick and each beat of the
    // metronome's stream run the handlers below.
    void SpeedButton5Click();
    void Timer1Timer();
    void SpeedButton4Click();
    // Each beat of the metronome's audio stream: the metronome stops there once its switch is up.
    void Timer2Timer();
    // The beat indicator: a beat put into the stream lights it when the output reaches the beat
    // (BeatLightTimer then runs BeatHeard), and it goes dark a moment later (BeatLightOff).
    void ShowBeat(qint64 streamTimeNs);
    void BeatHeard();
    void BeatLightOff();
    bool isBeatLit() const;
    void FormClose();

    // ---- View modes (FullScreenBrowser.cpp) -------------------------------------------------
    // Shows the pictures in the mode. The user's choice of a mode is told by viewModeChosen; a zoom
    // step leaves the mode (Free).
    void setViewMode(ViewMode mode);
    ViewMode viewMode() const { return viewMode_; }
    void FitWidthItemClick();
    void FitPageItemClick();

    // ---- Turning through scores (FullScreenBrowserTurning.cpp) ------------------------------
    // The list the browser turns through with its page-turn keys, the current score of it being
    // the picture shown, called name; the caption shows where it is in the list.
    void turnThrough(ScoreList scores, const QString &name);
    const ScoreList &scores() const { return scores_; }
    QString shownName() const { return shownName_; }
    // What the key or pedal going forward (PageDown) or back (PageUp) does: a screen, or a turn
    // at the end or the top of the picture.
    void turnPage(bool forward);
    // Whether the half page of two scores is shown (the earlier in Image1, the later in NextImage).
    bool onHalfPage() const { return halfPageLater_.has_value(); }
    bool halfPageTurning() const;
    void HalfPageItemClick();
    // The caption's time is up.
    void CaptionTimerTimer();
    // A tick of automatic scrolling: the picture moves on by step; past its end, once the last
    // screen has had the time a screen takes, the next score of the list comes at its top and
    // scrolling goes on. At the end of the list scrolling stops, and the caption says so.
    void scrollOnOrTurn(int step);

    // ---- Marks (FullScreenBrowserMarks.cpp) -------------------------------------------------
    // The marks of the library's pictures, read and stored through access; nodeId is the picture
    // the browser opens with (0: none of the library's). Shown or hidden as "显示标注" says.
    void showMarks(MarkAccess access, int nodeId, bool shown);
    // The marking mode: the key E and the picture's menu.
    void MarkModeClick();
    void setMarking(bool on);
    AnnotationOverlay *MarkOverlay, *NextMarkOverlay;
    MarkToolBar *MarkTools;
    QAction *MarkModeItem;

    QScrollArea *ScrollBox1;
    TImage *Image1;
    QWidget *Panel1;
    QComboBox *ComboBox1;
    QLabel *Label2;
    QLineEdit *Edit1;
    QToolButton *SpeedButton4;
    QLabel *Label3;
    QSlider *TrackBar1;
    QToolButton *SpeedButton5;
    QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3;
    QLabel *Label1;
    QLabel *BeatLight; // lights at each beat heard
    QTimer *Timer1;    // the scroller's clock
    // The metronome: its beats are kept by the audio stream, not by a timer of the window.
    Metronome *Timer2;
    QTimer *BeatLightTimer; // until the output reaches the beat
    // The view modes and half-page turning, in the picture's menu with their keys and as buttons.
    QMenu *BrowserPopupMenu;
    QActionGroup *ViewModeGroup;
    QAction *FitWidthItem, *FitPageItem, *NaturalSizeItem, *HalfPageItem;
    QToolButton *FitWidthButton, *FitPageButton, *HalfPageButton;
    // The upper half of the later score on a half page, below the lower half of Image1.
    TImage *NextImage;
    // The score's name and its place in the list, shown for a moment after each turn.
    QLabel *TurnCaption = nullptr;
    QTimer *CaptionTimer;

signals:
    void viewModeChosen(ViewMode mode);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createViewModeItems();
    void createTurningParts();
    void createMarkParts();
    void showMarksOn(AnnotationOverlay &overlay, int nodeId);
    void chooseViewMode(ViewMode mode);
    void showViewModeMark();
    // Sizes a picture control by the mode: fitted, at its own size, or as the zoom left it.
    void sizeByMode(TImage &image);
    // Sizes and places the picture (and the half page), centred where it is smaller than the
    // visible area.
    void placePicture();
    // The visible area the scroll box leaves for content of that size, its scroll bars counted.
    QSize visibleFor(QSize content) const;
    void scrollScreens(int screens);
    void fitCanvas();
    void showScore(std::pair<int, TurnedScore> score, bool atBottom);
    void showHalfPage(std::pair<int, TurnedScore> earlier, std::pair<int, TurnedScore> later);
    void leaveHalfPage();
    void showCaption(const QString &text);
    void showEndCaption(bool forward);
    void showPlaceCaption();
    void placeCaption();
    void updateHint();
    // Pressing one switch of the group releases the other without running its click handling.
    void releaseOther(QToolButton *pressed);

    QWidget *canvas_;
    AutoScroll *scroller_;
    QTimer *beatLightOff_; // how long the light stays
    ZoomLimits zoomLimits_;
    bool dragging_ = false;
    ViewMode viewMode_ = ViewMode::Natural;
    ScoreList scores_;
    QString shownName_;
    std::optional<std::pair<int, TurnedScore>> halfPageLater_;
    // How far automatic scrolling has gone on past the end of the picture, in pixels.
    int pastEnd_ = 0;
    MarkAccess marks_;
    int markedId_ = 0; // the library picture in Image1; 0: none
};
