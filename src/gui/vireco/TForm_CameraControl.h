#pragma once

#include "PropertySliderDialog.h"

// "摄像头效果设置": the camera properties 0 (pan) to 6 (focus), one slider each.
class TForm_CameraControl : public PropertySliderDialog {
    Q_OBJECT
public:
    TForm_CameraControl(TCaptureEngine *engine, QWidget *parent);

    QSlider *TrackBar1, *TrackBar2, *TrackBar3, *TrackBar4, *TrackBar5, *TrackBar6, *TrackBar7;
};
