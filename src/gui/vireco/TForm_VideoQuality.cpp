/*
 * Lays out the video-quality dialog on top of PropertySliderDialog. The base class's addSlider
 * creates eight sliders, each stored into its TrackBar member. The check box and the two buttons
 * supplied by the base are then moved into place.
 */
#include "TForm_VideoQuality.h"

#include <QCheckBox>
#include <QPushButton>

TForm_VideoQuality::TForm_VideoQuality(TCaptureEngine *engine, QWidget *parent)
    : PropertySliderDialog(engine, PropertyKind::VideoQuality, parent) {
    setObjectName(QStringLiteral("Form_VideoQuality"));
    setWindowTitle(QStringLiteral("视频质量设置"));
    setFixedSize(463, 288);
    // Left to right in property order.
    const QString captions[] = {QStringLiteral("亮度  "), QStringLiteral("对比度   "),
                                QStringLiteral("色调  "), QStringLiteral("饱和度   "),
                                QStringLiteral("锐度  "), QStringLiteral("伽玛  "),
                                QStringLiteral("高光  "), QStringLiteral("补光  ")};
    // Pointers to the members let a single loop fill each one in property order.
    QSlider **sliders[] = {&TrackBar1, &TrackBar2, &TrackBar3, &TrackBar4,
                           &TrackBar5, &TrackBar6, &TrackBar7, &TrackBar8};
    // The left edge steps by 55 pixels, from 14 for the first slider to 399 for the eighth, which
    // keeps all eight inside the 463-pixel width.
    for (int number = 0; number < 8; ++number)
        *sliders[number] = addSlider(captions[number], 14 + number * 55, 40, 40, 150);
    CheckBox1->setGeometry(16, 204, 80, 17);
    Button1->setGeometry(280, 246, 75, 25);
    Button2->setGeometry(370, 246, 75, 25);
}
