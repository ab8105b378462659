#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;
class QToolButton;
class QWebEngineView;

// The tip window: a borderless window that rises at the bottom right of the work area, shows the
// server's tip page for ten seconds and fades out. It stays on top and never takes the focus. It is
// made once, hidden, when the program starts; the main window's tip check shows it.
class TForme2 : public QWidget {
    Q_OBJECT
public:
    explicit TForme2(QWidget *parent = nullptr);
    ~TForme2() override;

    void FormCreate();
    void WebBrowser1DocumentComplete();
    void Timer1Timer();
    void SpeedButton1Click();
    void FormMouseDown(Qt::MouseButton button);

    // The tip check: the server is asked for the page at address off the window's thread, and the
    // tip rises once it answers. Nothing of any window is held back meanwhile, and a check still
    // on its way is not started again.
    void riseWhenReachable(const QString &address);
    bool checking() const { return checking_; }
    // From below the work area, no height at all, fully opaque; the animation moves it into place.
    void startRising();

    // 1 rise, 2 hold, 3 fade; 0 before the first showing.
    int phase() const { return phase_; }
    void setPhase(int phase) { phase_ = phase; }
    // 255 opaque … 0 transparent.
    int alphaBlendValue() const { return alpha_; }
    void setAlphaBlendValue(int alpha);
    // The screen without its panels: where the tip rises.
    QRect workArea() const;
    bool bottomBorderDrawn() const { return bottomBorder_; }

    // "Now" as the hold measures it; tests give their own.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    static constexpr int windowWidth = 221;
    static constexpr int titleHeight = 17;
    static constexpr int riseHeight = 180;

    QWidget *Panel2;
    QLabel *Image1;
    QToolButton *SpeedButton1;
    QWebEngineView *WebBrowser1;
    QTimer *Timer1;

signals:
    // A check's answer has come: whether the server answered (and the tip rose).
    void checked(bool reachable);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void drawBottomBorder();
    void layOutChildren();

    bool checking_ = false;
    int phase_ = 0;
    QDateTime holdStart_;
    int alpha_ = 255;
    // The animation draws the bottom edge; a resize during the rise paints over it.
    bool bottomBorder_ = false;
};
