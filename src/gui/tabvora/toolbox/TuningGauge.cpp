/*
 * Draws a 100-degree tuning dial whose needle follows a cents value, with a coloured band over the
 * in-tune zone, and exposes that value to assistive tools. setCents stores the value, refreshes
 * the accessible description, posts a value-change event when accessibility is active, and
 * schedules a repaint. paintEvent maps cents to angles through one helper, so the band, ticks,
 * labels and needle all use the same scale.
 */
#include "TuningGauge.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

// The value of the gauge is its text; a plain widget interface has none.
class GaugeAccessible : public QAccessibleWidget {
public:
    explicit GaugeAccessible(TuningGauge *gauge) : QAccessibleWidget(gauge, QAccessible::Indicator) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return static_cast<const TuningGauge *>(widget())->valueText();
        return QAccessibleWidget::text(t);
    }
};

// Returns null for every other class, so Qt goes on to its other factories.
QAccessibleInterface *gaugeAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String("TuningGauge") && object && object->isWidgetType())
        return new GaugeAccessible(static_cast<TuningGauge *>(object));
    return nullptr;
}

const QColor inTuneColour(0x2e, 0xa0, 0x43);
const QColor offColour(0xd0, 0x4a, 0x2a);

} // namespace

QString centsText(double cents) {
    const long whole = std::lround(cents);
    return whole > 0 ? QStringLiteral("+%1 音分").arg(whole) : QStringLiteral("%1 音分").arg(whole);
}

TuningGauge::TuningGauge(QWidget *parent) : QWidget(parent) {
    // The static local is initialised once per process, so the factory is installed by the first
    // gauge made and never again.
    static const bool registered = (QAccessible::installFactory(gaugeAccessible), true);
    Q_UNUSED(registered);
    setAccessibleName(QStringLiteral("音准指针"));
    setAccessibleDescription(valueText());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TuningGauge::setCents(std::optional<double> cents) {
    cents_ = cents;
    setAccessibleDescription(valueText());
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, valueText());
        QAccessible::updateAccessibility(&event);
    }
    update();
}

bool TuningGauge::inTune() const {
    // No reading never counts as in tune.
    return cents_ && std::abs(*cents_) <= inTuneCents;
}

QString TuningGauge::valueText() const {
    return cents_ ? centsText(*cents_) : QStringLiteral("无读数");
}

QSize TuningGauge::sizeHint() const {
    return {360, 170};
}

QSize TuningGauge::minimumSizeHint() const {
    return {200, 100};
}

void TuningGauge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &colours = palette();

    // An arc of 100 degrees over a pivot near the bottom edge; −50 cents on the left.
    constexpr double sweep = 100.0;
    // The radius fits both half the width and the height above the pivot, leaving margins for the
    // labels.
    const double radius = std::min(width() / 2.0 - 12, height() - 28.0);
    const QPointF pivot(width() / 2.0, height() - 12.0);
    const auto pointAt = [&](double cents, double r) {
        // Zero cents points straight up at 90°. A value of +range maps to 90° − 50° = 40°, to the
        // right, and −range maps to 140°; y is subtracted because screen y grows downwards.
        const double angle = (90.0 - cents / range * sweep / 2) * std::numbers::pi / 180.0;
        return QPointF(pivot.x() + r * std::cos(angle), pivot.y() - r * std::sin(angle));
    };
    const QRectF arcBox(pivot.x() - radius, pivot.y() - radius, 2 * radius, 2 * radius);

    // The band where the string is in tune.
    QPen band(inTuneColour.lighter(150), 10, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(band);
    const double inTuneSpan = inTuneCents / range * sweep / 2;
    // drawArc takes angles in sixteenths of a degree, counter-clockwise from three o'clock, hence
    // the factors of 16. The band is centred on 90°.
    painter.drawArc(arcBox.adjusted(5, 5, -5, -5), qRound((90 - inTuneSpan) * 16),
                    qRound(2 * inTuneSpan * 16));

    painter.setPen(QPen(colours.color(QPalette::WindowText), 1.5));
    painter.drawArc(arcBox, qRound((90 - sweep / 2) * 16), qRound(sweep * 16));
    QFont small = font();
    small.setPointSizeF(std::max(7.0, small.pointSizeF() * 0.85));
    painter.setFont(small);
    // Ticks every 5 cents, longer every 10, labelled every 25.
    for (int c = -50; c <= 50; c += 5) {
        const bool labelled = c % 25 == 0;
        painter.drawLine(pointAt(c, radius), pointAt(c, radius - (labelled ? 14 : c % 10 == 0 ? 9 : 5)));
        if (labelled) {
            const QPointF at = pointAt(c, radius - 26);
            const QString label = c > 0 ? QStringLiteral("+%1").arg(c) : QString::number(c);
            painter.drawText(QRectF(at.x() - 20, at.y() - 8, 40, 16), Qt::AlignCenter, label);
        }
    }

    // Readings beyond the dial are pinned to its ends; with no reading, the needle rests at zero
    // in the palette's mid colour.
    const double shown = cents_ ? std::clamp(*cents_, -range, range) : 0.0;
    const QColor needle = !cents_ ? colours.color(QPalette::Mid) : inTune() ? inTuneColour : offColour;
    painter.setPen(QPen(needle, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(pivot, pointAt(shown, radius - 4));
    painter.setBrush(needle);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(pivot, 6, 6);
}
