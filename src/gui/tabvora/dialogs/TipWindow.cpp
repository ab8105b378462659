#include "TipWindow.h"

#include "HandlerGuard.h"
#include "ObjectNames.h"
#include "ServerAddress.h"
#include "UrlReachable.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>
#include <QWindow>
#include <QtConcurrent>

#include <cstdlib>

namespace {

constexpr int holdSeconds = 9; // held while the elapsed seconds are not above this
constexpr int fadeStep = 5;

// The title strip's picture: a small guitar and the words "吉他小贴士" on white.
QPixmap titlePicture(const QFont &windowFont) {
    QPixmap picture(TForme2::windowWidth, TForme2::titleHeight);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);

    // The guitar lies on its side: the body at the left, the neck and head to the right.
    const QColor wood(0xc0, 0x6a, 0x1e), dark(0x4a, 0x2a, 0x10);
    painter.setPen(QPen(dark, 0.8));
    painter.setBrush(wood);
    QPainterPath body;
    body.addEllipse(QRectF(2.5, 4.5, 7, 8));
    body.addEllipse(QRectF(7.5, 5.5, 5.5, 6));
    painter.drawPath(body.simplified());
    painter.setBrush(dark);
    painter.drawEllipse(QRectF(8.2, 7.3, 2.4, 2.4));
    painter.drawRect(QRectF(12.5, 7.8, 6, 1.4));
    painter.drawRect(QRectF(18.5, 7, 2.5, 3));

    QFont titleFont(windowFont);
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(QColor(0x20, 0x40, 0x80));
    painter.drawText(QRect(25, 0, TForme2::windowWidth - 25, TForme2::titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("吉他小贴士"));
    return picture;
}

bool isRightPress(const QEvent *event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    return static_cast<const QMouseEvent *>(event)->button() == Qt::RightButton;
}

} // namespace

TForme2::TForme2(QWidget *parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("Forme2"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    QFont windowFont(QStringLiteral("宋体"));
    windowFont.setPixelSize(12);
    setFont(windowFont);

    Panel2 = named(new QWidget(this), "Panel2");
    Panel2->setAutoFillBackground(true);
    QPalette white = Panel2->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel2->setPalette(white);
    Image1 = named(new QLabel(Panel2), "Image1");
    Image1->setPixmap(titlePicture(windowFont));
    Image1->setGeometry(0, 0, windowWidth, titleHeight);
    SpeedButton1 = named(new QToolButton(Panel2), "SpeedButton1");
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    SpeedButton1->setIconSize(QSize(12, 12));
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    SpeedButton1->setFixedSize(16, 16);

    WebBrowser1 = named(new QWebEngineView(this), "WebBrowser1");
    WebBrowser1->setContextMenuPolicy(Qt::NoContextMenu);
    WebBrowser1->setFocusPolicy(Qt::NoFocus);
    // The page's surface is a child the view makes when it first shows a page: each child gets the
    // filter that drops right presses as it arrives.
    WebBrowser1->installEventFilter(this);

    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(1);
    Timer1->setTimerType(Qt::PreciseTimer);

    connect(SpeedButton1, &QToolButton::clicked, this, guardedSlot(this, &TForme2::SpeedButton1Click));
    connect(Timer1, &QTimer::timeout, this, guardedSlot(this, &TForme2::Timer1Timer));
    connect(WebBrowser1, &QWebEngineView::loadFinished, this,
            [this] { runGuarded([this] { WebBrowser1DocumentComplete(); }); });

    resize(windowWidth, 152);
    runGuarded([this] { FormCreate(); });
}

TForme2::~TForme2() = default;

void TForme2::FormCreate() {
    // The only request for the page: later showings show what was loaded here.
    WebBrowser1->load(QUrl(serverAddress() + QStringLiteral("/gtpup/4/tip.html")));
}

void TForme2::WebBrowser1DocumentComplete() {
    WebBrowser1->page()->runJavaScript(QStringLiteral(
        "if (document.body) { document.body.scroll = 'no'; document.body.style.border = 'none';"
        " document.body.style.margin = '0px'; document.body.style.overflow = 'hidden'; }"));
}

QRect TForme2::workArea() const {
    const QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
    return where ? where->availableGeometry() : QRect();
}

void TForme2::riseWhenReachable(const QString &address) {
    // A silent server holds a check for up to half a minute; one asked for meanwhile is that one.
    if (checking_)
        return;
    checking_ = true;
    // The answer comes back through the application, which outlives every request still on its
    // way; this window is looked for on the window's thread, where it is made and let go.
    QtConcurrent::run([address] {
        return UrlReachable(address);
    }).then(QCoreApplication::instance(), [tip = QPointer<TForme2>(this)](bool reachable) {
        if (!tip)
            return;
        tip->checking_ = false;
        if (reachable)
            runGuarded([&] { tip->startRising(); });
        emit tip->checked(reachable);
    });
}

void TForme2::startRising() {
    Timer1->start();
    setAlphaBlendValue(255);
    // From below the work area's bottom, no height at all; the rise moves it into place.
    const QRect area = workArea();
    setGeometry(x(), area.y() + area.height(), width(), 0);
    raise();
    setPhase(1);
    show();
}

void TForme2::setAlphaBlendValue(int alpha) {
    alpha_ = alpha;
    setWindowOpacity(alpha / 255.0);
}

void TForme2::Timer1Timer() {
    const QRect area = workArea();
    const int areaBottom = area.y() + area.height();
    switch (phase_) {
    case 1: {
        bottomBorder_ = false;
        setGeometry(area.x() + area.width() - width() - 1, y() - 1, width(), height() + 1);
        if (y() <= areaBottom - riseHeight) {
            drawBottomBorder();
            holdStart_ = clock();
            phase_ = 2;
        }
        break;
    }
    case 2: {
        drawBottomBorder();
        // The seconds part of the time held, as the clock's text shows it; a clock set back counts
        // as far as it went.
        const qint64 seconds = std::abs(holdStart_.msecsTo(clock())) / 1000 % 60;
        if (seconds > holdSeconds) {
            setAlphaBlendValue(255);
            phase_ = 3;
        }
        break;
    }
    case 3:
        drawBottomBorder();
        setAlphaBlendValue(std::max(0, alpha_ - fadeStep));
        if (alpha_ == 0) {
            Timer1->stop();
            // A transparent window would still be on top and catch the clicks meant for what lies
            // under it; without compositing it would not even be transparent.
            hide();
        }
        break;
    default:
        break;
    }
}

void TForme2::SpeedButton1Click() {
    // A running animation goes on, unseen, until its fade ends.
    hide();
}

void TForme2::FormMouseDown(Qt::MouseButton button) {
    if (button == Qt::RightButton || Timer1->isActive())
        return;
    // Dragged as by a caption; a platform that cannot move windows this way leaves it in place.
    if (QWindow *window = windowHandle())
        window->startSystemMove();
}

void TForme2::drawBottomBorder() {
    bottomBorder_ = true;
    update(0, height() - 1, width(), 1);
}

void TForme2::layOutChildren() {
    // Inside the one-pixel border.
    const int inner = std::max(0, width() - 2);
    Panel2->setGeometry(1, 1, inner, titleHeight);
    SpeedButton1->move(inner - SpeedButton1->width() - 1, (titleHeight - SpeedButton1->height()) / 2);
    WebBrowser1->setGeometry(1, 1 + titleHeight, inner, std::max(0, height() - titleHeight - 2));
}

void TForme2::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layOutChildren();
}

void TForme2::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int right = width() - 1, bottom = height() - 1;
    painter.drawPolyline(
        QPolygon({QPoint(0, bottom), QPoint(0, 0), QPoint(right, 0), QPoint(right, bottom)}));
    if (bottomBorder_)
        painter.drawLine(right, bottom, 0, bottom);
}

void TForme2::mousePressEvent(QMouseEvent *event) {
    // Presses on the title strip come here too: its picture and panel leave them to the window.
    event->accept();
    runGuarded([&] { FormMouseDown(event->button()); });
}

bool TForme2::eventFilter(QObject *, QEvent *event) {
    if (event->type() == QEvent::ChildAdded) {
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
            child->installEventFilter(this);
        return false;
    }
    // The page's own menu never opens: its right presses are dropped before they arrive.
    return isRightPress(event);
}
