#pragma once

#include "FrameOverlay.h"
#include "SkinEngine.h"
#include "TCaptureEngine.h"

#include <QList>
#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QAbstractButton;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QToolButton;
class TUpDown;
class VideoArea;
class VideoDisplay;
class ColorKeyWindow;
class TForm_CameraControl;
class TForm_TVTuner;
class TForm_VideoControl;
class TForm_VideoQuality;
class TForm_DrawOverFrames;
class TForm_FrameCapture;
class FrameWindow;

// A group of radio buttons standing for one setting, read and set by item index.
class TRadioGroup : public QWidget {
    Q_OBJECT
public:
    TRadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent);
    int itemIndex() const;
    // Selecting from code runs the click handling when the selection changes.
    void setItemIndex(int index);
signals:
    void clicked();

private:
    QButtonGroup *buttons_;
};

// vireco's main window: a control panel over the capture engine VideoGrabber1.
class TForm_MainDemo : public QWidget {
    Q_OBJECT
public:
    explicit TForm_MainDemo(QWidget *parent = nullptr);
    ~TForm_MainDemo() override;

    void FormCreate();
    void FormClose();
    void Exit1Click();
    void FillComboBox(QComboBox *box, const QString &listText, int index);
    void UpdateControls();
    void VideoGrabber1ChangeVideoDevice();
    void VideoGrabber1ChangeAudioDevice();
    // The engine lists its devices off the window's thread: the lists are filled as they come.
    void VideoGrabber1DevicesListed();
    void VideoGrabber1ErrorLog(int errorType, const QString &severity, const QString &message);
    void ComboBox2Change();
    void ComboBox1Change();
    void ComboBox7Change();
    void ComboBox8Change();
    void ComboBox9Change();
    void Button12Click();
    void RadioGroup2Click();
    void CheckBox6Click();
    // One line of the event log.
    void log(const QString &line);

    // ---- Preview and display (TForm_MainDemoPreview.cpp) ------------------------------------------
    void Button9Click();
    void Button8Click();
    void Button22Click();
    void CheckBox2Click();
    void CheckBox4Click();
    void CheckBox9Click();
    void CheckBox10Click();
    void TrackBar2Change();
    void Button18Click();
    void DetachVideoWindow1Click();
    void AttachVideoWindow1Click();
    void AutoRefreshPreview1Click();
    void AutoStartPlayer1Click();
    void VideoGrabber1PreviewStarted();
    void VideoGrabber1ColorKeyChange(const QColor &colorKey);

    // ---- Player (TForm_MainDemoPlayer.cpp) --------------------------------------------------------
    void SpeedButton1Click();
    void SpeedButton7Click();
    void SpeedButton4Click();
    void SpeedButton8Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton6Click();
    void SpeedButton5Click();
    void Button16Click();
    void UpDown1Click();
    void UpDown2Click();
    void TrackBar1Change();
    void VideoGrabber1PlayerStarted();
    void VideoGrabber1PlayerEndOfStream();
    void VideoGrabber1PlayerFileNotFound(const QString &fileName);

    // ---- Sound (TForm_MainDemoAudio.cpp) ----------------------------------------------------------
    void ComboBox3Change();
    void ComboBox4Change();
    void ComboBox10Change();
    void CheckBox5Click();
    void TrackBar3Change();
    void TrackBar4Change();

    // ---- Recording (TForm_MainDemoRecording.cpp) --------------------------------------------------
    void Button17Click();
    void Button2Click();
    void Button14Click();
    void Button1Click();
    void CheckBox1Click();
    void CheckBox3Click();
    void RadioGroup3Click();
    void RadioGroup1Click();
    void ComboBox6Change();
    void ComboBox5Change();
    void RadioGroup4Click();
    void CheckBox8Click();
    void CheckBox7Click();
    void Edit3Change();
    void CheckBox15Click();
    void CheckBox12Click();
    void CheckBox14Click();
    void Edit2Change();
    void RadioGroup7Click();
    void VideoGrabber1CaptureReadyToStart(bool &okToStart);
    void VideoGrabber1CaptureStarted();
    void VideoGrabber1CaptureCompleted(const QString &fileName, bool success);
    void VideoGrabber1FrameProgress(const TCaptureEngine::FrameInfo &info);
    void VideoGrabber1DiskFull();
    void VideoGrabber1DeviceLost();
    void VideoGrabber1DeviceArrivalOrRemoval(bool isDeviceArrival, bool isVideoDevice,
                                             const QString &deviceName, int deviceIndex);
    void VideoGrabber1RecompressStarted();
    void VideoGrabber1RecompressCompleted(bool success);
    void VideoGrabber1CreatePreallocFileStarted();
    void VideoGrabber1CreatePreallocFileCompleted(bool success);
    void VideoGrabber1CopyPreallocDataStarted();
    void VideoGrabber1CopyPreallocDataCompleted(bool success);

    // ---- Device settings, VCR and filter menus (TForm_MainDemoDevice.cpp) ------------------------
    // Shows a settings dialog beside the window on its screen, clear of the other open ones,
    // without blocking; nothing for null.
    void ShowDialogNearVideo(QWidget *dialog);
    // Where a dialog of that size goes beside the window, within the screen's area, below the
    // dialogs already open there (their frames).
    static QPoint placeBeside(const QRect &window, const QSize &dialog, const QRect &screen,
                              const QList<QRect> &open);
    void Button13Click();
    void Button11Click();
    void Button27Click();
    void Button26Click();
    void Button10Click();
    void Button3Click();
    void About1Click();
    void SendVCRCommand(QAction *sender);
    void AddtoList1Click();
    void ShowDialog1Click();
    void ClearList1Click();
    void VideoGrabber1TVTuningChannel(int channel, bool success, bool isWeak, qint64 videoFrequency,
                                      qint64 audioFrequency);
    void VideoGrabber1TVTuningCompleted(bool success);

    // ---- Drawing over frames and frame capture (TForm_MainDemoOverlay.cpp) -------------------------
    void Button25Click();
    void Button5Click();
    void VideoGrabber1ResizeVideo(int sourceWidth, int sourceHeight);
    // Hands the engine what this window draws over every frame: the overlay dialog's picture copy,
    // when allowed, and the strokes. Run whenever any of them changes.
    void VideoGrabber1DrawOverFrame();
    void VideoGrabber1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void VideoGrabber1MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void VideoGrabber1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void VideoGrabber1FrameCaptureCompleted(const TFrameData &frameData, TFrameCaptureDest destType,
                                            const QString &fileName, bool success);

    TForm_DrawOverFrames *Form_DrawOverFrames = nullptr;
    TForm_FrameCapture *Form_FrameCapture = nullptr;
    WindowDrawing drawing;      // the picture copy and the strokes
    bool drawingStroke = false; // between a press that started a stroke and the release
    // Single frames into a picture; made on first use.
    std::unique_ptr<FrameWindow> snapshotWindow;
    // One per frame of a counted series into pictures; closing one only hides it.
    std::vector<std::unique_ptr<FrameWindow>> seriesWindows;

    // Made at start; closing one only hides it.
    TForm_VideoQuality *Form_VideoQuality = nullptr;
    TForm_CameraControl *Form_CameraControl = nullptr;
    TForm_TVTuner *Form_TVTuner = nullptr;
    TForm_VideoControl *Form_VideoControl = nullptr;
    QList<QAction *> VCRCommands; // the "编辑" menu's items, numbered as the engine's commands
    QMenu *DSCALERdeinterlacer1 = nullptr;
    QAction *AddtoList1 = nullptr, *ShowDialog1 = nullptr, *ClearList1 = nullptr;
    int DSCALERFilterIndex = -1; // the deinterlacer's place in the source's filter list

    TCaptureEngine *VideoGrabber1;
    VideoArea *VideoGrabber1Area;
    SkinEngine SkinData1;

    QMenuBar *MainMenu1;
    QMenu *File1, *Edit5, *Filters1, *Options1;
    QAction *Exit1, *AutoRefreshPreview1, *AutoStartPlayer1, *DetachVideoWindow1, *AttachVideoWindow1,
        *About1;

    QGroupBox *GroupBoxAudio, *GroupBoxVideo, *GroupBoxPreview, *GroupBoxCapture, *GroupBoxPlayer;
    QComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4, *ComboBox5, *ComboBox6, *ComboBox7, *ComboBox8,
        *ComboBox9, *ComboBox10;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4, *CheckBox5, *CheckBox6, *CheckBox7, *CheckBox8,
        *CheckBox9, *CheckBox10, *CheckBox12, *CheckBox14, *CheckBox15;
    QSlider *TrackBar1, *TrackBar2, *TrackBar3, *TrackBar4;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit8, *Edit10, *Edit11, *Edit21;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button8, *Button9, *Button10, *Button11,
        *Button12, *Button13, *Button14, *Button16, *Button17, *Button18, *Button22, *Button25, *Button26,
        *Button27;
    QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4, *SpeedButton5, *SpeedButton6,
        *SpeedButton7, *SpeedButton8;
    TUpDown *UpDown1, *UpDown2;
    TRadioGroup *RadioGroup1, *RadioGroup2, *RadioGroup3, *RadioGroup4, *RadioGroup7;
    QPlainTextEdit *Memo1;
    VideoDisplay *videoDisplay;
    // Made by the first colour-key notification; kept until the program ends.
    std::unique_ptr<ColorKeyWindow> colorKeyWindow;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createMenus();
    void createAudioGroup();
    void createVideoGroup();
    void createPreviewAndCaptureGroups();
    void createPlayerGroup();
    void connectHandlers();
    // The handler runs guarded on each click of the button.
    void onClick(QAbstractButton *button, void (TForm_MainDemo::*handler)());
    void connectCaptureHandlers();
    void connectPreviewHandlers();
    void connectAudioHandlers();
    void connectPlayerHandlers();
    void createDeviceDialogsAndMenus();
    void connectDeviceHandlers();
    void createOverlayDialogs();
    void connectOverlayHandlers();
    void layoutVideo();

public:
    // The window's opening size on a screen with that free area (without the task bar).
    static QSize sizeFor(const QRect &available);

private:
    void showKeptWhileCapturing();
};
