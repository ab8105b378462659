/*
 * Builds the recorder's main window by hand: menus, audio and video source groups, preview, AVI
 * capture and player groups, a position bar, a zoom bar, the video area and an event log, all at
 * fixed pixel positions under a 22-pixel menu bar. It owns a TCaptureEngine and mirrors it:
 * FormCreate copies the engine's settings into the controls, the engine's device signals refill
 * the drop-down lists through FillComboBox and re-enable controls through UpdateControls, and the
 * control handlers write choices back to the engine. Handlers are connected only once every
 * control exists and before FormCreate runs, and list refills block signals so that filling a list
 * never writes back to the engine. On resize, extra width and height go to the video area and the
 * bars beside it, while missing height comes out of the log.
 */
#include "TForm_MainDemo.h"

#include "Accessibility.h"
#include "ColorKeyWindow.h"
#include "FrameWindow.h"
#include "HandlerGuard.h"
#include "IniFile.h"
#include "Placement.h"
#include "ProgramFolder.h"
#include "TCaptureEngine.h"
#include "TForm_DrawOverFrames.h"
#include "TForm_FrameCapture.h"
#include "TForm_TVTuner.h"
#include "TForm_VideoControl.h"
#include "TUpDown.h"
#include "VideoArea.h"
#include "VideoDisplay.h"
#include "WindowsPath.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

namespace {

// The sizes of RadioGroup2's items, in pixels; the first stands for the device's own.
constexpr QSize pixelSizes[] = {{0, 0}, {80, 60}, {160, 120}, {320, 240}, {352, 288}, {640, 480}, {720, 576}};

// The client area of the shipped layout, a little taller so that the preview group shows all its
// check boxes, with room below it where the event log is shown.
constexpr int clientWidth = 661;
// The 45 pixels the preview group gains; every control of the left column below that group is
// moved down by the same amount.
constexpr int previewGroupGrowth = 45;
// 515 + 45 + 6 = 566 pixels under the menu bar; the log starts there.
constexpr int clientHeight = 515 + previewGroupGrowth + 6; // the status line clear of the log
// Log height at full size: 22 + 566 + 150 = 738 pixels make the full window height.
constexpr int logHeight = 150;
// The log gives up height first on a small screen (1366 x 768 with a task bar), down to this.
constexpr int smallestLogHeight = 60;
// Every top position below is an offset from this, so the client layout starts under the menu bar.
constexpr int menuHeight = 22;
// What a title bar and frame take above and below the window, at most, on the usual desktops.
constexpr int frameAllowance = 34;

// A caption sized to its text by adjustSize; unlike the other helpers it gets no object name.
QLabel *label(QWidget *parent, const QString &text, int left, int top) {
    auto *caption = new QLabel(text, parent);
    caption->move(left, top);
    caption->adjustSize();
    return caption;
}

// Every list is 21 pixels tall and editable; connectHandlers treats typed text apart from a pick.
QComboBox *listBox(QWidget *parent, const char *name, int left, int top, int width) {
    auto *box = place(new QComboBox(parent), name, left, top, width, 21);
    box->setEditable(true); // editable drop-down lists, as the recorder always had
    // A name longer than the list is wide shows its beginning, not its end.
    QObject::connect(box, &QComboBox::currentIndexChanged, box,
                     [box] { box->lineEdit()->setCursorPosition(0); });
    return box;
}

// Buttons of the main window are 23 pixels tall, 60 wide unless given a width.
QPushButton *button(QWidget *parent, const char *name, const QString &caption, int left, int top,
                    int width = 60) {
    return place(new QPushButton(caption, parent), name, left, top, width, 23);
}

// Check boxes are 17 pixels tall, 90 wide unless given a width.
QCheckBox *checkBox(QWidget *parent, const char *name, const QString &caption, int left, int top,
                    int width = 90) {
    return place(new QCheckBox(caption, parent), name, left, top, width, 17);
}

// Range -10000 to 0 with a tick every 400, so 25 tick intervals across the bar;
// VideoGrabber1ChangeAudioDevice sets the values from the engine's AudioOutputVolume and
// AudioInputLevel.
QSlider *volume(QWidget *parent, const char *name, int left, int top, int width) {
    auto *slider = place(new QSlider(Qt::Horizontal, parent), name, left, top, width, 20);
    slider->setRange(-10000, 0);
    slider->setTickInterval(400);
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

// The hint serves as both tooltip and accessible name, since the button shows only a standard
// style glyph.
QToolButton *playerButton(QWidget *parent, const char *name, const QString &hint,
                          QStyle::StandardPixmap glyph, int left, int top) {
    auto *tool = place(new QToolButton(parent), name, left, top, 24, 22);
    tool->setIcon(parent->style()->standardIcon(glyph));
    tool->setToolTip(hint);
    tool->setAccessibleName(hint);
    return tool;
}

} // namespace

// Lays items out row by row: item i gets button id i, at row i / columns and column i % columns.
// E.g. RadioGroup2's seven items in two columns put "720x576" (i = 6) at row 3, column 0.
TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent)
    : QWidget(parent), buttons_(new QButtonGroup(this)) {
    auto *frame = new QGroupBox(caption, this);
    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(4, 2, 4, 2);
    // Narrow groups hold four choices in a row: the choices need the room more than the gaps do.
    grid->setHorizontalSpacing(2);
    for (int i = 0; i < items.size(); ++i) {
        auto *item = new QRadioButton(items[i], frame);
        buttons_->addButton(item, i);
        grid->addWidget(item, i / columns, i % columns);
    }
    // An outer layout with no margins makes the group box fill whatever size this widget is given.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    // idClicked comes only from user clicks; setItemIndex emits clicked itself for changes made in
    // code.
    connect(buttons_, &QButtonGroup::idClicked, this, &TRadioGroup::clicked);
}

// -1 while no item is checked, as QButtonGroup::checkedId returns.
int TRadioGroup::itemIndex() const {
    return buttons_->checkedId();
}

// The current item or an index with no button returns without emitting; otherwise the item is
// checked and clicked is emitted as for a user click, so the connected handler runs. A
// QSignalBlocker on the group silences that emit.
void TRadioGroup::setItemIndex(int index) {
    if (index == itemIndex() || !buttons_->button(index))
        return;
    buttons_->button(index)->setChecked(true);
    emit clicked();
}

// Builds the groups first, then the loose controls between and below them, then the video display;
// handlers are connected once all controls exist, and FormCreate runs last.
TForm_MainDemo::TForm_MainDemo(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      VideoGrabber1(new TCaptureEngine(this)) {
    // A plain widget reads as a panel to screen readers; this one is the program's window.
    static const bool registered = (registerAccessibleRole("TForm_MainDemo", QAccessible::Window), true);
    Q_UNUSED(registered);
    setObjectName(QStringLiteral("Form_MainDemo"));
    setWindowTitle(QStringLiteral("Tabvora——录制程序"));
    // Pixel size rather than point size, so the text keeps the same size in pixels as the
    // hand-placed controls at any screen DPI.
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPixelSize(11);
    setFont(windowFont);
    VideoGrabber1->setObjectName(QStringLiteral("VideoGrabber1"));

    createMenus();
    createAudioGroup();
    createVideoGroup();
    createPreviewAndCaptureGroups();
    createPlayerGroup();
    createDeviceDialogsAndMenus();
    createOverlayDialogs();

    const int top = menuHeight;
    // Starting geometry only; layoutVideo sets it again on each resize with the extra width added.
    TrackBar1 = place(new QSlider(Qt::Horizontal, this), "TrackBar1", 246, top + 167, 403, 22);
    TrackBar1->setAccessibleName(QStringLiteral("播放位置"));
    TrackBar2 = place(new QSlider(Qt::Vertical, this), "TrackBar2", 220, top + 118, 26, 397);
    TrackBar2->setRange(0, 110);
    TrackBar2->setValue(100);
    TrackBar2->setTickInterval(3);
    TrackBar2->setTickPosition(QSlider::TicksLeft);
    TrackBar2->setAccessibleName(QStringLiteral("预览缩放"));
    VideoGrabber1Area = place(new VideoArea(this), "VideoGrabber1Area", 254, top + 191, 387, 318);
    // The status line sits under the capture group, moved down by previewGroupGrowth like the rest
    // of the left column.
    Edit4 = place(new QLineEdit(this), "Edit4", 15, top + previewGroupGrowth + 496, 200, 21);
    Edit4->setReadOnly(true);
    Edit4->setStyleSheet(QStringLiteral("background: silver; color: black;"));
    Edit4->setAccessibleName(QStringLiteral("状态"));
    // Hidden controls of later parts of the window.
    Edit10 = place(new QLineEdit(this), "Edit10", 15, top + 470, 200, 21);
    // The zoom's value and reset, under the zoom bar.
    Edit11 = place(new QLineEdit(this), "Edit11", 214, top + 518, 38, 21);
    Edit11->setReadOnly(true);
    Edit11->setAccessibleName(QStringLiteral("预览缩放"));
    Button18 = button(this, "Button18", QStringLiteral("rst"), 254, top + 517, 30);
    // Button5 and RadioGroup7 start here; layoutVideo moves them beside Button18 under the video
    // area.
    Button5 = button(this, "Button5", QStringLiteral("捕获帧"), 290, top + 470);
    RadioGroup7 = new TRadioGroup(QStringLiteral("自动命名"),
                                  {QStringLiteral("按序号"), QStringLiteral("按日期")}, 2, this);
    place(RadioGroup7, "RadioGroup7", 350, top + 470, 150, 40);
    Edit10->setVisible(false);
    // Offered beside the zoom, under the video: the frame-capture and overlay dialogs and the way
    // recordings and frames are named.
    Button25->setParent(this);
    // setParent hides a widget, so Button25 has to be shown again; layoutVideo gives its position.
    Button25->setVisible(true);

    // The event log, which the shipped layout kept below the client area, is shown under it.
    Memo1 = place(new QPlainTextEdit(this), "Memo1", 11, top + clientHeight, clientWidth - 22, logHeight - 6);
    Memo1->setReadOnly(true);
    Memo1->setFont(QFont(QStringLiteral("Arial")));
    Memo1->setAccessibleName(QStringLiteral("事件记录"));

    // The window may grow; the video area grows with it. It opens as tall as the shipped layout
    // where the screen has room, else as tall as the screen allows, the log shorter.
    setMinimumSize(clientWidth, menuHeight + clientHeight + smallestLogHeight);
    // Without a screen, sizeFor gets an empty rectangle and returns the full 661 x 738.
    resize(sizeFor(screen() ? screen()->availableGeometry() : QRect()));
    videoDisplay = new VideoDisplay(VideoGrabber1, VideoGrabber1Area, this);
    // The layout is redone on every display change from the engine as well as on every resize.
    connect(VideoGrabber1, &TCaptureEngine::displayChanged, this, &TForm_MainDemo::layoutVideo);
    connectHandlers();
    runGuarded([this] { FormCreate(); });
}

TForm_MainDemo::~TForm_MainDemo() {
    // The display puts a detached video area back while the engine it reads still exists.
    delete videoDisplay;
}

// A fixed 22-pixel menu bar; layoutVideo stretches it to the window width on each resize.
void TForm_MainDemo::createMenus() {
    MainMenu1 = place(new QMenuBar(this), "MainMenu1", 0, 0, clientWidth, menuHeight);
    File1 = MainMenu1->addMenu(QStringLiteral("文件"));
    File1->setObjectName(QStringLiteral("File1"));
    Exit1 = File1->addAction(QStringLiteral("Exit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    Edit5 = MainMenu1->addMenu(QStringLiteral("编辑"));
    Edit5->setObjectName(QStringLiteral("Edit5"));
    Filters1 = MainMenu1->addMenu(QStringLiteral("过滤器"));
    Filters1->setObjectName(QStringLiteral("Filters1"));
    Options1 = MainMenu1->addMenu(QStringLiteral("选项"));
    Options1->setObjectName(QStringLiteral("Options1"));
    DetachVideoWindow1 = Options1->addAction(QStringLiteral("Detach video window"));
    AttachVideoWindow1 = Options1->addAction(QStringLiteral("Attach video window"));
    AutoRefreshPreview1 = Options1->addAction(QStringLiteral("Auto refresh preview"));
    // Checkable; FormCreate ticks it from the engine's AutoRefreshPreview, and Auto start player
    // from AutoStartPlayer.
    AutoRefreshPreview1->setCheckable(true);
    AutoStartPlayer1 = Options1->addAction(QStringLiteral("Auto start player"));
    AutoStartPlayer1->setCheckable(true);
    About1 = Options1->addAction(QStringLiteral("About"));
}

// Top left group: device list, capture and rendering switches, input and format lists, and the two
// volume bars.
void TForm_MainDemo::createAudioGroup() {
    GroupBoxAudio =
        place(new QGroupBox(QStringLiteral("音频源"), this), "GroupBoxAudio", 11, menuHeight + 11, 315, 104);
    QWidget *g = GroupBoxAudio;
    ComboBox3 = listBox(g, "ComboBox3", 8, 16, 170);
    ComboBox3->setAccessibleName(QStringLiteral("音频设备"));
    CheckBox3 = checkBox(g, "CheckBox3", QStringLiteral("捕获"), 186, 18, 50);
    CheckBox5 = checkBox(g, "CheckBox5", QStringLiteral("转换 "), 240, 18, 60);
    label(g, QStringLiteral("音频输入    "), 8, 42);
    ComboBox10 = listBox(g, "ComboBox10", 70, 40, 108);
    label(g, QStringLiteral("音频格式  "), 8, 66);
    ComboBox4 = listBox(g, "ComboBox4", 70, 64, 108);
    label(g, QStringLiteral("输入音量     "), 184, 40);
    TrackBar4 = volume(g, "TrackBar4", 240, 40, 70);
    // Named apart: both sit in the 音频源 group, which is all a screen reader would say otherwise.
    TrackBar4->setAccessibleName(QStringLiteral("输入音量"));
    label(g, QStringLiteral("输出音量     "), 184, 66);
    TrackBar3 = volume(g, "TrackBar3", 240, 66, 70);
    TrackBar3->setAccessibleName(QStringLiteral("输出音量"));
}

// Top right group. RadioGroup2 and the three check boxes at tops 160 to 200 lie below the group's
// 104-pixel height and are hidden; Button25 is made here but the constructor moves it to the
// window.
void TForm_MainDemo::createVideoGroup() {
    GroupBoxVideo =
        place(new QGroupBox(QStringLiteral("视频源"), this), "GroupBoxVideo", 336, menuHeight + 11, 313, 104);
    QWidget *g = GroupBoxVideo;
    ComboBox2 = listBox(g, "ComboBox2", 8, 16, 180);
    ComboBox2->setAccessibleName(QStringLiteral("视频设备"));
    label(g, QStringLiteral("帧频率   "), 196, 19);
    Edit1 = place(new QLineEdit(QStringLiteral("0"), g), "Edit1", 240, 16, 36, 21);
    Edit1->setAccessibleName(QStringLiteral("帧频率"));
    Button12 = button(g, "Button12", QStringLiteral("ok"), 278, 15, 28);
    // Rows 22 pixels apart, so that the input and standard lists and every device button fit the
    // group: the lists on the left, two buttons a row on the right.
    label(g, QStringLiteral("视频大小    "), 8, 41);
    ComboBox1 = listBox(g, "ComboBox1", 70, 38, 118);
    label(g, QStringLiteral("视频类型    "), 8, 63);
    ComboBox7 = listBox(g, "ComboBox7", 70, 60, 118);
    label(g, QStringLiteral("输入"), 8, 84);
    ComboBox9 = listBox(g, "ComboBox9", 30, 81, 68);
    ComboBox9->setAccessibleName(QStringLiteral("视频输入"));
    label(g, QStringLiteral("std"), 102, 84);
    ComboBox8 = listBox(g, "ComboBox8", 120, 81, 68);
    ComboBox8->setAccessibleName(QStringLiteral("模拟 std"));
    for (QComboBox *list : {ComboBox9, ComboBox8}) {
        list->setToolTip(list->accessibleName());
        list->view()->setMinimumWidth(140); // the names are longer than the list is wide
    }
    auto deviceButton = [g](const char *name, const QString &caption, int left, int top) {
        return place(new QPushButton(caption, g), name, left, top, 54, 21);
    };
    Button10 = deviceButton("Button10", QStringLiteral("设备"), 194, 38);
    Button3 = deviceButton("Button3", QStringLiteral("属性"), 252, 38);
    Button13 = deviceButton("Button13", QStringLiteral("效果"), 194, 60);
    Button26 = deviceButton("Button26", QStringLiteral("视频控制"), 252, 60);
    Button11 = deviceButton("Button11", QStringLiteral("摄像控制"), 194, 81);
    Button27 = deviceButton("Button27", QStringLiteral("调谐器"), 252, 81);
    Button25 = button(g, "Button25", QStringLiteral("多帧捕获"), 250, 68, 50);
    RadioGroup2 =
        new TRadioGroup(QStringLiteral("视频尺寸"),
                        {QStringLiteral("原始大小"), QStringLiteral("80x60"), QStringLiteral("160x120"),
                         QStringLiteral("320x240"), QStringLiteral("352x288"), QStringLiteral("640x480"),
                         QStringLiteral("720x576")},
                        2, g);
    // Hidden, yet RadioGroup2Click still reads it, also when CheckBox6 is clicked, and
    // showKeptWhileCapturing sets it back.
    place(RadioGroup2, "RadioGroup2", 8, 160, 200, 100);
    CheckBox6 = checkBox(g, "CheckBox6", QStringLiteral("可拉伸"), 210, 160, 60);
    CheckBox12 = checkBox(g, "CheckBox12", QStringLiteral("1/2 DV 帧频率"), 210, 180, 100);
    CheckBox14 = checkBox(g, "CheckBox14", QStringLiteral("DV 外部音源"), 210, 200, 100);
    for (QWidget *hidden : std::initializer_list<QWidget *>{RadioGroup2, CheckBox6, CheckBox12, CheckBox14})
        hidden->setVisible(false);
}

// Left column under the source groups: preview group, quality group and capture group, the last
// two shifted down by previewGroupGrowth.
void TForm_MainDemo::createPreviewAndCaptureGroups() {
    const int top = menuHeight;
    GroupBoxPreview = place(new QGroupBox(QStringLiteral("预览"), this), "GroupBoxPreview", 11, top + 118,
                            209, 49 + previewGroupGrowth);
    QWidget *p = GroupBoxPreview;
    Button9 = button(p, "Button9", QStringLiteral("开始"), 8, 18);
    Button8 = button(p, "Button8", QStringLiteral("停止"), 72, 18);
    Button22 = button(p, "Button22", QStringLiteral("全屏"), 136, 18);
    CheckBox2 = checkBox(p, "CheckBox2", QStringLiteral("显示"), 8, 48, 50);
    CheckBox4 = checkBox(p, "CheckBox4", QStringLiteral("透明"), 60, 48, 50);
    CheckBox9 = checkBox(p, "CheckBox9", QStringLiteral("视屏端口"), 8, 68, 80);
    CheckBox10 = checkBox(p, "CheckBox10", QStringLiteral("降低CPU负荷预览"), 90, 68, 114);

    RadioGroup4 = new TRadioGroup(
        QStringLiteral("质量"),
        {QStringLiteral("较好 "), QStringLiteral("正常"), QStringLiteral("一般"), QStringLiteral("较差")}, 4,
        this);
    // Four items in four columns make a single row.
    place(RadioGroup4, "RadioGroup4", 11, top + previewGroupGrowth + 170, 209, 36);
    // Navy through the palette, not a style sheet of its own: a skin's text colour then wins, so the
    // choices stay readable on a dark skin.
    for (QRadioButton *choice : RadioGroup4->findChildren<QRadioButton *>()) {
        QPalette navy = choice->palette();
        navy.setColor(QPalette::WindowText, QColor(Qt::darkBlue));
        choice->setPalette(navy);
        QFont bold = choice->font();
        bold.setBold(true);
        choice->setFont(bold);
    }

    GroupBoxCapture = place(new QGroupBox(QStringLiteral("捕获AVI"), this), "GroupBoxCapture", 11,
                            top + previewGroupGrowth + 209, 209, 284);
    QWidget *c = GroupBoxCapture;
    Button17 = button(c, "Button17", QStringLiteral("开始"), 6, 16, 46);
    Button2 = button(c, "Button2", QStringLiteral("停止"), 56, 16, 46);
    Button14 = button(c, "Button14", QStringLiteral("暂停"), 106, 16, 46);
    Button1 = button(c, "Button1", QStringLiteral("重置"), 156, 16, 46);
    CheckBox8 = checkBox(c, "CheckBox8", QStringLiteral("OpenDML 格式"), 6, 44, 100);
    // A few pixels right of its first place: "OpenDML 格式" needs them under the skins with wider
    // indicators.
    CheckBox1 = checkBox(c, "CheckBox1", QStringLiteral("允许暂停"), 116, 44, 88);
    // One column each, so three rows; FormCreate sets the item index straight from the engine's
    // CompressionMode and CompressionType.
    RadioGroup3 = new TRadioGroup(
        QStringLiteral("压缩模式"),
        {QStringLiteral("不压缩"), QStringLiteral("录时压缩"), QStringLiteral("录后压缩")}, 1, c);
    place(RadioGroup3, "RadioGroup3", 6, 64, 96, 80);
    RadioGroup1 =
        new TRadioGroup(QStringLiteral("压缩类型"),
                        {QStringLiteral("视频"), QStringLiteral("音频"), QStringLiteral("视频音频")}, 1, c);
    place(RadioGroup1, "RadioGroup1", 106, 64, 96, 80);
    CheckBox7 = checkBox(c, "CheckBox7", QStringLiteral("预先分配文件大小     "), 6, 150, 130);
    Edit3 = place(new QLineEdit(QStringLiteral("100"), c), "Edit3", 140, 148, 40, 21);
    label(c, QStringLiteral("Mb"), 184, 151);
    label(c, QStringLiteral("视频压缩    "), 6, 178);
    ComboBox6 = listBox(c, "ComboBox6", 70, 176, 132);
    label(c, QStringLiteral("音频压缩    "), 6, 204);
    ComboBox5 = listBox(c, "ComboBox5", 70, 202, 132);
    label(c, QStringLiteral("存储路径    "), 6, 232);
    Edit2 = place(new QLineEdit(c), "Edit2", 70, 230, 132, 21);
    Edit2->setAccessibleName(QStringLiteral("存储路径"));
    Button4 = button(c, "Button4", QStringLiteral("设置"), 140, 256, 60);
    // Created hidden; nothing in this code shows it.
    Button4->setVisible(false);
    CheckBox15 = checkBox(c, "CheckBox15", QStringLiteral("录制无压缩的原始视频音频"), 6, 290, 190);
}

// Player strip right of the preview group: open and replay buttons, transport buttons, and the
// seek step and speed spinners.
void TForm_MainDemo::createPlayerGroup() {
    GroupBoxPlayer = place(new QGroupBox(QStringLiteral("播放器"), this), "GroupBoxPlayer", 248,
                           menuHeight + 119, 401, 48);
    QWidget *g = GroupBoxPlayer;
    // The two buttons that open a clip say so in words; the transport buttons show their glyphs.
    SpeedButton7 = playerButton(g, "SpeedButton7", QStringLiteral("回放"), QStyle::SP_BrowserReload, 4, 18);
    SpeedButton1 =
        playerButton(g, "SpeedButton1", QStringLiteral("打开"), QStyle::SP_DialogOpenButton, 38, 18);
    // Shown as text, 32 wide instead of 24, so that the words fit.
    for (QToolButton *opener : {SpeedButton7, SpeedButton1}) {
        opener->setText(opener->toolTip());
        opener->setToolButtonStyle(Qt::ToolButtonTextOnly);
        opener->resize(32, 22);
    }
    Button16 = button(g, "Button16", QStringLiteral("关闭"), 72, 18, 34);
    SpeedButton8 = playerButton(g, "SpeedButton8", QStringLiteral("play backwards"),
                                QStyle::SP_MediaSeekBackward, 108, 18);
    SpeedButton4 = playerButton(g, "SpeedButton4", QStringLiteral("play"), QStyle::SP_MediaPlay, 132, 18);
    SpeedButton5 =
        playerButton(g, "SpeedButton5", QStringLiteral("rewinds"), QStyle::SP_MediaSkipBackward, 156, 18);
    SpeedButton6 = playerButton(g, "SpeedButton6", QStringLiteral("fast forwards"),
                                QStyle::SP_MediaSkipForward, 180, 18);
    SpeedButton2 = playerButton(g, "SpeedButton2", QStringLiteral("pause"), QStyle::SP_MediaPause, 204, 18);
    SpeedButton3 = playerButton(g, "SpeedButton3", QStringLiteral("stop"), QStyle::SP_MediaStop, 228, 18);
    label(g, QStringLiteral("进退 "), 262, 22);
    Edit21 = place(new QLineEdit(g), "Edit21", 288, 18, 28, 21);
    Edit21->setReadOnly(true);
    // 1 to 100 in steps of one; Edit21 beside it is read-only and shows the position.
    UpDown2 = place(new TUpDown(g), "UpDown2", 316, 18, 14, 21);
    UpDown2->setRange(1, 100);
    UpDown2->setAccessibleName(QStringLiteral("进退"));
    label(g, QStringLiteral("速度  "), 336, 22);
    Edit8 = place(new QLineEdit(g), "Edit8", 360, 18, 26, 21);
    Edit8->setReadOnly(true);
    // 500 to 2000 in steps of 100: the speed ratio times 1000, as FormCreate sets it, so a ratio
    // of 1.5 sits at 1500.
    UpDown1 = place(new TUpDown(g), "UpDown1", 386, 18, 14, 21);
    UpDown1->setRange(500, 2000);
    UpDown1->setIncrement(100);
    UpDown1->setAccessibleName(QStringLiteral("速度"));
}

// Engine signals first, then the list boxes, then each group's handlers through the connect*
// helpers.
void TForm_MainDemo::connectHandlers() {
    connect(VideoGrabber1, &TCaptureEngine::OnChangeVideoDevice, this,
            guardedSlot(this, &TForm_MainDemo::VideoGrabber1ChangeVideoDevice));
    connect(VideoGrabber1, &TCaptureEngine::OnChangeAudioDevice, this,
            guardedSlot(this, &TForm_MainDemo::VideoGrabber1ChangeAudioDevice));
    connect(VideoGrabber1, &TCaptureEngine::devicesListed, this,
            guardedSlot(this, &TForm_MainDemo::VideoGrabber1DevicesListed));
    connect(VideoGrabber1, &TCaptureEngine::OnErrorLog, this,
            guardedSlot(this, &TForm_MainDemo::VideoGrabber1ErrorLog));
    // Frames go straight to the video area, without guardedSlot.
    connect(VideoGrabber1, &TCaptureEngine::frameReady, VideoGrabber1Area, &VideoArea::showFrame);
    // Typing into a list box selects nothing: the handlers then pass -1, which the engine ignores.
    auto changed = [this](QComboBox *box, void (TForm_MainDemo::*handler)()) {
        connect(box, &QComboBox::activated, this, guardedSlot(this, handler));
        // Three cases: the current item's own text returns early; text matching no item clears the
        // selection without signals and runs the handler, which then passes -1; text equal to
        // another item runs the handler with the current index left unchanged.
        connect(box, &QComboBox::editTextChanged, this, [this, box, handler] {
            // A pick changes the text too; activated has handled it already.
            const int listed = box->findText(box->currentText());
            if (listed >= 0 && listed == box->currentIndex())
                return;
            if (listed < 0) {
                const QSignalBlocker quiet(box);
                box->setCurrentIndex(-1);
            }
            runGuarded([&] { (this->*handler)(); });
        });
    };
    changed(ComboBox2, &TForm_MainDemo::ComboBox2Change);
    changed(ComboBox1, &TForm_MainDemo::ComboBox1Change);
    changed(ComboBox7, &TForm_MainDemo::ComboBox7Change);
    changed(ComboBox8, &TForm_MainDemo::ComboBox8Change);
    changed(ComboBox9, &TForm_MainDemo::ComboBox9Change);
    changed(ComboBox3, &TForm_MainDemo::ComboBox3Change);
    changed(ComboBox4, &TForm_MainDemo::ComboBox4Change);
    changed(ComboBox10, &TForm_MainDemo::ComboBox10Change);
    connect(Button12, &QPushButton::clicked, this, guardedSlot(this, &TForm_MainDemo::Button12Click));
    connect(RadioGroup2, &TRadioGroup::clicked, this, guardedSlot(this, &TForm_MainDemo::RadioGroup2Click));
    connect(CheckBox6, &QCheckBox::clicked, this, guardedSlot(this, &TForm_MainDemo::CheckBox6Click));
    connect(Exit1, &QAction::triggered, this, guardedSlot(this, &TForm_MainDemo::Exit1Click));
    connectCaptureHandlers();
    connectPreviewHandlers();
    connectAudioHandlers();
    connectPlayerHandlers();
    connectDeviceHandlers();
    connectOverlayHandlers();
}

// Connects a button's click to a member handler through guardedSlot.
void TForm_MainDemo::onClick(QAbstractButton *button, void (TForm_MainDemo::*handler)()) {
    connect(button, &QAbstractButton::clicked, this, guardedSlot(this, handler));
}

// Fills the device lists, copies each engine setting into its control, then loads the skin and
// refits the captions last. setItemIndex emits clicked when the index changes, so any handler
// connected to these groups runs here too.
void TForm_MainDemo::FormCreate() {
    TCaptureEngine &engine = *VideoGrabber1;
    VideoGrabber1DevicesListed();

    CheckBox1->setChecked(engine.AVICaptureCanPause);
    CheckBox2->setChecked(engine.Visible);
    CheckBox3->setChecked(engine.AudioCapture);
    CheckBox4->setChecked(engine.ColorKeyEnabled);
    CheckBox5->setChecked(engine.AudioRendering);
    CheckBox7->setChecked(engine.PreallocCapFileEnabled);
    CheckBox8->setChecked(engine.AVIFormatOpenDML);
    CheckBox10->setChecked(engine.ReducePreviewCPULoad);
    CheckBox15->setChecked(engine.DVNativeInterleavedToAVI);

    Edit2->setText(engine.StoragePath());
    Edit3->setText(QString::number(engine.PreallocCapFileSizeInMB));
    Edit8->setText(QString::number(engine.PlayerSpeedRatio));
    Edit11->setText(QString::number(engine.PreviewZoomSize) + QLatin1Char('%'));

    RadioGroup1->setItemIndex(engine.CompressionType);
    RadioGroup3->setItemIndex(engine.CompressionMode);
    RadioGroup4->setItemIndex(engine.FrameGrabber);
    RadioGroup7->setItemIndex(engine.AutoFileName);

    // The ratio times 1000, rounded: 1.0 becomes 1000, inside UpDown1's 500 to 2000.
    UpDown1->setPosition(qRound(engine.PlayerSpeedRatio * 1000));
    UpDown2->setPosition(qRound(engine.PlayerFastSeekSpeedRatio));
    // Shows the position UpDown2 holds after setPosition, not the engine value itself.
    Edit21->setText(QString::number(UpDown2->position()));

    AutoRefreshPreview1->setChecked(engine.AutoRefreshPreview);
    AutoStartPlayer1->setChecked(engine.AutoStartPlayer);

    // config.ini in the program folder; the skin path is stored in Windows form and converted to a
    // local path before loading.
    const IniFile config(programFolder() + QStringLiteral("config.ini"));
    SkinData1.loadFromFile(
        localPathFromWindowsText(config.readString(QStringLiteral("skin"), QStringLiteral("path"))));
    // Activated here if loading left the skin inactive.
    if (!SkinData1.active())
        SkinData1.setActive(true);
    // The controls are placed by hand: where the skin's padding or font needs more room, they get it.
    fitCaptions(this);
}

// Refills a list, one item per line of listText, and selects index, with the list's signals
// blocked so that no handler sends the index back to the engine. An empty list is left at -1, and
// the cursor goes to 0 so a long name shows its beginning.
void TForm_MainDemo::FillComboBox(QComboBox *box, const QString &listText, int index) {
    const QSignalBlocker quiet(box);
    box->clearEditText();
    box->clear();
    box->addItems(linesOf(listText));
    if (box->count() > 0)
        box->setCurrentIndex(index);
    else
        box->setCurrentIndex(-1);
    if (box->lineEdit())
        box->lineEdit()->setCursorPosition(0);
}

// Enables each control from the engine's capabilities and state, and passes the frame-grabber
// state on to those of the three dialogs already created.
void TForm_MainDemo::UpdateControls() {
    const TCaptureEngine &engine = *VideoGrabber1;
    const CaptureCapabilities can = engine.capabilities();
    const bool frameGrabberOn = engine.FrameGrabber != fg_Disabled;
    CheckBox9->setChecked(engine.VideoPortEnabled);
    CheckBox9->setEnabled(can.videoPort);
    CheckBox12->setChecked(engine.DVReduceFrameRate);
    CheckBox12->setEnabled(can.digitalVideo);
    CheckBox14->setChecked(engine.DVUseExternalAudio);
    CheckBox14->setEnabled(can.digitalVideo);
    CheckBox15->setEnabled(can.digitalVideo);
    Edit1->setEnabled(!can.digitalVideo);
    Button12->setEnabled(!can.digitalVideo);
    Edit5->setEnabled(can.externalTransport);
    Button1->setEnabled(engine.AVICaptureCanPause);
    Button3->setEnabled(!can.digitalVideo);
    Button5->setEnabled(frameGrabberOn);
    Button11->setEnabled(can.cameraControl);
    Button13->setEnabled(can.videoQuality);
    Button14->setEnabled(engine.AVICaptureCanPause);
    Button25->setEnabled(frameGrabberOn);
    Button26->setEnabled(can.videoControl);
    Button27->setEnabled(can.tvTuner);
    ComboBox8->setEnabled(can.analogVideoDecoder);
    ComboBox9->setEnabled(can.videoCrossbar);
    // Both enabled first, so that turning audio capture back on frees RadioGroup1 again.
    RadioGroup3->setEnabled(true);
    RadioGroup1->setEnabled(true);
    // Without audio capture, compression type goes to item 0 and is locked; setItemIndex emits
    // clicked when it was on another item.
    if (!engine.AudioCapture) {
        RadioGroup1->setItemIndex(0);
        RadioGroup1->setEnabled(false);
    }
    // The mask goes through only when video control is supported; otherwise the dialog gets 0.
    if (Form_VideoControl)
        Form_VideoControl->enableFor(can.videoControl ? can.videoControlMask : 0);
    if (Form_DrawOverFrames)
        Form_DrawOverFrames->enableFor(frameGrabberOn);
    if (Form_FrameCapture)
        Form_FrameCapture->enableFor(frameGrabberOn);
}

// Controls first; the device list is then set with its signals blocked so ComboBox2Change does not
// send the index back, and the new device's own lists are refilled last.
void TForm_MainDemo::VideoGrabber1ChangeVideoDevice() {
    TCaptureEngine &engine = *VideoGrabber1;
    UpdateControls();
    {
        const QSignalBlocker quiet(ComboBox2);
        ComboBox2->setCurrentIndex(engine.VideoDevice());
    }
    // Two decimals: 29.97 shows as "29.97", 30 as "30.00".
    Edit1->setText(QString::number(engine.FrameRate(), 'f', 2));
    if (Form_TVTuner)
        Form_TVTuner->RefreshTuner();
    FillComboBox(ComboBox1, engine.VideoSizes(), engine.VideoSize());
    FillComboBox(ComboBox7, engine.VideoSubtypes(), engine.VideoSubtype());
    FillComboBox(ComboBox8, engine.AnalogVideoStandards(), engine.AnalogVideoStandard());
    FillComboBox(ComboBox9, engine.VideoInputs(), engine.VideoInput());
}

// Refills the audio format and input lists and sets both volume bars from the new device.
void TForm_MainDemo::VideoGrabber1ChangeAudioDevice() {
    TCaptureEngine &engine = *VideoGrabber1;
    FillComboBox(ComboBox4, engine.AudioFormats(), engine.AudioFormat());
    FillComboBox(ComboBox10, engine.AudioInputs(), engine.AudioInput());
    TrackBar3->setValue(engine.AudioOutputVolume);
    TrackBar4->setValue(engine.AudioInputLevel);
}

// The four lists that depend on the installed devices and compressors rather than on the current
// device.
void TForm_MainDemo::VideoGrabber1DevicesListed() {
    TCaptureEngine &engine = *VideoGrabber1;
    FillComboBox(ComboBox2, engine.VideoDevices(), engine.VideoDevice());
    FillComboBox(ComboBox3, engine.AudioDevices(), engine.AudioDevice());
    FillComboBox(ComboBox5, engine.AudioCompressors(), engine.AudioCompressor());
    FillComboBox(ComboBox6, engine.VideoCompressors(), engine.VideoCompressor());
}

// The first argument is not used; severity "warning" and message "x" log "[warning] x".
void TForm_MainDemo::VideoGrabber1ErrorLog(int, const QString &severity, const QString &message) {
    log(QLatin1Char('[') + severity + QStringLiteral("] ") + message);
}

void TForm_MainDemo::log(const QString &line) {
    Memo1->appendPlainText(line);
}

// Each list handler passes currentIndex, which is -1 after typed text that matches no item.
void TForm_MainDemo::ComboBox2Change() {
    VideoGrabber1->setVideoDevice(ComboBox2->currentIndex());
    showKeptWhileCapturing();
}
void TForm_MainDemo::ComboBox1Change() {
    VideoGrabber1->setVideoSize(ComboBox1->currentIndex());
    showKeptWhileCapturing();
}
void TForm_MainDemo::ComboBox7Change() {
    VideoGrabber1->setVideoSubtype(ComboBox7->currentIndex());
}
void TForm_MainDemo::ComboBox8Change() {
    VideoGrabber1->setAnalogVideoStandard(ComboBox8->currentIndex());
}
void TForm_MainDemo::ComboBox9Change() {
    VideoGrabber1->setVideoInput(ComboBox9->currentIndex());
}

// Text that is not a number sends 0; " 25 " is trimmed and sent as 25. The achieved rate is logged
// only while preview runs.
void TForm_MainDemo::Button12Click() {
    bool isNumber = false;
    const double rate = Edit1->text().trimmed().toDouble(&isNumber);
    VideoGrabber1->setFrameRate(isNumber ? rate : 0);
    if (VideoGrabber1->IsPreviewStarted())
        log(QStringLiteral("current frame rate: ") +
            QString::number(VideoGrabber1->CurrentFrameRate(), 'f', 2) + QStringLiteral(" fps."));
}

// An unchecked group (-1) returns before pixelSizes is indexed. Item 0 sends {0, 0} and enables
// ComboBox1; any other item sends its size with the stretch flag and disables ComboBox1.
void TForm_MainDemo::RadioGroup2Click() {
    const int item = RadioGroup2->itemIndex();
    if (item < 0)
        return;
    VideoGrabber1->setVideoSizeInPixels(pixelSizes[item], CheckBox6->isChecked());
    showKeptWhileCapturing();
    ComboBox1->setEnabled(RadioGroup2->itemIndex() == 0);
}

void TForm_MainDemo::showKeptWhileCapturing() {
    // The engine refuses to rebuild a recording's pipeline; the controls go back to what it kept.
    TCaptureEngine &engine = *VideoGrabber1;
    // Nothing to restore unless a recording is running.
    if (!engine.IsCapturing())
        return;
    // Without these blockers, setItemIndex's clicked would run RadioGroup2Click, which calls this
    // method again.
    const QSignalBlocker quietDevice(ComboBox2), quietSize(ComboBox1), quietPixels(RadioGroup2),
        quietStretch(CheckBox6);
    ComboBox2->setCurrentIndex(engine.VideoDevice());
    ComboBox1->setCurrentIndex(engine.VideoSize());
    // An exact size match checks its item, and an empty requested size checks item 0; a size
    // matching no item leaves the group as it was.
    for (int item = 0; item < int(std::size(pixelSizes)); ++item)
        if (pixelSizes[item] == engine.requestedVideoSize() ||
            (item == 0 && engine.requestedVideoSize().isEmpty()))
            RadioGroup2->setItemIndex(item);
    CheckBox6->setChecked(engine.stretchRequested());
}

// The stretch flag goes to the engine only together with a pixel size, so the size handler sends
// both again.
void TForm_MainDemo::CheckBox6Click() {
    RadioGroup2Click();
}

// Preview stops before the application quits.
void TForm_MainDemo::FormClose() {
    VideoGrabber1->StopPreview();
    QCoreApplication::quit();
}

void TForm_MainDemo::Exit1Click() {
    close();
}

// Full 738, smallest 648. E.g. 728 pixels available (768 less a 40-pixel task bar): 728 - 34 = 694
// lies between them, so the window opens 694 tall and the log gets 150 - 44 = 106.
QSize TForm_MainDemo::sizeFor(const QRect &available) {
    const int full = menuHeight + clientHeight + logHeight;
    const int smallest = menuHeight + clientHeight + smallestLogHeight;
    if (available.isEmpty())
        return {clientWidth, full};
    return {clientWidth, std::clamp(available.height() - frameAllowance, smallest, full)};
}

// E.g. an 800 x 700 window: wider 139, extra -38, so taller is 0 and log is 112, the log box 106
// tall after its 6-pixel gap.
void TForm_MainDemo::layoutVideo() {
    // The shipped layout at its full size; what the window grows by goes to the video area, what it
    // lacks is taken from the log.
    const int wider = width() - clientWidth;
    const int extra = height() - (menuHeight + clientHeight + logHeight);
    const int taller = std::max(0, extra);
    const int log = logHeight + std::min(0, extra);
    const int top = menuHeight;
    MainMenu1->setGeometry(0, 0, width(), menuHeight);
    TrackBar1->setGeometry(246, top + 167, 403 + wider, 22);
    TrackBar2->setGeometry(220, top + 118, 26, 397 + taller);
    // A detached video area has another parent and keeps its own geometry.
    if (VideoGrabber1Area->parentWidget() == this)
        VideoGrabber1Area->setGeometry(254, top + 191, 387 + wider, 318 + taller);
    Edit11->move(214, top + 518 + taller);
    Button18->move(254, top + 517 + taller);
    Button5->setGeometry(290, top + 517 + taller, 60, 23);
    Button25->setGeometry(354, top + 517 + taller, 60, 23);
    RadioGroup7->setGeometry(420, top + 510 + taller, 150, 40);
    Memo1->setGeometry(11, top + clientHeight + taller, width() - 22, log - 6);
}

// The base handler runs first, then the fixed layout is redone for the new size.
void TForm_MainDemo::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutVideo();
}

// The close is accepted whatever FormClose does.
void TForm_MainDemo::closeEvent(QCloseEvent *event) {
    runGuarded([this] { FormClose(); });
    event->accept();
}
