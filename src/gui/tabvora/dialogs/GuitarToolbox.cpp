/*
 * Builds the guitar toolbox dialog. Its tab widget hosts the separately built virtual guitar,
 * strumming and tuner pages, plus a fourth page that holds a WAV recorder, two buttons that start
 * voice-room programs, instruction labels and a painted diagram. Recording goes like this:
 * BtstartClick turns the radio groups' indices into a format, has Createwav prepare Temp.wav in
 * the program folder and starts the SoundRecorder. Its progress signal drives the time label and
 * level bar, and BtstopClick or a queued failure stops it. Button1Click then copies Temp.wav to a
 * chosen name on a worker. RadioGroup wraps a group box so its selection reads as an index, and
 * done() closes the recorder however the dialog ends.
 */
#include "GuitarToolbox.h"

#include "BusyState.h"
#include "CompanionProgram.h"
#include "Dialogs.h"
#include "EventHook.h"
#include "FreeNameCopy.h"
#include "HandlerGuard.h"
#include "ObjectNames.h"
#include "ProgramFolder.h"
#include "SoundRecorder.h"
#include "StrummingGuitarPage.h"
#include "TunerPage.h"
#include "VirtualGuitarPage.h"
#include "WaveTemplate.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// The instruction labels keep the blanks their captions end in.
const QString captionEnd = QStringLiteral("  ");

// adjustSize gives the label its text's size at once. The diagram reads rect() and width() right
// after creation to centre and right-align labels, before any layout has sized them.
QLabel *textLabel(QWidget *parent, const char *name, const QString &text) {
    auto *label = named(new QLabel(text, parent), name);
    label->adjustSize();
    return label;
}

// The pictures of the voice-room diagram, drawn small and plain.
enum class Picture { Server, Relay, Client };

// Every picture is drawn on a transparent 36-pixel square, the size pictureLabel fixes its label
// to. All coordinates below are pixels in that square.
QPixmap drawPicture(Picture picture) {
    constexpr int size = 36;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x33, 0x33, 0x33), 1.2));
    switch (picture) {
    case Picture::Server:
        // A tower with drive bays and a lamp.
        painter.setBrush(QColor(0xc8, 0xd0, 0xdc));
        painter.drawRoundedRect(QRectF(9, 2, 18, 32), 2, 2);
        painter.setBrush(QColor(0x70, 0x78, 0x88));
        // Three bays, 3 pixels high, start at y 6, 11 and 16, which puts them 5 apart inside the
        // tower body that spans y 2 to 34.
        for (int bay = 0; bay < 3; ++bay)
            painter.drawRect(QRectF(12, 6 + bay * 5, 12, 3));
        painter.setBrush(QColor(0x30, 0xc0, 0x40));
        painter.drawEllipse(QPointF(18, 28), 2, 2);
        break;
    case Picture::Relay: {
        // A globe: the connection passes through the network.
        painter.setBrush(QColor(0xa8, 0xd0, 0xf0));
        painter.drawEllipse(QRectF(3, 3, 30, 30));
        painter.setBrush(Qt::NoBrush);
        // This narrower ellipse shares the globe's centre (18, 18): x 11 to 25 against 3 to 33.
        // Drawn without fill, it is a meridian, and the three lines below are the equator and two
        // parallels.
        painter.drawEllipse(QRectF(11, 3, 14, 30));
        painter.drawLine(QPointF(3, 18), QPointF(33, 18));
        painter.drawLine(QPointF(6, 10), QPointF(30, 10));
        painter.drawLine(QPointF(6, 26), QPointF(30, 26));
        break;
    }
    case Picture::Client:
        // A desktop computer with a headset's microphone beside it.
        painter.setBrush(QColor(0xc8, 0xd0, 0xdc));
        painter.drawRoundedRect(QRectF(3, 4, 26, 19), 2, 2);
        painter.setBrush(QColor(0x40, 0x70, 0xb0));
        painter.drawRect(QRectF(6, 7, 20, 13));
        painter.setBrush(QColor(0xc8, 0xd0, 0xdc));
        painter.drawRect(QRectF(13, 23, 6, 5));
        painter.drawRect(QRectF(8, 28, 16, 3));
        painter.setBrush(QColor(0x33, 0x33, 0x33));
        // The microphone, x 29 to 34, sits just past the monitor's right edge at x 29 and still
        // inside the 36-pixel square.
        painter.drawEllipse(QRectF(29, 16, 5, 8));
        break;
    }
    return pixmap;
}

// The fixed size matches drawPicture's square, so positions computed from a picture's top-left
// corner stay exact.
QLabel *pictureLabel(QWidget *parent, const char *name, Picture picture, const QString &accessibleName) {
    auto *label = named(new QLabel(parent), name);
    label->setPixmap(drawPicture(picture));
    label->setFixedSize(36, 36);
    label->setAccessibleName(accessibleName);
    return label;
}

// How a voice room is put together: the server, the relay it is reached through, and two clients
// linked to the relay over the network.
class VoiceRoomDiagram : public QWidget {
public:
    // Children are placed by absolute coordinates with no layout, which is why the widget has a
    // fixed size. Each client picture's x is its point minus 18, centring the 36-pixel picture on
    // it: 28 gives x 10 to 46, and 262 gives 244 to 280, inside the width of 290. The relay
    // picture at y 58 ends at 94, which is relayBottom.
    explicit VoiceRoomDiagram(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("VoiceRoomDiagram"));
        setFixedSize(290, 200);
        const QString server = QStringLiteral("语音服务端"), relay = QStringLiteral("虚拟代理连接"),
                      client = QStringLiteral("P2P语音客户端"), link = QStringLiteral("网络连接(TCP/IP)");
        pictureLabel(this, "Image1", Picture::Server, server)->move(127, 0);
        textLabel(this, "Label10", server)->move(169, 10);
        textLabel(this, "Label11", QStringLiteral("↓"))->move(140, 38);
        pictureLabel(this, "Image2", Picture::Relay, relay)->move(127, 58);
        textLabel(this, "Label12", relay)->move(169, 68);
        pictureLabel(this, "Image3", Picture::Client, client)->move(leftClient.x() - 18, leftClient.y());
        pictureLabel(this, "Image4", Picture::Client, client)->move(rightClient.x() - 18, rightClient.y());
        // Each link's label sits on the middle of its line, which passes behind it.
        for (const auto &[name, end] :
             {std::pair{"Label13", leftClient}, std::pair{"Label14", rightClient}}) {
            QLabel *label = textLabel(this, name, link);
            label->setAutoFillBackground(true);
            // QPoint division rounds each coordinate. The left link's middle is ((145+28)/2,
            // (94+140)/2), so 86.5 rounds to 87, giving (87, 117). Subtracting the label's own
            // centre, which is valid after adjustSize, centres the label there. Its filled
            // background covers the line beneath it.
            const QPoint middle = (relayBottom + end) / 2;
            label->move(middle - label->rect().center());
        }
        // The client names go at y 180, below the client pictures, which end at 140 + 36 = 176.
        textLabel(this, "Label15", client)->move(0, 180);
        QLabel *rightName = textLabel(this, "Label16", client);
        // Right-aligned using the width adjustSize gave the label, so its text ends at the
        // widget's right edge.
        rightName->move(width() - rightName->width(), 180);
    }

protected:
    // The lines take the palette's window-text colour, so they follow the theme. Child labels
    // paint after their parent, so the filled link labels cover the middle of each line.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
        painter.drawLine(relayBottom, leftClient);
        painter.drawLine(relayBottom, rightClient);
    }

private:
    // Where the lines meet the pictures: the relay's bottom and the clients' tops.
    static constexpr QPoint relayBottom{145, 94}, leftClient{28, 140}, rightClient{262, 140};
};

// Text-only tool buttons with a common minimum width of 75, so the two voice-room buttons line up
// in their row.
QToolButton *speedButton(QWidget *parent, const char *name, const QString &caption) {
    auto *button = named(new QToolButton(parent), name);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMinimumWidth(75);
    return button;
}

// The zero-margin vertical layout lets a hosted page fill its tab. TabSheet4 is not made this way,
// because it receives its own QHBoxLayout later and a widget can hold only one layout.
QWidget *toolPage(const char *name) {
    auto *page = named(new QWidget, name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return page;
}

} // namespace

// Each button's id is its position in items, so the group's checkedId doubles as the selected
// index.
RadioGroup::RadioGroup(const QString &caption, const QStringList &items, QWidget *parent)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this)) {
    auto *column = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto *item = new QRadioButton(items[i], this);
        buttons_->addButton(item, i);
        column->addWidget(item);
    }
}

// Returns -1 when no button is checked.
int RadioGroup::itemIndex() const {
    return buttons_->checkedId();
}

// Any index with no button, such as -1 or 3 in a three-item group, clears the selection. An
// exclusive group will not let its checked button be unchecked, hence the toggle below. When
// nothing is checked, there is nothing to do.
void RadioGroup::setItemIndex(int index) {
    if (QAbstractButton *item = buttons_->button(index)) {
        item->setChecked(true);
    } else if (QAbstractButton *checked = buttons_->checkedButton()) {
        // No selection at all: the group lets go of its one checked button for a moment.
        buttons_->setExclusive(false);
        checked->setChecked(false);
        buttons_->setExclusive(true);
    }
}

QStringList RadioGroup::items() const {
    QStringList texts;
    for (const QAbstractButton *item : buttons_->buttons())
        texts << item->text();
    return texts;
}

TForm4::TForm4(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      MediaPlayer1(named(new SoundRecorder(this), "MediaPlayer1")) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("吉他工具箱"));
    resize(615, 500);

    PageControl1 = named(new QTabWidget(this), "PageControl1");
    TabSheet1 = toolPage("TabSheet1");
    TabSheet7 = toolPage("TabSheet7");
    TabSheet3 = toolPage("TabSheet3");
    TabSheet4 = named(new QWidget, "TabSheet4");
    PageControl1->addTab(TabSheet1, QStringLiteral("虚拟吉他"));
    PageControl1->addTab(TabSheet7, QStringLiteral("赖人吉他"));
    PageControl1->addTab(TabSheet3, QStringLiteral("吉他调音器"));
    PageControl1->addTab(TabSheet4, QStringLiteral("多人语音"));
    virtualGuitarPage = new VirtualGuitarPage(TabSheet1);
    // The layout found here is the zero-margin one that toolPage installed.
    TabSheet1->layout()->addWidget(virtualGuitarPage);
    strummingGuitarPage = new StrummingGuitarPage(TabSheet7);
    TabSheet7->layout()->addWidget(strummingGuitarPage);
    tunerPage = new TunerPage(TabSheet3);
    TabSheet3->layout()->addWidget(tunerPage);
    (new QVBoxLayout(this))->addWidget(PageControl1);

    // The recorder.
    GroupBox1 = named(new QGroupBox(QStringLiteral("录音机"), TabSheet4), "GroupBox1");
    Button1 = named(new QPushButton(QStringLiteral("录制"), GroupBox1), "Button1");
    Button2 = named(new QPushButton(QStringLiteral("停止"), GroupBox1), "Button2");
    Button3 = named(new QPushButton(QStringLiteral("保存"), GroupBox1), "Button3");
    spl = named(
        new RadioGroup(QStringLiteral("质量"),
                       {QStringLiteral("11025 Hz"), QStringLiteral("22050 Hz"), QStringLiteral("44100 Hz")},
                       GroupBox1),
        "spl");
    // Index 2 selects 44100 Hz by default.
    spl->setItemIndex(2);
    // Channels and sample width are settings the user never sees: recordings are stereo, 16-bit.
    ssd = named(new RadioGroup(QStringLiteral("声道"), {QStringLiteral("单声道"), QStringLiteral("立体声")},
                               GroupBox1),
                "ssd");
    // Index 1 is stereo and syz's index 1 is 16-bit. Both groups are hidden, so BtstartClick reads
    // these defaults unless code changes them.
    ssd->setItemIndex(1);
    syz = named(
        new RadioGroup(QStringLiteral("音质"), {QStringLiteral("8位"), QStringLiteral("16位")}, GroupBox1),
        "syz");
    syz->setItemIndex(1);
    ssd->hide();
    syz->hide();
    auto *recorderButtons = new QVBoxLayout;
    for (QPushButton *button : {Button1, Button2, Button3})
        recorderButtons->addWidget(button);
    recorderButtons->addStretch(1);
    recordingTime = named(new QLabel(QStringLiteral("00:00"), GroupBox1), "recordingTime");
    recordingTime->setAccessibleName(QStringLiteral("录音时长"));
    recordingLevel = named(new QProgressBar(GroupBox1), "recordingLevel");
    recordingLevel->setRange(0, 100);
    recordingLevel->setValue(0);
    recordingLevel->setTextVisible(false);
    recordingLevel->setMaximumHeight(12);
    recordingLevel->setAccessibleName(QStringLiteral("录音音量"));
    auto *recorderSettings = new QVBoxLayout;
    recorderSettings->addWidget(spl, 1);
    recorderSettings->addWidget(recordingTime);
    recorderSettings->addWidget(recordingLevel);
    auto *recorder = new QHBoxLayout(GroupBox1);
    recorder->addLayout(recorderButtons);
    recorder->addLayout(recorderSettings, 1);

    // The voice room.
    GroupBox2 = named(new QGroupBox(QStringLiteral("语音室"), TabSheet4), "GroupBox2");
    SpeedButton1 = speedButton(GroupBox2, "SpeedButton1", QStringLiteral("客户端"));
    SpeedButton2 = speedButton(GroupBox2, "SpeedButton2", QStringLiteral("服务端"));
    auto *roomText = textLabel(
        GroupBox2, "Label9",
        QStringLiteral(
            "语音室允许你通过服务端发起多人语音，只需要将本机IP和设好的用户名、密码给客户端连接。"));
    roomText->setWordWrap(true);
    auto *roomButtons = new QHBoxLayout;
    roomButtons->addWidget(SpeedButton1);
    roomButtons->addWidget(SpeedButton2);
    roomButtons->addStretch(1);
    auto *room = new QVBoxLayout(GroupBox2);
    room->addLayout(roomButtons);
    room->addWidget(roomText);

    auto *left = new QVBoxLayout;
    left->addWidget(GroupBox1);
    left->addWidget(GroupBox2);
    left->addStretch(1);

    // The instructions, around the diagram.
    auto *right = new QVBoxLayout;
    right->setSpacing(4);
    const std::pair<const char *, const char *> steps[] = {
        {"Label1", "简单三步轻松搭建你的语音演奏室："},
        {"Label2", "1.启动服务端点击\"本机IP\"获取IP地址"},
        {"Label3", "2.再点\"用户\"增加客户端用户和密码"},
        {"Label4", "3.将你的本机IP和用户帐号发给对方"},
    };
    const std::pair<const char *, const char *> notes[] = {
        {"Label5", "注意事项："},
        {"Label6", "如果你是在局域网中请先设置好路由器"},
        {"Label7", "在路由器中启动DMZ主机并设成你的IP"},
        {"Label8", "最后别忘了你自已也要登陆客户端"},
    };
    for (const auto &[name, text] : steps)
        right->addWidget(textLabel(TabSheet4, name, QString::fromUtf8(text) + captionEnd));
    right->addSpacing(6);
    right->addWidget(new VoiceRoomDiagram(TabSheet4), 0, Qt::AlignHCenter);
    right->addSpacing(6);
    for (const auto &[name, text] : notes)
        right->addWidget(textLabel(TabSheet4, name, QString::fromUtf8(text) + captionEnd));
    right->addStretch(1);

    auto *page = new QHBoxLayout(TabSheet4);
    page->addLayout(left, 1);
    page->addSpacing(8);
    page->addLayout(right, 1);

    // The dialog opens on the recorder and voice-room page.
    PageControl1->setCurrentWidget(TabSheet4);
    // Centring uses the size set by resize above and skips the move when there is no primary
    // screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(MediaPlayer1, &SoundRecorder::progress, this, &TForm4::MediaPlayer1Progress);
    // Queued: the recorder has finished reporting before the handler stops it.
    connect(MediaPlayer1, &SoundRecorder::failed, this, &TForm4::MediaPlayer1Failed, Qt::QueuedConnection);
    connect(Button1, &QPushButton::clicked, this, guardedSlot(this, &TForm4::BtstartClick));
    connect(Button2, &QPushButton::clicked, this, guardedSlot(this, &TForm4::BtstopClick));
    connect(Button3, &QPushButton::clicked, this, guardedSlot(this, &TForm4::Button1Click));
    connect(SpeedButton1, &QToolButton::clicked, this, guardedSlot(this, &TForm4::SpeedButton1Click));
    connect(SpeedButton2, &QToolButton::clicked, this, guardedSlot(this, &TForm4::SpeedButton2Click));
    // The hook is installed on the application, so it sees events for every object and not only
    // this dialog's.
    installEventHook(qApp, this, [this](QObject *receiver, QEvent *event) {
        return ApplicationEvents1Message(receiver, event);
    });
}

TForm4::~TForm4() = default;

// A fixed path: each recording overwrites the previous one, and Button1Click copies from here.
QString TForm4::recordingFile() {
    return programFolder() + QStringLiteral("Temp.wav");
}

void TForm4::BtstartClick() {
    // Index 1 gives 22050 and index 2 gives 44100; any other index, including -1 for no selection,
    // gives 11025. Likewise channels is 1 only for index 0, and bits is 8 only for index 0.
    const int samplesPerSecond = spl->itemIndex() == 1 ? 22050 : spl->itemIndex() == 2 ? 44100 : 11025;
    const int channels = ssd->itemIndex() == 0 ? 1 : 2;
    const int bitsPerSample = syz->itemIndex() == 0 ? 8 : 16;
    try {
        // Createwav runs first so the file is ready before the recorder opens it. An exception
        // from either call lands in the catch, which leaves the stop button disabled.
        Createwav(channels, bitsPerSample, samplesPerSecond, recordingFile());
        MediaPlayer1->start(recordingFile());
        // The buttons change only once both calls have succeeded.
        Button1->setEnabled(false);
        Button2->setEnabled(true);
        recordingTime->setText(QStringLiteral("00:00"));
        recordingLevel->setValue(0);
    } catch (const std::exception &) {
        Button1->setEnabled(true);
        Button2->setEnabled(false);
        Button3->setEnabled(true);
        Dialogs::current().messageBox(QStringLiteral("错误"), QStringLiteral("媒体设备初始化失败！"),
                                      Dialogs::Icon::Error, Dialogs::Buttons::Ok);
    }
}

// Whether or not stop throws, the record button is enabled again and stop disabled afterwards.
void TForm4::BtstopClick() {
    try {
        MediaPlayer1->stop();
        Dialogs::current().messageBox(QStringLiteral("信息"), QStringLiteral("声音录制完毕!"),
                                      Dialogs::Icon::Information, Dialogs::Buttons::Ok);
    } catch (const std::exception &) {
        Dialogs::current().messageBox(QStringLiteral("错误"), QStringLiteral("保存声音文件出错!"),
                                      Dialogs::Icon::Error, Dialogs::Buttons::Ok);
    }
    Button1->setEnabled(true);
    Button2->setEnabled(false);
}

void TForm4::MediaPlayer1Progress() {
    // Seconds are truncated to a whole number. For example, 125 becomes "02:05". The field width
    // pads but does not cut, so 6000 seconds shows "100:00".
    const int seconds = int(MediaPlayer1->recordedSeconds());
    recordingTime->setText(QStringLiteral("%1:%2")
                               .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                               .arg(seconds % 60, 2, 10, QLatin1Char('0')));
    // The level is scaled by 100 and rounded, so 0.42 shows as 42 on the 0–100 bar.
    recordingLevel->setValue(qRound(MediaPlayer1->inputLevel() * 100));
}

void TForm4::MediaPlayer1Failed(const QString &reason) {
    // What came before the break stays in Temp.wav, whole; the failure was just told, so the stop
    // that finishes the file says nothing more.
    try {
        // An exception from this stop is swallowed, so the buttons are still reset and the reason
        // is still shown.
        MediaPlayer1->stop();
    } catch (const std::exception &) {
    }
    Button1->setEnabled(true);
    Button2->setEnabled(false);
    recordingLevel->setValue(0);
    Dialogs::current().messageBox(
        QStringLiteral("错误"),
        QStringLiteral("录音中断：%1\n请检查麦克风是否已插好、在系统声音设置中已打开并"
                       "选为输入设备（例如在 pavucontrol 的“输入设备”页），再点“录制”。")
            .arg(reason),
        Dialogs::Icon::Error, Dialogs::Buttons::Ok);
}

// An empty name means the save dialog was dismissed, and nothing is copied.
void TForm4::Button1Click() {
    const QString chosen = Dialogs::current().saveFile(
        QStringLiteral("选择保存路径和文件名"), QStringLiteral("音频文件(*.wav)|*.wav"), programFolder());
    // For example, "take" becomes "take.wav" and "take.wav" becomes "take.wav.wav".
    if (chosen.isEmpty())
        return;
    // Always appended, also to a name that already ends in it.
    const QString target = chosen + QStringLiteral(".wav");
    // The copy runs on a worker; the toolbox and its window take no command meanwhile.
    BusyState::of(this).run(
        this, {.heldBack = {TabSheet4}},
        [source = recordingFile(), target](BusyWork &) { copyWithoutOverwriting(source, target); },
        [](BusyOutcome<void> copied) {
            // Success is reported only when the outcome carries no failure from the worker's copy.
            if (!copied.failure)
                Dialogs::current().messageBox(QStringLiteral("信息"), QStringLiteral("\r\n 文件保存成功！"),
                                              Dialogs::Icon::Information, Dialogs::Buttons::Yes);
            else
                Dialogs::current().messageBox(QStringLiteral("警告"), QStringLiteral("\r\n 文件保存失败！"),
                                              Dialogs::Icon::Warning, Dialogs::Buttons::Yes);
        });
}

// A voice-room program that is missing starts nothing; the user is told where it belongs.
namespace {
// When startCompanionProgram returns false, the warning names the missing program and the
// executable folder in native separators.
void startVoiceRoomProgram(const QString &name, const QString &what) {
    if (!startCompanionProgram(name))
        showWarning(QStringLiteral(
                        "找不到语音室的%1程序 %2。\n请把它安装到程序目录 %3 或系统路径（PATH）中的目录里。")
                        .arg(what, name, QDir::toNativeSeparators(executableFolder())));
}
} // namespace

// The client and server buttons differ only in the program name and the word used in the warning.
void TForm4::SpeedButton1Click() {
    startVoiceRoomProgram(QStringLiteral("Client.dll"), QStringLiteral("客户端"));
}

void TForm4::SpeedButton2Click() {
    startVoiceRoomProgram(QStringLiteral("Server.dll"), QStringLiteral("服务端"));
}

// Closing the recorder here also covers a recording still running when the dialog ends.
void TForm4::FormClose() {
    MediaPlayer1->close();
}

// Accept, reject and the title bar's close button all end up in done, so the recorder is closed
// whichever way the dialog is left.
void TForm4::done(int result) {
    FormClose();
    QDialog::done(result);
}

// The receiver is ignored. The result is true for every right-button press, double-click and
// release, and false for all other events, including left and middle buttons.
bool TForm4::ApplicationEvents1Message(QObject *, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        return static_cast<QMouseEvent *>(event)->button() == Qt::RightButton;
    default:
        return false;
    }
}
