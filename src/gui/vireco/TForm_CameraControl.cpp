/*
 * Lays out the camera-control dialog: seven sliders for camera properties 0 to 6 at fixed pixel
 * positions, with the base class's "自动" box and buttons placed beneath them.
 */
#include "TForm_CameraControl.h"

#include <QCheckBox>
#include <QPushButton>

TForm_CameraControl::TForm_CameraControl(TCaptureEngine *engine, QWidget *parent)
    : PropertySliderDialog(engine, PropertyKind::CameraControl, parent) {
    setObjectName(QStringLiteral("Form_CameraControl"));
    setWindowTitle(QStringLiteral("摄像头效果设置"));
    setFixedSize(401, 313);
    const QString captions[] = {QStringLiteral("旋转 "), QStringLiteral("倾斜 "), QStringLiteral("抖动 "),
                                QStringLiteral("放大"),  QStringLiteral("曝光"),  QStringLiteral("红光 "),
                                QStringLiteral("焦点")};
    // Zoom stands leftmost; the others follow in property order.
    constexpr int columns[] = {1, 2, 3, 0, 4, 5, 6};
    QSlider **sliders[] = {&TrackBar1, &TrackBar2, &TrackBar3, &TrackBar4,
                           &TrackBar5, &TrackBar6, &TrackBar7};
    for (int number = 0; number < 7; ++number)
        *sliders[number] = addSlider(captions[number], 14 + columns[number] * 55, 40, 40, 185);
    CheckBox1->setGeometry(16, 240, 80, 17);
    Button1->setGeometry(220, 272, 75, 25);
    Button2->setGeometry(310, 272, 75, 25);
}
