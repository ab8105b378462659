#include "DrumKit.h"

#include "HandlerGuard.h"
#include "ObjectNames.h"
#include "ProgramFolder.h"

#include <QAbstractButton>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

namespace {

enum class Kind { Drum, Cymbal };

// One pad of the kit: its key(s), and where it sits in a 100 × 68 view of the kit from the drummer's
// seat (x, y of its top left corner, and its diameter). The hands rest on the home row, the left on
// A S D F for the pieces on the left, the right on J K L ; for those on the right; the thumbs (or B
// between the hands) play the bass drum.
struct PadPlan {
    Drum drum;
    const char *objectName;
    const char *name;
    const char *keyLabel;
    QList<int> keys;
    struct {
        double x, y, size;
    } place;
    Kind kind;
};

const std::vector<PadPlan> &kitPlan() {
    static const std::vector<PadPlan> plan{
        {Drum::Crash, "CrashPad", "吊镲", "A", {Qt::Key_A}, {2, 2, 26}, Kind::Cymbal},
        {Drum::OpenHiHat, "OpenHiHatPad", "开镲", "S", {Qt::Key_S}, {1, 31, 17}, Kind::Cymbal},
        {Drum::ClosedHiHat, "ClosedHiHatPad", "闭镲", "D", {Qt::Key_D}, {6, 50, 17}, Kind::Cymbal},
        {Drum::Snare, "SnarePad", "军鼓", "F", {Qt::Key_F}, {22, 40, 20}, Kind::Drum},
        {Drum::Kick, "KickPad", "底鼓", "空格 / B", {Qt::Key_Space, Qt::Key_B}, {43, 40, 26}, Kind::Drum},
        {Drum::HighTom, "HighTomPad", "高音嗵鼓", "J", {Qt::Key_J}, {32, 14, 17}, Kind::Drum},
        {Drum::MiddleTom, "MiddleTomPad", "中音嗵鼓", "K", {Qt::Key_K}, {52, 14, 18}, Kind::Drum},
        {Drum::FloorTom, "FloorTomPad", "落地嗵鼓", "L", {Qt::Key_L}, {71, 40, 22}, Kind::Drum},
        {Drum::Ride, "RidePad", "叮叮镲", ";", {Qt::Key_Semicolon}, {72, 4, 27}, Kind::Cymbal},
    };
    return plan;
}

const PadPlan &planOf(Drum drum) {
    const auto &plan = kitPlan();
    return *std::find_if(plan.begin(), plan.end(), [drum](const PadPlan &pad) { return pad.drum == drum; });
}

constexpr QSizeF kitView(100, 68);
constexpr double flashStep = 0.12; // per tick of FlashTimer: about a quarter of a second to dark
constexpr int flashInterval = 30;  // ms

} // namespace

// A round pad drawn as the drum head or cymbal it stands for, with its name and key. A button, so
// that screen readers name it and can press it; it takes no keyboard focus, as its key plays it.
class DrumPad : public QAbstractButton {
public:
    DrumPad(const PadPlan &plan, QWidget *parent) : QAbstractButton(parent), plan_(plan) {
        setObjectName(QLatin1String(plan.objectName));
        setText(QString::fromUtf8(plan.name));
        const QString key = QString::fromUtf8(plan.keyLabel);
        setAccessibleName(text());
        setAccessibleDescription(QStringLiteral("按键：%1").arg(key));
        setToolTip(QStringLiteral("%1（%2）").arg(text(), key));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

    double flash() const { return flash_; }
    void setFlash(double level) {
        flash_ = std::clamp(level, 0.0, 1.0);
        update();
    }

protected:
    bool hitButton(const QPoint &pos) const override {
        QPainterPath round;
        round.addEllipse(QRectF(rect()));
        return round.contains(pos);
    }

    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
        const bool cymbal = plan_.kind == Kind::Cymbal;
        auto lit = [this](const QColor &base, const QColor &light) {
            const double f = flash_;
            return QColor::fromRgbF(base.redF() + (light.redF() - base.redF()) * f,
                                    base.greenF() + (light.greenF() - base.greenF()) * f,
                                    base.blueF() + (light.blueF() - base.blueF()) * f);
        };
        const QColor light(255, 247, 160);
        if (cymbal) {
            QRadialGradient metal(area.center(), area.width() / 2);
            metal.setColorAt(0, lit(QColor(246, 222, 140), light));
            metal.setColorAt(0.55, lit(QColor(218, 176, 76), light));
            metal.setColorAt(1, lit(QColor(164, 120, 36), light));
            painter.setPen(QPen(QColor(110, 80, 20), 1.5));
            painter.setBrush(metal);
            painter.drawEllipse(area);
            // The lathe's grooves.
            painter.setPen(QPen(QColor(120, 86, 24, 60), 1));
            painter.setBrush(Qt::NoBrush);
            for (double ring = 0.25; ring < 1; ring += 0.18) {
                const double inset = area.width() / 2 * (1 - ring);
                painter.drawEllipse(area.adjusted(inset, inset, -inset, -inset));
            }
        } else {
            const double rim = std::max(3.0, area.width() * 0.07);
            painter.setPen(Qt::NoPen);
            painter.setBrush(lit(QColor(128, 28, 40), QColor(255, 120, 90)));
            painter.drawEllipse(area);
            painter.setPen(QPen(QColor(200, 200, 205), 2));
            painter.setBrush(lit(QColor(238, 232, 218), light));
            painter.drawEllipse(area.adjusted(rim, rim, -rim, -rim));
        }
        if (isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 40));
            painter.drawEllipse(area);
        }

        painter.setPen(QColor(40, 30, 20));
        QFont nameFont = font();
        nameFont.setBold(true);
        nameFont.setPixelSize(std::max(10, static_cast<int>(area.width() / 8)));
        QFont keyFont = font();
        keyFont.setPixelSize(std::max(9, static_cast<int>(area.width() / 10)));
        const QRectF upper(area.left(), area.top(), area.width(), area.height() * 0.55);
        const QRectF lower(area.left(), area.top() + area.height() * 0.55, area.width(), area.height() * 0.3);
        painter.setFont(nameFont);
        painter.drawText(upper, Qt::AlignHCenter | Qt::AlignBottom, text());
        painter.setFont(keyFont);
        painter.drawText(lower, Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(plan_.keyLabel));
    }

private:
    const PadPlan &plan_;
    double flash_ = 0;
};

DrumKit::DrumKit(QWidget *parent) : QWidget(parent), mixer_(new SoundMixer(this)) {
    setObjectName(QStringLiteral("DrumKit1"));
    setAccessibleName(QStringLiteral("架子鼓"));
    setMinimumSize(400, 272);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    FlashTimer = named(new QTimer(this), "FlashTimer");
    FlashTimer->setInterval(flashInterval);
    connect(FlashTimer, &QTimer::timeout, this, guardedSlot(this, &DrumKit::FlashTimerTimer));

    for (const PadPlan &plan : kitPlan()) {
        auto *pad = new DrumPad(plan, this);
        pads_[plan.drum] = pad;
        const Drum drum = plan.drum;
        auto play = [this, drum] { runGuarded([&] { hit(drum); }); };
        // On the press, not the release: a drum sounds when the stick lands.
        connect(pad, &QAbstractButton::pressed, this, play);
        // Window-wide keys, live only while this page is shown (a hidden widget's shortcuts are not).
        for (int key : plan.keys) {
            auto *shortcut = new QShortcut(QKeySequence(key), this);
            shortcut->setContext(Qt::WindowShortcut);
            shortcut->setAutoRepeat(false);
            connect(shortcut, &QShortcut::activated, this, play);
        }
    }
}

DrumKit::~DrumKit() = default;

QString DrumKit::nameOf(Drum drum) {
    return QString::fromUtf8(planOf(drum).name);
}

QAbstractButton *DrumKit::pad(Drum drum) const {
    return pads_.at(drum);
}

double DrumKit::flashOf(Drum drum) const {
    return pads_.at(drum)->flash();
}

MixerSamples DrumKit::soundOf(Drum drum) {
    loadSounds();
    return sounds_[drum];
}

void DrumKit::hit(Drum drum) {
    mixer_->play(soundOf(drum));
    pads_.at(drum)->setFlash(1);
    if (!FlashTimer->isActive())
        FlashTimer->start();
}

void DrumKit::FlashTimerTimer() {
    bool lit = false;
    for (auto &[drum, pad] : pads_) {
        if (pad->flash() > 0)
            pad->setFlash(pad->flash() - flashStep);
        lit = lit || pad->flash() > 0;
    }
    if (!lit)
        FlashTimer->stop();
}

void DrumKit::loadSounds() {
    if (!sounds_.empty())
        return;
    for (Drum drum : drumKit) {
        QFile file(findProgramFile(QStringLiteral("sound/") + drumFileName(drum)));
        MixerSamples sound = file.open(QIODevice::ReadOnly) ? SoundMixer::decode(file.readAll()) : nullptr;
        // A sound file gone from the folder (or spoilt) is made again here rather than left silent.
        sounds_[drum] = sound ? sound : SoundMixer::decode(drumSound(drum));
    }
}

void DrumKit::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    loadSounds();
    mixer_->prepare();
}

void DrumKit::hideEvent(QHideEvent *event) {
    // Nothing streams while the kit is out of sight; a cymbal still ringing stops with it.
    mixer_->stop();
    FlashTimer->stop();
    for (auto &[drum, pad] : pads_)
        pad->setFlash(0);
    QWidget::hideEvent(event);
}

void DrumKit::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placePads();
}

void DrumKit::placePads() {
    // The kit keeps its proportions, as large as the page allows, in the middle.
    const double scale = std::min(width() / kitView.width(), height() / kitView.height());
    const QPointF origin((width() - kitView.width() * scale) / 2, (height() - kitView.height() * scale) / 2);
    for (const PadPlan &plan : kitPlan()) {
        const QRectF place(origin + QPointF(plan.place.x, plan.place.y) * scale,
                           QSizeF(plan.place.size, plan.place.size) * scale);
        pads_.at(plan.drum)->setGeometry(place.toRect());
    }
}
