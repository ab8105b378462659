#pragma once

#include <QWidget>

#include <optional>

// The tuner's needle: a scale from −50 to +50 cents, the needle at the deviation of the latest
// reading, green within ±3 cents of the note. Without a reading the needle rests grey in the middle.
// Screen readers hear the deviation as the gauge's value ("+4 音分").
class TuningGauge : public QWidget {
    Q_OBJECT
public:
    static constexpr double range = 50.0; // cents either side
    static constexpr double inTuneCents = 3.0;

    explicit TuningGauge(QWidget *parent = nullptr);

    void setCents(std::optional<double> cents);
    std::optional<double> cents() const { return cents_; }
    bool inTune() const;
    QString valueText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<double> cents_;
};

// "+4 音分", "0 音分", "-12 音分": a deviation in whole cents.
QString centsText(double cents);
