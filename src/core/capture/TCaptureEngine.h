#pragma once

#include "CaptureTypes.h"
#include "DeviceCatalog.h"
#include "DeviceControls.h"
#include "ExtraFilters.h"
#include "OverlayTypes.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

typedef struct _GstElement GstElement;

class CallbackGate;
class DeviceWatch;
class PipelineOwner;
class FrameFileWriter;
class FrameOverlay;
class QPainter;
class PlayerSession;
class PreviewSession;
class RecordingSession;
struct RecordingPlan;
struct Recompression;
struct VideoRequest;

// vireco's capture engine over GStreamer. It holds the recorder's settings as properties with the
// values the recorder starts with, offers the devices and their lists as CR LF text, previews the
// open video device and reports what happens through signals. GStreamer's threads never emit
// them: every notification is posted to the engine's own (window) thread first. The engine and its
// sessions live on the thread that made them; the engine is not meant to be moved to another.
// Nothing that may wait on a device or a sound server runs on that thread: the devices are listed
// by workers (devicesListed() tells when a list has come; the first devices open then), and
// pipelines stop off it.
class TCaptureEngine : public QObject {
    Q_OBJECT
public:
    explicit TCaptureEngine(QObject *parent = nullptr);
    ~TCaptureEngine() override;

    // ---- Settings, with the values the recorder starts with ------------------------------------
    bool AutoStartPreview = true;
    bool AudioCapture = false;
    bool AudioRendering = false;
    bool AutoConnectRelatedPins = true;
    TAutoFileName AutoFileName = fn_Sequential;
    QString AutoFilePrefix = QStringLiteral("vg");
    QString CaptureFileExt = QStringLiteral("avi");
    bool AutoRefreshPreview = true;
    bool AutoStartPlayer = true;
    bool AutoSize = true;
    bool AVICaptureCanPause = false;
    bool AVIFormatOpenDML = true;
    TCompressionMode CompressionMode = cm_NoCompression;
    TCompressionType CompressionType = ct_Video;
    bool ColorKeyEnabled = false;
    bool PreallocCapFileEnabled = false;
    int PreallocCapFileSizeInMB = 100;
    bool PreallocCapFileRecreate = false;
    bool DVNativeInterleavedToAVI = false;
    bool DVRgb219 = false;
    bool DVReduceFrameRate = false;
    bool DVUseExternalAudio = false;
    TFrameGrabber FrameGrabber = fg_BothStreams;
    int FrameCaptureZoomSize = 100;
    bool FrameCaptureBeforeDrawing = false;
    int FrameBuffers = 5;
    bool BurstMode = false;
    TFrameCaptureDest BurstType = fc_TBitmap;
    int BurstCount = 3;
    int BurstInterval = 0;
    int JPEGQuality = 100;
    bool JPEGProgressiveDisplay = false;
    int PreviewZoomSize = 100;
    bool FullScreenPreview = false;
    double PlayerSpeedRatio = 1.0;
    double PlayerFastSeekSpeedRatio = 4;
    bool PlayerRefreshPausedDisplay = true;
    bool ReducePreviewCPULoad = false;
    bool VideoPortEnabled = false;
    bool InvertedColors = false;
    bool StoreDeviceSettingsInRegistry = true;
    bool TranslateMouseCoordinates = true;
    bool TVAutoTuneWeakChannels = false;
    bool ShapeOnFrameEnabled = false;
    bool TextOnFrameEnabled = false;
    int TextOnFrame_Left = 0, TextOnFrame_Top = 0, TextOnFrame_Right = 320;
    bool TextOnFrameTransparent = true;
    TTextOnFrameAlign TextOnFrameAlign = tf_Left;
    QString TextOnFrameString = QStringLiteral("this text can be written over video frames");
    QFont TextOnFrameFont;
    QColor TextOnFrameFontColor = Qt::white; // the caption's ink; a QFont holds no colour
    QColor TextOnFrameBkColor = Qt::black;
    TShapeOnFrame ShapeOnFrame;
    bool Visible = true;
    int AudioOutputVolume = 0; // -10000 (silent) to 0
    int AudioInputLevel = 0;   // -10000 to 0

    // ---- Devices and their lists ----------------------------------------------------------------
    QString VideoDevices() const;
    QString AudioDevices() const;
    QString VideoCompressors() const;
    QString AudioCompressors() const;
    // Of the open video device; the first line of sizes and subtypes reads "default".
    QString VideoSizes() const;
    QString VideoSubtypes() const;
    QString AnalogVideoStandards() const;
    QString VideoInputs() const;
    QString AudioInputs() const;
    QString AudioFormats() const;

    int VideoDevice() const { return videoDevice_; }
    // Opens another video device (a change notification follows); out-of-range indexes are refused.
    void setVideoDevice(int index);
    int AudioDevice() const { return audioDevice_; }
    void setAudioDevice(int index);
    int VideoSize() const { return videoSize_; }
    void setVideoSize(int index);
    int VideoSubtype() const { return videoSubtype_; }
    void setVideoSubtype(int index);
    int AnalogVideoStandard() const { return analogStandard_; }
    void setAnalogVideoStandard(int index);
    int VideoInput() const { return videoInput_; }
    void setVideoInput(int index);
    int AudioInput() const { return audioInput_; }
    void setAudioInput(int index);
    int VideoCompressor() const { return videoCompressor_; }
    void setVideoCompressor(int index);
    int AudioCompressor() const { return audioCompressor_; }
    void setAudioCompressor(int index);
    TAudioFormat AudioFormat() const { return audioFormat_; }
    void setAudioFormat(TAudioFormat format);

    // A size in pixels instead of one from the list (0 × 0: the device's own); stretch lets the
    // picture take any proportions.
    void setVideoSizeInPixels(QSize size, bool stretch);
    QSize requestedVideoSize() const { return requestedSize_; }
    bool stretchRequested() const { return stretchRequested_; }

    // What the open video device can do; all false without a device.
    CaptureCapabilities capabilities() const;

    // The frame rate asked of the device (0: its own); negative rates are ignored.
    double FrameRate() const { return frameRate_; }
    void setFrameRate(double rate);
    // Frames per second actually received by the preview.
    double CurrentFrameRate() const;

    // The folder for recordings, created when it is read; the process's working directory at the
    // engine's creation unless set. A folder that cannot be made is reported in the error log.
    QString StoragePath();
    void setStoragePath(const QString &path) { storagePath_ = path; }

    // ---- Audio side -------------------------------------------------------------------------------
    // AudioRendering on: while previewing with an audio device chosen, the captured sound plays to
    // soundOutputDescription() through "inputlevel" and "outputvolume" volume elements. Changing it
    // restarts a running preview (AutoRefreshPreview) — never a running recording (refused like other changes
    // while capturing).
    void setAudioRendering(bool on);
    // Refuses values outside -10000..0 with error "Audio level value out of range"; stores
    // AudioInputLevel; sets every running pipeline's "inputlevel" element live to (level + 10000) / 10000.
    // Where the audio device is a PulseAudio source, also fine to set the source volume — but the volume
    // element alone is enough.
    void setAudioInputLevel(int level);
    // The running preview's pipeline (a recording's, while it records); null when none runs. For
    // tests that listen to what it plays.
    GstElement *previewPipeline() const;

    // ---- Preview ------------------------------------------------------------------------------------
    // While a recording is still being finished, the preview starts once it is done.
    bool StartPreview();
    void StopPreview();
    bool IsPreviewStarted() const { return previewing_; }

    // ---- Display ------------------------------------------------------------------------------------
    // How the picture is shown; the window that draws it follows displayChanged().
    struct VideoWindowPlacement {
        bool detached = false;
        QPoint position; // on the screen, while detached
        bool draggable = false;
        bool stayOnTop = false;
        QString caption;
    };
    // 0 to 110 per cent of the display; values outside are held at the nearest end.
    void setPreviewZoomSize(int percent);
    // The picture fills the screen until the user presses Escape there.
    void setFullScreenPreview(bool on);
    void setVideoVisible(bool on);
    void setReducePreviewCPULoad(bool on);
    void setVideoPortEnabled(bool on);
    // While the key is on and the picture runs, OnColorKeyChange tells the key colour.
    void setColorKeyEnabled(bool on);
    QColor ColorKey() const;
    // Shows the picture in a window of its own at that place on the screen, the display's size.
    void DetachVideoWindow(QPoint position, bool draggable, bool stayOnTop, const QString &caption);
    // Back into the video area; nothing happens when it is there already.
    void AttachVideoWindow();
    const VideoWindowPlacement &videoWindow() const { return videoWindow_; }
    // The size the picture is shown at, told by the window that shows it.
    void setDisplaySize(QSize size) { displaySize_ = size; }
    QSize displaySize() const { return displaySize_; }

    // ---- Device controls ------------------------------------------------------------------------
    // Picture properties of the open video device, numbered as TVideoQuality (0 brightness to 9
    // backlight compensation): whether it has each, its range, step, default and current value.
    DeviceProperty VideoQuality(int property) const;
    // Sets it in manual mode; refused (error log) when the device lacks it or the value is outside
    // its range. Remembered for the device (StoreDeviceSettingsInRegistry).
    bool SetVideoQualityValue(int property, int value);
    // Every picture property under the device's automatic control, or not.
    bool VideoQualityAuto() const;
    void setVideoQualityAuto(bool on);
    // The same for the camera properties, numbered as TCameraControl (0 pan to 6 focus).
    DeviceProperty CameraControl(int property) const;
    bool SetCameraControlValue(int property, int value);
    bool CameraControlAuto() const;
    void setCameraControlAuto(bool on);
    // The TVideoControlFlag bits the device has (capabilities().videoControlMask) and those set.
    int VideoControlMode() const;
    // Takes the mode as a whole (bits the device lacks are dropped); nothing without video control.
    void setVideoControlMode(int mode);
    // Every control of the device, for its settings page (device dialog 0); set one by its id.
    QList<DeviceControlInfo> VideoDeviceControls() const;
    bool setVideoDeviceControl(quint32 id, int value);
    // Whether device dialog 0 (the device's controls), 3 (its sizes, colour formats and frame
    // rates) or 12 (the video compressor's settings) can be shown now; refusals go to the error log.
    bool CanShowDeviceDialog(int dialog);

    // TV tuner of the open device. Every change is refused while auto-tune runs ("tv commands not
    // allowed during tv auto tuning").
    int TVChannel() const;
    bool setTVChannel(int channel); // "tv channel not set" when the tuner refuses it
    int TVCountryCode() const;
    bool setTVCountryCode(int code);
    int TVInputType() const;       // 0 cable, 1 antenna
    bool setTVInputType(int type); // "cannot set tv input type" for other values
    // Walks the channels on a worker thread: OnTVTuningChannel for each, then OnTVTuningCompleted.
    // Weak stations count as found only with TVAutoTuneWeakChannels. True when the run started.
    bool StartTVAutoTune();
    // The run ends at its next channel step; OnTVTuningCompleted(false) follows.
    void StopTVAutoTune();
    bool IsTVAutoTuning() const;

    // External transport: command 0 to 12 in the VCR menu's order (vcrTransportModes); false when
    // the device has no transport or refuses it.
    bool SendVCRCommand(int command);
    // The transport mode last accepted (ED_MODE value); 0 without a transport.
    int VCRTransportMode() const;

    // Extra filters in the video and audio paths; the source list's filters go right after the
    // video source the next time the video path is built. Returns the filter's position, or -1
    // (error log) when it is listed already or the list is full.
    int AddExtraFilter(TThirdPartyFilterList place, const QString &classId, bool option1, bool option2,
                       const QString &name);
    void ClearExtraFilterList(TThirdPartyFilterList place);
    QList<ExtraFilter> ExtraFilters(TThirdPartyFilterList place) const;
    // True when the filter's dialog can be shown: its element is installed ("cannot instantiate
    // ..." otherwise). The dialog lists ExtraFilterSettings and writes setExtraFilterSetting.
    bool ShowExtraFilterDialog(TThirdPartyFilterList place, int index);
    QList<ExtraFilterSetting> ExtraFilterSettings(TThirdPartyFilterList place, int index) const;
    // Kept for the next video path, and applied at once to the running one.
    bool setExtraFilterSetting(TThirdPartyFilterList place, int index, const QString &name, int value);

    // The engine's own name and version, for its about box.
    static QString EngineName();
    static QString EngineVersion();
    static QString AboutText();

    // ---- Recording ----------------------------------------------------------------------------------
    struct FrameInfo {
        qint64 frameNumber = 0;
        qint64 droppedFrames = 0;
        qint64 deviceFrames = 0; // delivered by the device since the recording's pipeline started
        qint64 elapsedHundredths = 0;
        int dvHours = 0, dvMinutes = 0, dvSeconds = -1, dvFrames = 0; // seconds -1: no DV time code
    };
    // Asks OnCaptureReadyToStart, then records into a new AVI file in the storage folder. Refused
    // while the last recording is still being finished.
    bool StartCapture();
    // Ends the recording; the file is finished in the background and OnCaptureCompleted follows.
    bool StopCapture();
    bool PauseCapture();
    bool ResumeCapture();
    bool IsCapturing() const { return recording_ != nullptr; }
    // A stopped recording whose file is still being finished.
    bool IsFinishingCapture() const { return finishing_ != nullptr; }
    bool IsCapturePaused() const { return paused_; }
    QString LastCaptureFile() const { return lastCaptureFile_; }
    // The size being recorded: the one asked for, or else the one the device agreed on.
    QSize currentVideoSize() const;

    static const char *severityName(int severity); // "Informational", "Warning", "Error"

    // ---- Drawing over frames and frame capture ----------------------------------------------------
    // Everything here happens at the frame grabber's place, chosen by FrameGrabber when a preview
    // or recording starts (setFrameGrabber restarts a running preview): fg_BothStreams draws once
    // where the picture leaves the source, so the preview and the recorded file show it;
    // fg_PreviewStream only the preview; fg_CaptureStream only the recorded stream, so nothing
    // while only previewing; fg_Disabled nothing at all. The overlays are drawn on GStreamer's
    // streaming thread for each frame, from snapshots of the settings taken when they change: the
    // stream never waits for the window thread.
    //
    // The overlay settings apply to the running stream through their setters; the fields alone
    // are read when a preview or recording starts. The caption is TextOnFrameString with its
    // variables expanded (see expandCaption in FrameOverlay.h), word-wrapped between
    // TextOnFrame_Left and TextOnFrame_Right from TextOnFrame_Top down, aligned per
    // TextOnFrameAlign, in TextOnFrameFont and TextOnFrameFontColor, each line on
    // TextOnFrameBkColor unless TextOnFrameTransparent. Order on each frame: colours inverted,
    // caption, shape, then the OnDrawOverFrame handler.
    void setFrameGrabber(TFrameGrabber grabber);
    void setTextOnFrameEnabled(bool on);
    void setTextOnFrameTransparent(bool on);
    void setTextOnFrameAlign(TTextOnFrameAlign align);
    void setTextOnFrameString(const QString &text); // lines may end in CR LF
    void setTextOnFrame_Left(int x);
    void setTextOnFrame_Top(int y);
    void setTextOnFrame_Right(int x);
    void setTextOnFrameFont(const QFont &font, const QColor &color);
    void setTextOnFrameBkColor(const QColor &color);
    void setShapeOnFrame(const TShapeOnFrame &shape); // bounds in frame coordinates
    void setShapeOnFrameEnabled(bool on);
    void setInvertedColors(bool on);
    void setFrameCaptureBeforeDrawing(bool on); // frames are taken before the overlays are drawn

    // OnDrawOverFrame: called for each frame at the frame grabber's place, on GStreamer's
    // streaming thread, with a painter on the frame (frame coordinates) and the frame's number
    // and stream time. It must use only what it holds: give it copies (WindowDrawing::handler()
    // in FrameOverlay.h draws the main window's picture copy and strokes) and set a new one
    // whenever what it draws changes. Null: nothing is drawn.
    using DrawOverFrameHandler = std::function<void(QPainter &painter, const FrameInfo &info)>;
    void setOnDrawOverFrame(DrawOverFrameHandler handler);

    // The mouse over the video area, told by the window that shows it: position in the area's
    // coordinates, picture where the frame is drawn there. The engine reports it through
    // OnMouseDown, OnMouseMove and OnMouseUp, in frame coordinates when TranslateMouseCoordinates
    // is on (in the area's otherwise).
    void videoMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position,
                        QRect picture);
    void videoMouseMove(Qt::KeyboardModifiers modifiers, QPoint position, QRect picture);
    void videoMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position,
                      QRect picture);
    // A position on the picture drawn there, in the coordinates of the last frame received.
    QPoint frameCoordinates(QPoint position, QRect picture) const;

    // Takes the next frame at the frame grabber's place, scaled by FrameCaptureZoomSize per cent,
    // into a picture (fc_TBitmap) or a BMP or JPEG file (JPEGQuality, baseline unless
    // JPEGProgressiveDisplay): fileName as typed, else an engine-made name (see
    // frameCaptureFileName in FrameCapture.h). OnFrameCaptureCompleted follows on this thread.
    // Refused (false, error log) while the grabber is disabled, has no running stream, or another
    // frame asked for this way is still pending. A folder that cannot be made for a typed name:
    // error log "cannot create directory: " + folder, then the completion with success false.
    bool CaptureFrameTo(TFrameCaptureDest dest, const QString &fileName = QString());
    // On: a series into BurstType starts — BurstCount frames (0: until switched off), taking one
    // frame and then skipping BurstInterval frames — into engine-named files or pictures, each
    // completed by OnFrameCaptureCompleted; BurstMode turns off after the last. Off: it stops.
    // Refused (error log) while the grabber is disabled.
    void setBurstMode(bool on);

    // Takes a frame the streaming thread posted to the engine's thread.
    void deliverFrame(const QImage &frame, qint64 monotonicNanoseconds);
    enum Severity { Informational, Warning, Error };

    // ---- Player ---------------------------------------------------------------------------------
    QString PlayerFileName; // field, set by the window before OpenPlayer
    // Opens PlayerFileName, replacing an open clip; stops the preview while a clip is open (the
    // preview comes back when the clip is closed, if it ran before). A missing file:
    // OnPlayerFileNotFound(name), false. A file that cannot be played: error log "cannot play " +
    // file, false. With AutoStartPlayer it starts running at once (OnPlayerStarted follows once the
    // clip runs); otherwise its first frame is shown paused. Refused while recording ("already
    // capturing"): the recording's pipeline is the preview.
    bool OpenPlayer();
    bool RunPlayer();          // "no clip opened"
    bool RunPlayerBackwards(); // "no clip opened" / "this clip cannot be played backwards"
    bool PausePlayer();        // "not playing"
    bool StopPlayer();         // "not playing"; back to frame 1, shown
    bool ClosePlayer();        // "already closed" when no clip is open
    // "not playing"; steps PlayerFastSeekSpeedRatio frames per tick of the engine's own timer.
    bool FastForwardPlayer();
    bool RewindPlayer(); // same, backwards
    bool IsPlayerOpened() const;
    bool IsPlayerRunning() const;
    // From the stream (duration × rate, or the container's count). A clip without pictures is
    // counted in 25ths of a second.
    qint64 PlayerFrameCount() const;
    qint64 PlayerDuration() const;      // in 100-nanosecond units
    double PlayerFrameRate() const;     // frames per second of the open clip; 0 without a clip
    qint64 PlayerFramePosition() const; // current frame, 1-based
    // Seek (accurate to the frame); ignored without a clip. One asked for while the clip is still
    // opening is made once it is ready.
    void setPlayerFramePosition(qint64 frame);
    // Clamps to 0.5–2.0, stores in PlayerSpeedRatio, applies live.
    void setPlayerSpeedRatio(double ratio);
    void setPlayerFastSeekSpeedRatio(double ratio); // clamps 1–100
    // True while OnFrameProgress is being emitted for the player's position; a position set by a
    // handler during that time must not seek.
    bool InFrameProgressEvent() const;
    QSize playerVideoSize() const; // of the open clip
    // Fast-forward/rewind tick, public so tests step it without waiting: moves by
    // PlayerFastSeekSpeedRatio frames.
    void playerFastSeekTimer();
    // Position report tick while running (emits OnFrameProgress with frameNumber = current frame,
    // sets the in-delivery flag around the emit), public for tests.
    void playerProgressTimer();
    // Sets the volume of every running pipeline's "outputvolume" element live; refuses values
    // outside -10000..0 with error "Audio volume out of range"; stores AudioOutputVolume. Linear
    // volume = 10^(v/2000) for v > -10000, 0 at -10000.
    void setAudioOutputVolume(int volume);

signals:
    // The device lists have been read anew: at the start, and after each arrival or removal.
    void devicesListed();
    void OnChangeVideoDevice();
    void OnChangeAudioDevice();
    // The preview's first frame has arrived.
    void OnPreviewStarted();
    void OnColorKeyChange(const QColor &colorKey);
    // A display setting changed (zoom, full screen, detached window, shown or not, CPU load).
    void displayChanged();
    void OnErrorLog(int errorType, const QString &severity, const QString &message);
    // A preview frame, delivered on the engine's thread.
    void frameReady(const QImage &frame);
    void OnCaptureReadyToStart(bool &okToStart);
    // The recording's first frame is on its way into the file.
    void OnCaptureStarted();
    void OnCaptureCompleted(const QString &fileName, bool success);
    void OnFrameProgress(const TCaptureEngine::FrameInfo &info);
    void OnDiskFull();
    void OnDeviceLost();
    void OnDeviceArrivalOrRemoval(bool isDeviceArrival, bool isVideoDevice, const QString &deviceName,
                                  int deviceIndex);
    // A channel walked by auto-tune: success when a station was found there; frequencies in hertz.
    void OnTVTuningChannel(int channel, bool success, bool isWeak, qint64 videoFrequency,
                           qint64 audioFrequency);
    void OnTVTuningCompleted(bool success);
    void OnRecompressStarted();
    void OnRecompressCompleted(bool success);
    void OnCreatePreallocFileStarted();
    void OnCreatePreallocFileCompleted(bool success);
    void OnCopyPreallocDataStarted();
    void OnCopyPreallocDataCompleted(bool success);
    void OnPlayerStarted();
    void OnPlayerEndOfStream();
    void OnPlayerFileNotFound(const QString &fileName);
    // The video's size has changed: its first frame, or one of another size.
    void OnResizeVideo(int sourceWidth, int sourceHeight);
    void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void OnMouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void OnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    // A frame asked for by CaptureFrameTo or a series: fileName is the file written (empty for
    // fc_TBitmap); success false when it could not be written.
    void OnFrameCaptureCompleted(const TFrameData &frameData, TFrameCaptureDest destType,
                                 const QString &fileName, bool success);

private:
    void openFirstDevices();
    // Lists the devices on a worker; a newer scan supersedes one under way.
    void scanDevices();
    void devicesScanned(DeviceCatalog catalog);
    void deviceChanged(bool arrival, bool video, const QString &name);
    // The running pipeline: the recording's while it records, else the preview's.
    GstElement *runningPipeline() const;
    VideoRequest videoRequest() const;
    RecordingPlan recordingPlan(const QString &folder) const;
    Recompression recompression() const;
    std::unique_ptr<RecordingSession> newRecording(const QString &folder);
    // Hands the running recording to the background to be finished; the preview comes back after
    // it when asked.
    void finishCapture(bool restartPreview);
    void recordingFinished(bool success);
    void recoverUnfinished();
    // Refuses, through the error log, a change that would rebuild the running recording's pipeline.
    bool refusedWhileCapturing();
    bool setCapturePaused(bool pause);
    void handleStreamingError(int domainCode, const QString &message, bool fromSource, bool noSpace,
                              bool lostDevice);
    void reportError(Severity severity, const QString &message);
    void openVideoDevice();
    const CaptureDevice *currentVideoDevice() const;
    QString videoDeviceList(QStringList CaptureDevice::*list) const;
    bool selectInVideoDevice(QStringList CaptureDevice::*list, int index, int &selected);
    void restartPreviewIfRunning();
    // Makes the port the sound server source's input, off the window thread.
    void selectSoundServerPort(const QByteArray &source, const QByteArray &port);
    const CaptureDevice *currentAudioDevice() const;
    // The open video device's controls, tuner and extra filters.
    struct DeviceSide;
    struct DeviceSideDeleter {
        void operator()(DeviceSide *side) const;
    };
    DeviceSide &deviceSide() const;
    void openDeviceControls();
    bool refusedWhileTuning();
    bool setDeviceProperty(PropertyKind kind, int property, int value);
    void setDeviceAutomatic(PropertyKind kind, bool on);
    void rememberDeviceSetting(const QString &key, const QString &value);
    void restoreDeviceSettings();
    // The source list's filters as a pipeline fragment after the video source; those that cannot
    // be made are left out.
    QString extraSourceFilters() const;
    mutable std::unique_ptr<DeviceSide, DeviceSideDeleter> deviceSide_;

    DeviceCatalog catalog_;
    int videoDevice_ = 0;
    int audioDevice_ = 0;
    int videoSize_ = 0;
    int videoSubtype_ = 0;
    int analogStandard_ = 0;
    int videoInput_ = 0;
    int audioInput_ = 0;
    int videoCompressor_ = 0;
    int audioCompressor_ = 0;
    TAudioFormat audioFormat_ = af_default;
    double frameRate_ = 0;
    QSize requestedSize_;
    QSize receivedSize_; // of the last preview frame since the picture was last asked for
    bool stretchRequested_ = false;
    QString storagePath_;
    bool previewing_ = false;
    bool previewStartPending_ = false; // OnPreviewStarted waits for the first frame
    VideoWindowPlacement videoWindow_;
    QSize displaySize_;
    bool paused_ = false;
    QString lastCaptureFile_;
    std::unique_ptr<RecordingSession> recording_;
    std::unique_ptr<RecordingSession> finishing_;
    bool previewAfterFinishing_ = false;
    // Shows the recording's pipeline while it records; the pipeline itself is the recording's.
    std::unique_ptr<PreviewSession> preview_;
    std::thread recovery_;
    std::unique_ptr<DeviceWatch> deviceWatch_;
    struct DeviceChange {
        bool arrival = false, video = false;
        QString name;
    };
    std::vector<DeviceChange> unannouncedChanges_; // waiting for the scan that lists them
    bool devicesListed_ = false;
    // What workers and streaming threads hand back comes through the gate; the newest scan's
    // through a gate of its own. The workers are the engine's: it waits for them as it goes.
    std::unique_ptr<CallbackGate> gate_;
    std::unique_ptr<CallbackGate> scanGate_;
    QThreadPool workers_;

    // ---- Drawing over frames and frame capture ----------------------------------------------------
    // Where a pipeline's frame grabber stage goes.
    enum class GrabberPlace { None, Preview, Shared, Capture };
    GrabberPlace grabberPlace(bool recording) const;
    const std::shared_ptr<FrameOverlay> &frameOverlay();
    void publishOverlaySettings();
    // Watches the stage of a pipeline about to run; remembers whether it has one.
    void attachFrameGrabber(PipelineOwner &pipeline);
    void frameGrabbed(const TFrameData &frame, TFrameCaptureDest dest, const QString &fileName, bool single,
                      bool endsSeries);
    void frameWritten(qint32 frameNumber, TFrameCaptureDest dest, bool endsSeries, const QImage &picture,
                      const QString &fileName, bool written, const QString &error);
    void noteVideoSize(QSize size);
    QPoint reportedMousePosition(QPoint position, QRect picture) const;
    std::shared_ptr<FrameOverlay> overlay_;
    std::unique_ptr<FrameFileWriter> frameFiles_; // made on the first frame taken
    bool grabberRunning_ = false;                 // the running pipeline has a frame grabber stage
    bool singleCapturePending_ = false;
    QSize reportedVideoSize_;

    // ---- Player ---------------------------------------------------------------------------------
    // Paused and Stopped differ only in how the clip got there; the other four are running.
    enum class PlayerMode { Paused, Stopped, Forwards, Backwards, FastForward, Rewind };
    void setUpPlayer();
    void playerPrerolled();
    void playerPlaying();
    void playerEnded();
    void playerFailed();
    void refreshPlayerStreams();
    void playerFrame(const QImage &frame, qint64 streamTimeNs);
    // Puts the open clip into the mode asked for, from the frame shown; false when the streams
    // refuse the direction.
    bool applyPlayerMode(PlayerMode mode);
    // Pause, fast forward and rewind: refused unless the clip runs.
    bool changeRunningMode(PlayerMode mode);
    bool seekPlayer(double rate, qint64 frame);
    // Lets the clip go; the preview comes back only when asked.
    void closeClip();
    void restorePreviewAfterClip();
    qint64 frameAt(qint64 streamTimeNs) const;
    qint64 clampedFrame(qint64 frame) const;

    std::unique_ptr<PlayerSession> player_;
    QString playerFile_; // of the open clip; PlayerFileName may change meanwhile
    PlayerMode playerMode_ = PlayerMode::Paused;
    bool playerReady_ = false;     // prerolled once: its streams are known
    bool playerAnnounced_ = false; // OnPlayerStarted sent for this clip
    bool previewBeforePlayer_ = false;
    qint64 playerFrame_ = 1;
    double playerRate_ = 1; // of the clip's last seek: its sign is the direction
    bool playerEnded_ = false;
    qint64 playerFrameCount_ = 0;
    qint64 playerDurationNs_ = 0;
    double playerFrameRate_ = 0;
    QSize playerVideoSize_;
    bool playerHasVideo_ = false;
    bool inFrameProgress_ = false;
    QTimer playerFastSeekTimer_;
    QTimer playerProgressTimer_;
    // GStreamer's decoder may swallow an error that comes while it is still trying the file's
    // demuxer, and then waits for ever: a clip not ready in time cannot be played.
    QTimer playerOpeningTimer_;
};
