#pragma once

#include "PropertySliderDialog.h"

// "视频质量设置": the device's picture properties 0 (brightness) to 7 (gain), one slider each.
class TForm_VideoQuality : public PropertySliderDialog {
    Q_OBJECT
public:
    TForm_VideoQuality(TCaptureEngine *engine, QWidget *parent);

    QSlider *TrackBar1, *TrackBar2, *TrackBar3, *TrackBar4, *TrackBar5, *TrackBar6, *TrackBar7, *TrackBar8;
};
