/*
 * Builds a frameless, fixed-size splash window with a start-up caption at its bottom left. The
 * window paints its own background: a diagonal two-colour gradient, six horizontal lines and the
 * centred title.
 */
#include "SplashScreen.h"

#include "Accessibility.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

TsplashForm::TsplashForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      Label1(new QLabel(QStringLiteral("正在启动程序... "), this)) {
    // A window of its own: screen readers announce it as one, not as a part of some other window.
    static const bool registered = (registerAccessibleRole("TsplashForm", QAccessible::Window), true);
    // The static is set on the first construction only, so the role is registered once per
    // process.
    Q_UNUSED(registered);
    setObjectName(QStringLiteral("splashForm"));
    setWindowTitle(QStringLiteral("Tabvora"));
    setFixedSize(318, 208);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont labelFont(QStringLiteral("宋体"));
    labelFont.setPixelSize(21);
    Label1->setFont(labelFont);
    // The transparent background lets the painted picture show behind the caption.
    Label1->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    auto *layout = new QVBoxLayout(this);
    // The stretch takes up the space above, which pushes the caption to the window's bottom.
    layout->addStretch(1);
    layout->addWidget(Label1, 0, Qt::AlignLeft | Qt::AlignBottom);
}

void TsplashForm::paintEvent(QPaintEvent *) {
    // The splash picture: a warm wood gradient with six strings and the program's name.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wood(0, 0, width(), height());
    wood.setColorAt(0, QColor(0xf6, 0xe0, 0xb5));
    wood.setColorAt(1, QColor(0xc8, 0x8a, 0x4a));
    painter.fillRect(rect(), wood);
    painter.setPen(QPen(QColor(0x6b, 0x4a, 0x2b, 150), 1.2));
    for (int string = 0; string < 6; ++string) {
        // The lines fall at y = 40, 54, … 110, fourteen pixels apart, each across the whole width.
        const int y = 40 + string * 14;
        painter.drawLine(0, y, width(), y);
    }
    QFont title = font();
    title.setPixelSize(40);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(0x3b, 0x22, 0x0c));
    // The title box spans y 20 to 120, so the centred name sits over the lines.
    painter.drawText(QRect(0, 20, width(), 100), Qt::AlignCenter, QStringLiteral("Tabvora"));
}
