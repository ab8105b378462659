// The main window's other pages (chords, drum kit, video search), the maker's home page and the tip
// window's check.
#include "TForm1.h"

#include "BusyState.h"
#include "Dialogs.h"
#include "HandlerGuard.h"
#include "ServerAddress.h"
#include "TipWindow.h"
#include "UrlEncoding.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

const QString noScore = QStringLiteral("Edit5");

// The video page's browser: whatever a page asks, no second browser window opens.
class VideoBrowser : public QWebEngineView {
public:
    explicit VideoBrowser(QWidget *parent) : QWebEngineView(parent) {
        // window.open without a click is refused outright; the rest reach createWindow below.
        settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    }

protected:
    QWebEngineView *createWindow(QWebEnginePage::WebWindowType) override { return nullptr; }
};

// The busy picture's six frames, turning while the picture is shown: a ring of dots, one of them dark.
class BusyPicture : public QObject {
public:
    static constexpr int frameCount = 6;

    explicit BusyPicture(QLabel *picture) : QObject(picture), picture_(picture) {
        setObjectName(QStringLiteral("BusyPicture"));
        for (int frame = 0; frame < frameCount; ++frame)
            frames_[frame] = drawFrame(frame, picture->size());
        picture->setPixmap(frames_[0]);
        timer_.setInterval(100);
        connect(&timer_, &QTimer::timeout, this, [this] {
            frame_ = (frame_ + 1) % frameCount;
            picture_->setPixmap(frames_[frame_]);
        });
        picture->installEventFilter(this);
        if (picture->isVisible())
            timer_.start();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Show)
            timer_.start();
        else if (event->type() == QEvent::Hide)
            timer_.stop();
        return false;
    }

private:
    static QPixmap drawFrame(int frame, QSize size) {
        QPixmap picture(size);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.translate(size.width() / 2.0, size.height() / 2.0);
        const double radius = std::min(size.width(), size.height()) / 2.0;
        for (int dot = 0; dot < frameCount; ++dot) {
            // The dark dot leads; the two behind it fade out.
            const int behind = (frame - dot + frameCount) % frameCount;
            const int grey = behind == 0 ? 0x30 : behind == 1 ? 0x80 : behind == 2 ? 0xb0 : 0xd8;
            painter.setBrush(QColor(grey, grey, grey));
            painter.save();
            painter.rotate(dot * 360.0 / frameCount);
            painter.drawEllipse(QPointF(0, -radius * 0.62), radius * 0.22, radius * 0.22);
            painter.restore();
        }
        return picture;
    }

    QLabel *picture_;
    QPixmap frames_[frameCount];
    int frame_ = 0;
    QTimer timer_;
};

// Pages 1 to 3 take the whole window: the menu bar goes while they are shown.
void showFullPage(TForm1 &window, int page) {
    window.MainMenu1->setVisible(false);
    window.PageControl1->setCurrentIndex(page);
}

void showScorePage(TForm1 &window) {
    window.PageControl1->setCurrentIndex(0);
    window.MainMenu1->setVisible(true);
}

constexpr int chordPage = 1, drumPage = 2, videoPage = 3;

} // namespace

void TForm1::BitBtn15Click() {
    showFullPage(*this, chordPage);
}

void TForm1::BitBtn16Click() {
    showFullPage(*this, drumPage);
}

void TForm1::BitBtn14Click() {
    showScorePage(*this);
}

void TForm1::BitBtn17Click() {
    showScorePage(*this);
}

void TForm1::Button4Click() {
    askServer(serverAddress() + QStringLiteral("/soku/index.htm"), [this](bool reachable) {
        if (!reachable) {
            showMessage(QStringLiteral("网络连接失败，请稍侯再试。"));
            return;
        }
        searchVideos();
    });
}

void TForm1::searchVideos() {
    if (Edit5->text() == noScore) {
        showMessage(QStringLiteral("请选择一个有效的曲谱"));
        return;
    }
    // The box keeps the encoded form: a second search before the page comes encodes it again.
    const QByteArray keyword = urlEncoded(Edit5->text() + QStringLiteral(" 吉他"));
    Edit5->setText(QString::fromLatin1(keyword));

    if (!EmbeddedWB1) {
        // Made by the first search, so that a window that never searches never starts the web engine.
        new BusyPicture(Image4);
        EmbeddedWB1 = new VideoBrowser(TabSheet6);
        EmbeddedWB1->setObjectName(QStringLiteral("EmbeddedWB1"));
        auto *page = qobject_cast<QBoxLayout *>(TabSheet6->layout());
        // In place of the stretch below the page's strip.
        if (QLayoutItem *last = page->itemAt(page->count() - 1); last && last->spacerItem())
            delete page->takeAt(page->count() - 1);
        page->addWidget(EmbeddedWB1, 1);
        connect(EmbeddedWB1, &QWebEngineView::loadFinished, this, [this](bool loaded) {
            // A page that fails leaves the busy picture and the score page as they are.
            if (loaded)
                runGuarded([this] { EmbeddedWB1DocumentComplete(); });
        });
    }
    Image4->show();
    EmbeddedWB1->load(QUrl::fromEncoded(serverAddress().toUtf8() + "/soku/v/?keyword=" + keyword));
}

void TForm1::EmbeddedWB1DocumentComplete() {
    // The view reports its top-level document only; frames inside it change nothing.
    showFullPage(*this, videoPage);
    Image4->hide();
}

void TForm1::BitBtn18Click() {
    showScorePage(*this);
    Edit5->setText(noScore);
}

void TForm1::HelpMenuClick() {
    Dialogs::current().openInBrowser(QUrl(serverAddress() + QLatin1Char('/')), noBrowserText());
}

void TForm1::Timer2Timer() {
    // A check in the background: the tip rises when the server answers, and this window's commands
    // stay as they are while it asks.
    if (Forme2)
        Forme2->riseWhenReachable(serverAddress() + QStringLiteral("/gtpup/4/tip.html"));
    // The first check comes 8 seconds after start-up, the others every 20 minutes.
    Timer2->setInterval(1'200'000);
}
