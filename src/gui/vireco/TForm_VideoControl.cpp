#include "TForm_VideoControl.h"

#include "DeviceControls.h"
#include "HandlerGuard.h"
#include "Placement.h"
#include "TCaptureEngine.h"

#include <QCheckBox>
#include <QPushButton>

TForm_VideoControl::TForm_VideoControl(TCaptureEngine *engine, QWidget *parent)
    : QDialog(parent), engine_(engine) {
    setFont(parent->font()); // a window of its own does not take its owner's font by itself
    setObjectName(QStringLiteral("Form_VideoControl"));
    setWindowTitle(QStringLiteral("视频控制"));
    setFixedSize(526, 156);
    CheckBox1 = place(new QCheckBox(QStringLiteral("垂直翻转"), this), "CheckBox1", 16, 16, 300, 17);
    CheckBox2 = place(new QCheckBox(QStringLiteral("水平翻转"), this), "CheckBox2", 16, 40, 300, 17);
    CheckBox3 = place(new QCheckBox(QStringLiteral("external trigger"), this), "CheckBox3", 16, 64, 300, 17);
    CheckBox4 =
        place(new QCheckBox(QStringLiteral("simulates trigger (enable external trigger first)"), this),
              "CheckBox4", 16, 88, 400, 17);
    Button1 = place(new QPushButton(QStringLiteral("应用"), this), "Button1", 340, 120, 80, 25);
    Button2 = place(new QPushButton(QStringLiteral("关闭"), this), "Button2", 430, 120, 80, 25);
    connect(Button1, &QPushButton::clicked, this, guardedSlot(this, &TForm_VideoControl::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guardedSlot(this, &TForm_VideoControl::Button2Click));
}

namespace {
// The flag each box asks for, in box order. "垂直翻转" has always sent the standard's horizontal
// flip and "水平翻转" its vertical one; the captions are kept as the users know them.
constexpr int flags[] = {vc_FlipHorizontal, vc_FlipVertical, vc_ExternalTriggerEnable, vc_Trigger};
} // namespace

void TForm_VideoControl::enableFor(int capabilityMask) {
    QCheckBox *const boxes[] = {CheckBox1, CheckBox2, CheckBox3, CheckBox4};
    for (int i = 0; i < 4; ++i)
        boxes[i]->setEnabled(capabilityMask & flags[i]);
}

int TForm_VideoControl::mode() const {
    const QCheckBox *boxes[] = {CheckBox1, CheckBox2, CheckBox3, CheckBox4};
    int mode = 0;
    for (int i = 0; i < 4; ++i)
        if (boxes[i]->isChecked())
            mode |= flags[i];
    return mode;
}

void TForm_VideoControl::Button1Click() {
    engine_->setVideoControlMode(mode());
}

void TForm_VideoControl::Button2Click() {
    close();
}
