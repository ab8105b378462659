/*
 * Shows a score picture in a maximized window with a bar for the metronome, automatic scrolling,
 * zoom and view modes. The picture, and during half-page turning a second one below it, sit on a
 * canvas inside a scroll area; placePicture() sizes them by the view mode, centres them and sizes
 * the canvas, and runs again on each resize of the window or the scroll area. An application-wide
 * key hook sends page-turn keys to FormKeyDown() before the window's controls see them. The
 * metronome and auto-scroll switches release each other, sounded beats light an indicator timed to
 * when they are heard, and closing stops the metronome and its light.
 */
#include "FullScreenBrowser.h"

#include "AnnotationOverlay.h"
#include "AutoScroll.h"
#include "BrowserRules.h"
#include "Dialogs.h"
#include "EventHook.h"
#include "HandlerGuard.h"
#include "Metronome.h"
#include "ObjectNames.h"
#include "PictureControl.h"
#include "Sounds.h"
#include "ViewSettings.h"
#include "WindowWheel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Pixels moved per wheel notch and per scroll-bar step.
constexpr int wheelLine = 8;
// Shown when the speed box is empty or its speed is refused.
const QString speedMessage = QStringLiteral("请输入一个有效的数值，在1到220之间");
// How long the beat light stays lit, in milliseconds.
constexpr int beatLightMs = 100;

// A checkable text button, used for the two switches.
QToolButton *switchButton(QWidget *parent, const char *name, const QString &text) {
    auto *button = named(new QToolButton(parent), name);
    button->setText(text);
    button->setCheckable(true);
    button->setAccessibleName(text);
    return button;
}

// An icon button drawn from the style's standard pictures, its hint doubling as tooltip, status
// tip and accessible name.
QToolButton *zoomButton(QWidget *parent, const char *name, const QString &hint,
                        QStyle::StandardPixmap glyph) {
    auto *button = named(new QToolButton(parent), name);
    button->setIcon(parent->style()->standardIcon(glyph));
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setAccessibleName(hint);
    return button;
}

// Keys a text box needs for its editing: they stay with the speed or sound box while it has the
// focus. Every other page-turn key turns the page wherever the focus is.
bool editsText(const QObject *receiver, int key) {
    // Keys sent to anything other than a line edit go to the page-turn handler.
    if (!qobject_cast<const QLineEdit *>(receiver))
        return false;
    // A mark's text takes every key until Enter or Escape ends it.
    if (receiver->objectName() == QLatin1String("MarkTextEdit"))
        return true;
    // Keys that move the cursor or type characters a speed or a sound name may need.
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Space:
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        return true;
    default:
        return false;
    }
}

} // namespace

// Builds the bar's controls before laying them out, then wires the scroller, metronome and beat
// light, and places the picture last, once every part it uses exists.
TForm3::TForm3(const QImage &picture, QWidget *parent)
    : QDialog(parent, Qt::Window), ScrollBox1(named(new QScrollArea(this), "ScrollBox1")),
      Image1(named(new TImage, "Image1")), Panel1(named(new QWidget(this), "Panel1")),
      Timer2(named(new Metronome(this), "Timer2")), canvas_(new QWidget), scroller_(new AutoScroll(this)) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("浏览曲谱"));
    // Maximizing is the window manager's to grant; where none does, the window still covers the
    // screen the main window is on.
    if (const QScreen *shownOn = parent ? parent->screen() : QGuiApplication::primaryScreen())
        setGeometry(shownOn->availableGeometry());
    setWindowState(Qt::WindowMaximized);

    // The picture sits on a canvas of its own, so that dragging can move it anywhere on it.
    canvas_->setObjectName(QStringLiteral("Canvas"));
    // The canvas, not the picture, is the scroll area's widget, so the picture can be centred or
    // dragged anywhere on it.
    Image1->setParent(canvas_);
    Image1->setAutoSize(true);
    Image1->setStretch(true);
    Image1->setPicture(picture);
    Image1->setCursor(Qt::OpenHandCursor);
    Image1->setAccessibleName(QStringLiteral("曲谱"));
    ScrollBox1->setWidget(canvas_);
    ScrollBox1->verticalScrollBar()->setSingleStep(wheelLine);
    ScrollBox1->horizontalScrollBar()->setSingleStep(wheelLine);
    ScrollBox1->setBackgroundRole(QPalette::Window);

    Panel1->setFixedHeight(35);
    ComboBox1 = named(new QComboBox(Panel1), "ComboBox1");
    ComboBox1->setEditable(true);
    // The default sound is listed first and chosen; the box stays editable for other names.
    ComboBox1->addItem(Metronome::defaultSound());
    ComboBox1->addItems(metronomeSoundNames());
    ComboBox1->setCurrentText(Metronome::defaultSound());
    ComboBox1->setAccessibleName(QStringLiteral("节拍声音"));
    Label2 = named(new QLabel(QStringLiteral("速度：  "), Panel1), "Label2");
    Edit1 = named(new QLineEdit(QStringLiteral("60"), Panel1), "Edit1");
    Edit1->setFixedWidth(50);
    Label2->setBuddy(Edit1);
    SpeedButton4 = switchButton(Panel1, "SpeedButton4", QStringLiteral("节拍器"));
    Label3 = named(new QLabel(QStringLiteral("自动播谱   "), Panel1), "Label3");
    TrackBar1 = named(new QSlider(Qt::Horizontal, Panel1), "TrackBar1");
    // The slider's 0 to 10 positions feed the scroller's step, starting at 2.
    TrackBar1->setRange(0, 10);
    TrackBar1->setValue(2);
    TrackBar1->setFixedWidth(120);
    TrackBar1->setAccessibleName(QStringLiteral("播谱速度"));
    Label3->setBuddy(TrackBar1);
    SpeedButton5 = switchButton(Panel1, "SpeedButton5", QStringLiteral("自动播谱"));
    SpeedButton1 = zoomButton(Panel1, "SpeedButton1", QStringLiteral("放大"), QStyle::SP_ArrowUp);
    SpeedButton2 = zoomButton(Panel1, "SpeedButton2", QStringLiteral("缩小"), QStyle::SP_ArrowDown);
    SpeedButton3 =
        zoomButton(Panel1, "SpeedButton3", QStringLiteral("等大"), QStyle::SP_TitleBarNormalButton);
    Label1 = named(new QLabel(Panel1), "Label1");
    // Hidden; SpeedButton4Click writes the beat interval into it.
    Label1->setVisible(false);
    BeatLight = named(new QLabel(QStringLiteral("●"), Panel1), "BeatLight");
    BeatLight->setAccessibleName(QStringLiteral("节拍指示"));
    BeatLight->setToolTip(QStringLiteral("节拍指示"));
    BeatLight->setAlignment(Qt::AlignCenter);
    BeatLight->setFixedWidth(24);
    // The light starts unlit.
    BeatLightOff();
    // Created before the bar is laid out, because the fit and half-page buttons made here are
    // added to it.
    createViewModeItems();
    createTurningParts();

    auto *bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(4, 2, 4, 2);
    for (QWidget *widget : std::initializer_list<QWidget *>{
             ComboBox1, Label2, Edit1, SpeedButton4, BeatLight, Label3, TrackBar1, SpeedButton5, SpeedButton1,
             SpeedButton2, SpeedButton3, FitWidthButton, FitPageButton, HalfPageButton})
        bar->addWidget(widget);
    bar->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ScrollBox1, 1);
    layout->addWidget(Panel1);
    createMarkParts();

    // The scroller's own timer, named so that it can be found like the form's other parts.
    Timer1 = named(scroller_->timer(), "Timer1");
    BeatLightTimer = named(new QTimer(this), "BeatLightTimer");
    // Single-shot and precise, as it waits once for one beat to reach the output.
    BeatLightTimer->setSingleShot(true);
    BeatLightTimer->setTimerType(Qt::PreciseTimer);
    beatLightOff_ = new QTimer(this);
    beatLightOff_->setSingleShot(true);
    beatLightOff_->setInterval(beatLightMs);
    // The scroller and the metronome follow their switches, the speed slider and the sound choice.
    scroller_->setStep(TrackBar1->value());
    connect(TrackBar1, &QSlider::valueChanged, scroller_, &AutoScroll::setStep);
    connect(SpeedButton5, &QToolButton::toggled, scroller_, &AutoScroll::setEngaged);
    connect(scroller_, &AutoScroll::scrollBy, this, &TForm3::scrollOnOrTurn);
    connect(Timer1, &QTimer::timeout, this, guardedSlot(this, &TForm3::Timer1Timer));
    // The light is scheduled only for a sounded beat, and only while the metronome is still
    // running after the tick.
    connect(Timer2, &Metronome::beat, this, [this](qint64 streamTimeNs, bool sounded) {
        runGuarded([&] {
            Timer2Timer();
            if (sounded && Timer2->isRunning())
                ShowBeat(streamTimeNs);
        });
    });
    connect(BeatLightTimer, &QTimer::timeout, this, guardedSlot(this, &TForm3::BeatHeard));
    connect(beatLightOff_, &QTimer::timeout, this, guardedSlot(this, &TForm3::BeatLightOff));
    // Set once by hand, since the connection below only passes on later changes.
    Timer2->setSound(ComboBox1->currentText());
    connect(ComboBox1, &QComboBox::currentTextChanged, Timer2, &Metronome::setSound);
    connect(SpeedButton4, &QToolButton::toggled, Timer2, &Metronome::setEngaged);
    connect(Timer2, &Metronome::soundFailed, this, [] { QApplication::beep(); });

    connect(SpeedButton1, &QToolButton::clicked, this, guardedSlot(this, &TForm3::SpeedButton1Click));
    connect(SpeedButton2, &QToolButton::clicked, this, guardedSlot(this, &TForm3::SpeedButton2Click));
    connect(SpeedButton3, &QToolButton::clicked, this, guardedSlot(this, &TForm3::SpeedButton3Click));
    connect(SpeedButton4, &QToolButton::clicked, this, guardedSlot(this, &TForm3::SpeedButton4Click));
    connect(SpeedButton5, &QToolButton::clicked, this, guardedSlot(this, &TForm3::SpeedButton5Click));
    onWindowWheel(this, guardedSlot(this, &TForm3::FormMouseWheel));
    leaveWheelToWindow(ScrollBox1);
    // Page-turn keys reach the window before any of its controls, so that Space cannot toggle a
    // switch nor an arrow move the speed slider or change the sound.
    installEventHook(QCoreApplication::instance(), this, [this](QObject *watched, QEvent *event) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() != QEvent::KeyPress || !widget || widget->window() != this)
            return false;
        const auto *press = static_cast<QKeyEvent *>(event);
        // Keys with Ctrl, Alt or Meta pass on so that shortcuts such as the view-mode keys still
        // work; a true answer consumes the key.
        if (press->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) ||
            editsText(watched, press->key()))
            return false;
        bool handled = false;
        runGuarded([&] { handled = FormKeyDown(press->key()); });
        return handled;
    });
    // The keys find the picture first; clicking a switch or zoom button takes the focus from the
    // speed and sound boxes, so that the keys turn pages again.
    for (QToolButton *button : {SpeedButton4, SpeedButton5, SpeedButton1, SpeedButton2, SpeedButton3,
                                FitWidthButton, FitPageButton, HalfPageButton})
        button->setFocusPolicy(Qt::StrongFocus);
    ScrollBox1->setFocus();
    // Watched for dragging with the mouse.
    Image1->installEventFilter(this);
    // The picture's box also changes inside the window (the marking tool bar comes and goes).
    ScrollBox1->installEventFilter(this);
    updateHint();
    placePicture();
}

TForm3::~TForm3() = default;

void TForm3::createViewModeItems() {
    BrowserPopupMenu = named(new QMenu(this), "BrowserPopupMenu");
    ViewModeGroup = named(new QActionGroup(this), "ViewModeGroup");
    // Exclusive but optional, so all three can be unchecked while the picture is freely zoomed.
    ViewModeGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    auto item = [this](const char *name, const QString &caption, const QKeySequence &keys) {
        QAction *action = named(new QAction(caption, this), name);
        action->setCheckable(true);
        action->setShortcut(keys);
        action->setShortcutVisibleInContextMenu(true);
        action->setStatusTip(caption);
        // The keys work wherever the focus is in the window.
        addAction(action);
        BrowserPopupMenu->addAction(action);
        return action;
    };
    FitWidthItem = item("FitWidthItem", QStringLiteral("适合宽度"), QKeySequence(Qt::CTRL | Qt::Key_1));
    FitPageItem = item("FitPageItem", QStringLiteral("适合页面"), QKeySequence(Qt::CTRL | Qt::Key_2));
    NaturalSizeItem = item("NaturalSizeItem", QStringLiteral("原始大小"), QKeySequence(Qt::CTRL | Qt::Key_0));
    for (QAction *mode : {FitWidthItem, FitPageItem, NaturalSizeItem})
        ViewModeGroup->addAction(mode);
    BrowserPopupMenu->addSeparator();
    HalfPageItem = item("HalfPageItem", QStringLiteral("半页翻页"), QKeySequence(Qt::CTRL | Qt::Key_H));
    // Half-page turning is a separate toggle outside the group, starting from the stored setting.
    HalfPageItem->setChecked(storedHalfPageTurning());
    showViewModeMark();

    // A bar button bound to the menu action, so its checked state follows the action; the tooltip
    // adds the shortcut in the platform's notation.
    auto button = [this](const char *name, QAction *action) {
        auto *shown = named(new QToolButton(Panel1), name);
        shown->setDefaultAction(action);
        shown->setToolTip(QStringLiteral("%1 (%2)").arg(
            action->text(), action->shortcut().toString(QKeySequence::NativeText)));
        shown->setAccessibleName(action->text());
        return shown;
    };
    FitWidthButton = button("FitWidthButton", FitWidthItem);
    FitPageButton = button("FitPageButton", FitPageItem);
    HalfPageButton = button("HalfPageButton", HalfPageItem);

    // The triggers run under the guard: a refused settings file is told, not lost.
    connect(FitWidthItem, &QAction::triggered, this, guardedSlot(this, &TForm3::FitWidthItemClick));
    connect(FitPageItem, &QAction::triggered, this, guardedSlot(this, &TForm3::FitPageItemClick));
    // Natural size from the menu takes the same path as the equal-size button.
    connect(NaturalSizeItem, &QAction::triggered, this, guardedSlot(this, &TForm3::SpeedButton3Click));
    connect(HalfPageItem, &QAction::triggered, this, guardedSlot(this, &TForm3::HalfPageItemClick));
    // Both the empty canvas and the picture open the same menu at the click point.
    canvas_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(canvas_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { BrowserPopupMenu->popup(canvas_->mapToGlobal(at)); });
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { BrowserPopupMenu->popup(Image1->mapToGlobal(at)); });
}

// Zooming calls this directly, so a switch to Free mode does not emit viewModeChosen; choices from
// the menu or buttons go through chooseViewMode(), which does.
void TForm3::setViewMode(ViewMode mode) {
    viewMode_ = mode;
    showViewModeMark();
    // Natural size is set here once; the fitting modes are sized in placePicture().
    if (mode == ViewMode::Natural)
        showNaturalSize(*Image1, zoomLimits_);
    // Any change of mode ends half-page turning before placing the picture.
    leaveHalfPage();
    placePicture();
}

void TForm3::chooseViewMode(ViewMode mode) {
    setViewMode(mode);
    emit viewModeChosen(mode);
}

// In Free mode all three are left unchecked.
void TForm3::showViewModeMark() {
    FitWidthItem->setChecked(viewMode_ == ViewMode::FitWidth);
    FitPageItem->setChecked(viewMode_ == ViewMode::FitPage);
    NaturalSizeItem->setChecked(viewMode_ == ViewMode::Natural);
}

void TForm3::FitWidthItemClick() {
    chooseViewMode(ViewMode::FitWidth);
}

void TForm3::FitPageItemClick() {
    chooseViewMode(ViewMode::FitPage);
}

void TForm3::sizeByMode(TImage &image) {
    // A true answer from fitPicture ends the sizing here.
    if (fitPicture(image, *ScrollBox1, viewMode_, zoomLimits_))
        return;
    // The later score of a half page shows at its own size unless a fitting mode is on.
    if (&image != Image1 || viewMode_ == ViewMode::Natural) {
        image.setAutoSize(true);
        image.setStretch(false);
    }
}

QSize TForm3::visibleFor(QSize content) const {
    // As the scroll box decides on its bars: one bar can make the other needed.
    const QSize area = ScrollBox1->maximumViewportSize();
    const int barWidth = ScrollBox1->verticalScrollBar()->sizeHint().width();
    const int barHeight = ScrollBox1->horizontalScrollBar()->sizeHint().height();
    // A bar takes room from the other direction: with an 800x600 area and 17-pixel bars, content
    // 810x590 needs a horizontal bar, which leaves 583 rows, so the vertical bar follows and the
    // answer is 783x583; content 790x590 needs neither and gets 800x600.
    bool vertical = content.height() > area.height();
    const bool horizontal = content.width() > area.width() - (vertical ? barWidth : 0);
    if (horizontal && !vertical)
        vertical = content.height() > area.height() - barHeight;
    return {area.width() - (vertical ? barWidth : 0), area.height() - (horizontal ? barHeight : 0)};
}

void TForm3::placePicture() {
    // Centred while it is smaller than the visible area, whatever sized it.
    sizeByMode(*Image1);
    // Centred against the area left by any scroll bars the picture itself brings.
    QSize visible = visibleFor(Image1->size());
    Image1->move(centredPosition(Image1->size(), visible));
    if (onHalfPage()) {
        // The later score's top begins where the earlier one ends; the canvas ends half a screen
        // below, so that scrolled to its end the screen shows half of each.
        sizeByMode(*NextImage);
        // The first row below Image1; with Image1 1000 high at the top and 583 rows visible, the
        // canvas ends at 1000 plus 291, so scrolled to the end the screen shows about half of each
        // score.
        const int joint = Image1->geometry().bottom() + 1;
        const int wide = std::max(Image1->width(), NextImage->width());
        visible = visibleFor({wide, joint + ScrollBox1->maximumViewportSize().height() / 2});
        Image1->move(centredPosition(Image1->size(), visible).x(), Image1->y());
        NextImage->move(centredPosition(NextImage->size(), visible).x(), joint);
        // The canvas is never smaller than the visible area.
        canvas_->resize(std::max(visible.width(), wide),
                        std::max(visible.height(), joint + visible.height() / 2));
        return;
    }
    fitCanvas();
}

void TForm3::fitCanvas() {
    // Measured to the picture's far edges rather than its size, so a picture dragged away from the
    // corner stays reachable; the canvas never shrinks below the visible area.
    const QSize visible = visibleFor({Image1->geometry().right() + 1, Image1->geometry().bottom() + 1});
    canvas_->resize(std::max(visible.width(), Image1->geometry().right() + 1),
                    std::max(visible.height(), Image1->geometry().bottom() + 1));
}

// Placement depends on the viewport, so every resize places the picture and caption again.
void TForm3::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    placePicture();
    placeCaption();
}

void TForm3::SpeedButton1Click() {
    // A zoom that took effect switches to Free mode, which unchecks the view modes, leaves
    // half-page turning and places the picture again.
    if (zoomPicture(*Image1, zoomLimits_, ZoomStep::Enlarge))
        setViewMode(ViewMode::Free);
}

void TForm3::SpeedButton2Click() {
    if (zoomPicture(*Image1, zoomLimits_, ZoomStep::Shrink))
        setViewMode(ViewMode::Free);
}

void TForm3::SpeedButton3Click() {
    chooseViewMode(ViewMode::Natural);
}

void TForm3::FormMouseWheel(int wheelDelta) {
    QScrollBar *bar = ScrollBox1->verticalScrollBar();
    // A negative delta, the wheel turned toward the user, scrolls down by wheelLine pixels.
    bar->setValue(bar->value() + (wheelDelta < 0 ? wheelLine : -wheelLine));
}

// Answers whether the key was used; the hook consumes it only then.
bool TForm3::FormKeyDown(int key) {
    QScrollBar *bar = ScrollBox1->verticalScrollBar();
    switch (key) {
    case Qt::Key_PageDown:
    case Qt::Key_Space:
    case Qt::Key_Right:
    case Qt::Key_Down:
        turnPage(true);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_Left:
    case Qt::Key_Up:
        turnPage(false);
        return true;
    case Qt::Key_Home:
        bar->setValue(bar->minimum());
        return true;
    case Qt::Key_End:
        bar->setValue(bar->maximum());
        return true;
    case Qt::Key_Plus:
        // Clicked rather than called, so the button's guarded slot runs just as for a mouse click.
        SpeedButton1->click();
        return true;
    case Qt::Key_Minus:
        SpeedButton2->click();
        return true;
    case Qt::Key_Escape:
        // Closes through done(), which stops the metronome first.
        reject();
        return true;
    case Qt::Key_E:
        MarkModeClick();
        return true;
    default:
        return false;
    }
}

void TForm3::scrollScreens(int screens) {
    // A screen keeps a tenth of the last one in sight; the scroll bar stops at either end.
    QScrollBar *bar = ScrollBox1->verticalScrollBar();
    // With a 600-pixel viewport a screen moves 540 pixels, keeping 60 in sight.
    bar->setValue(bar->value() + screens * (ScrollBox1->viewport()->height() * 9 / 10));
}

// x and y are the cursor in the picture's coordinates; with the picture 800 wide and the cursor at
// x 500, it moves right by 100.
void TForm3::Image1DragOver(int x, int y) {
    // The picture follows the cursor, held at its middle and a twelfth of its height below its top.
    Image1->move(Image1->x() + x - Image1->width() / 2, Image1->y());
    Image1->move(Image1->x(), Image1->y() + y - Image1->height() / 12);
    // The canvas grows so that the moved picture stays scrollable.
    fitCanvas();
}

bool TForm3::eventFilter(QObject *watched, QEvent *event) {
    // Resizes of the scroll area, such as a tool bar coming or going, place the picture again.
    if (watched == ScrollBox1) {
        if (event->type() == QEvent::Resize)
            placePicture();
        return false;
    }
    if (watched != Image1)
        return false;
    // Never consumes: the picture still gets every event, including those for its context menu.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Dragging starts only with the left button and not while marking.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && !MarkOverlay->marking()) {
            dragging_ = true;
            Image1->setCursor(Qt::ClosedHandCursor);
        }
        return false;
    case QEvent::MouseMove:
        if (dragging_) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            runGuarded([&] { Image1DragOver(at.x(), at.y()); });
        }
        return false;
    case QEvent::MouseButtonRelease:
        // Any button's release ends a drag.
        dragging_ = false;
        Image1->setCursor(Qt::OpenHandCursor);
        return false;
    default:
        return false;
    }
}

// The metronome and auto-scroll switches exclude each other: turning one on unchecks the other,
// and that uncheck reaches its engaged setter through the toggled signal.
void TForm3::releaseOther(QToolButton *pressed) {
    if (!pressed->isChecked())
        return;
    QToolButton *other = pressed == SpeedButton4 ? SpeedButton5 : SpeedButton4;
    other->setChecked(false);
}

void TForm3::SpeedButton5Click() {
    releaseOther(SpeedButton5);
    // Releasing the switch leaves the clock ticking; only the scrolling stops.
    scroller_->start();
}

void TForm3::Timer1Timer() {
    scroller_->tick();
}

void TForm3::SpeedButton4Click() {
    releaseOther(SpeedButton4);
    if (Edit1->text().isEmpty()) {
        showMessage(speedMessage);
        return;
    }
    // Turning the switch off stops the metronome without looking at the speed.
    if (!SpeedButton4->isChecked()) {
        Timer2->stop();
        return;
    }
    const int speed = parseSpeed(Edit1->text());
    if (!isValidSpeed(speed)) {
        showMessage(speedMessage);
        return;
    }
    const int interval = beatInterval(speed);
    // The hidden label keeps the interval the metronome runs at.
    Label1->setText(QString::number(interval));
    Timer2->start(interval);
}

void TForm3::Timer2Timer() {
    Timer2->tick();
}

void TForm3::ShowBeat(qint64 streamTimeNs) {
    // The beat went into the stream ahead of the output; it is seen when it is heard.
    const qint64 until = Timer2->clock().untilHeard(streamTimeNs);
    // A beat already heard lights at once.
    if (until <= 0) {
        BeatHeard();
        return;
    }
    // Nanoseconds rounded up to whole milliseconds, so the light never comes before the sound:
    // 1,500,000 ns waits 2 ms.
    BeatLightTimer->start(static_cast<int>((until + 999'999) / 1'000'000));
}

void TForm3::BeatHeard() {
    // The property is what isBeatLit() reports; the colour is only its look.
    BeatLight->setProperty("lit", true);
    BeatLight->setStyleSheet(QStringLiteral("color: #e03000;"));
    // Turns itself off beatLightMs later.
    beatLightOff_->start();
}

void TForm3::BeatLightOff() {
    BeatLight->setProperty("lit", false);
    // The palette's mid colour, so the unlit light follows the skin.
    BeatLight->setStyleSheet(QStringLiteral("color: palette(mid);"));
}

bool TForm3::isBeatLit() const {
    return BeatLight->property("lit").toBool();
}

// Stops the metronome and any pending light timers and leaves the light off.
void TForm3::FormClose() {
    Timer2->stop();
    BeatLightTimer->stop();
    beatLightOff_->stop();
    BeatLightOff();
}

// Accept and reject both end here, so FormClose() runs before the dialog closes.
void TForm3::done(int result) {
    FormClose();
    QDialog::done(result);
}
