/*
 * Holds two dialogs over TCaptureEngine. DevicePagesDialog builds a scrolling form with the analog
 * standard list, when the engine lists any, and one editor per device control. Each editor writes
 * to the engine as soon as the user changes it, and empty_ turns false once any row is added.
 * FormatPagesDialog offers size, subtype and frame rate and writes nothing until apply is called.
 * apply then sets only the values that differ from the engine's current choices or, for frame
 * rate, from the value the dialog opened with.
 */
#include "DevicePagesDialog.h"

#include "CaptureTypes.h"
#include "HandlerGuard.h"
#include "TCaptureEngine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The most values a device's menu control is offered as a list of.
constexpr qint64 maxMenuEntries = 256;

QString deviceName(const TCaptureEngine &engine) {
    // Takes the selected device's line from the device list. QStringList::value gives an empty
    // name when the index is outside the list.
    return linesOf(engine.VideoDevices()).value(engine.VideoDevice());
}

QComboBox *listOf(const QString &listText, int selected, QWidget *parent) {
    auto *box = new QComboBox(parent);
    box->addItems(linesOf(listText));
    box->setCurrentIndex(selected);
    return box;
}

} // namespace

DevicePagesDialog::DevicePagesDialog(TCaptureEngine *engine, QWidget *parent)
    : QDialog(parent), engine_(engine) {
    setObjectName(QStringLiteral("DevicePagesDialog"));
    setWindowTitle(deviceName(*engine) + QStringLiteral(" 属性"));
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    // The row and its combo exist only when the engine lists standards; otherwise standards stays
    // null.
    if (const QString list = engine->AnalogVideoStandards(); !list.isEmpty()) {
        standards = listOf(list, engine->AnalogVideoStandard(), page);
        standards->setObjectName(QStringLiteral("standards"));
        empty_ = false;
        form->addRow(QStringLiteral("视频标准"), standards);
        connect(standards, &QComboBox::activated, this,
                [this](int index) { runGuarded([&] { engine_->setAnalogVideoStandard(index); }); });
    }
    addControls(form);
    // The form sits in a scroll area so a long control list still fits the 420 × 480 dialog.
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addWidget(close);
    resize(420, 480);
}

void DevicePagesDialog::addControls(QFormLayout *form) {
    QWidget *page = form->parentWidget();
    for (const DeviceControlInfo &control : engine_->VideoDeviceControls()) {
        const quint32 id = control.id;
        // Captures the control's id by value, so each editor writes its own control even after the
        // loop moves on.
        auto write = [this, id](int value) {
            runGuarded([&] { engine_->setVideoDeviceControl(id, value); });
        };
        QWidget *editor = nullptr;
        switch (control.type) {
        case DeviceControlInfo::Boolean: {
            auto *box = new QCheckBox(page);
            box->setChecked(control.value != 0);
            // clicked, unlike toggled, is not raised by setChecked above; the engine gets 1 or 0.
            connect(box, &QCheckBox::clicked, this, [write](bool on) { write(on ? 1 : 0); });
            editor = box;
            break;
        }
        case DeviceControlInfo::Menu:
            // A list of every value would not do for a range this wide: it is edited as a number.
            if (qint64(control.maximum) - control.minimum < maxMenuEntries) {
                auto *box = new QComboBox(page);
                for (int value = control.minimum; value <= control.maximum; ++value)
                    box->addItem(control.menuItems.value(value - control.minimum, QString::number(value)),
                                 value);
                // Selects the entry whose data equals the device's value; none is selected if no
                // entry matches.
                box->setCurrentIndex(box->findData(control.value));
                connect(box, &QComboBox::activated, this,
                        [write, box](int index) { write(box->itemData(index).toInt()); });
                editor = box;
                break;
            }
            [[fallthrough]];
        case DeviceControlInfo::Integer: {
            auto *box = new QSpinBox(page);
            box->setRange(control.minimum, control.maximum);
            // A control reporting step 0 still moves by 1.
            box->setSingleStep(std::max(1, control.step));
            // Set before connecting, so loading the value does not write it back.
            box->setValue(control.value);
            // Written once the user is done typing, not at every digit.
            box->setKeyboardTracking(false);
            // With keyboard tracking off, valueChanged fires on Enter, focus loss or arrow steps,
            // not on each digit.
            connect(box, &QSpinBox::valueChanged, this, write);
            editor = box;
            break;
        }
        }
        // Names the editor after the control id, for example "control42".
        editor->setObjectName(QStringLiteral("control%1").arg(id));
        editor->setAccessibleName(control.name);
        form->addRow(control.name, editor);
        empty_ = false;
    }
}

FormatPagesDialog::FormatPagesDialog(TCaptureEngine *engine, QWidget *parent)
    : QDialog(parent), engine_(engine) {
    setObjectName(QStringLiteral("FormatPagesDialog"));
    setWindowTitle(deviceName(*engine) + QStringLiteral(" 格式"));
    sizes = listOf(engine->VideoSizes(), engine->VideoSize(), this);
    sizes->setObjectName(QStringLiteral("sizes"));
    subtypes = listOf(engine->VideoSubtypes(), engine->VideoSubtype(), this);
    subtypes->setObjectName(QStringLiteral("subtypes"));
    frameRate = new QDoubleSpinBox(this);
    frameRate->setObjectName(QStringLiteral("frameRate"));
    frameRate->setRange(0, 1000);
    frameRate->setDecimals(2);
    frameRate->setSpecialValueText(QStringLiteral("default")); // 0: the device's own rate
    frameRate->setValue(engine->FrameRate());
    // Read back from the box after clamping to 0–1000 and rounding to two decimals, so an
    // untouched box compares equal in apply.
    frameRate_ = frameRate->value();
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("视频大小"), sizes);
    form->addRow(QStringLiteral("视频类型"), subtypes);
    form->addRow(QStringLiteral("帧频率"), frameRate);
    form->addRow(buttons);
}

void FormatPagesDialog::apply() {
    // Each change restarts a running preview: only what the user changed is set.
    if (sizes->currentIndex() != engine_->VideoSize())
        engine_->setVideoSize(sizes->currentIndex());
    if (subtypes->currentIndex() != engine_->VideoSubtype())
        engine_->setVideoSubtype(subtypes->currentIndex());
    // Compared with the value at opening, as read back from the box, rather than with the engine.
    if (frameRate->value() != frameRate_)
        engine_->setFrameRate(frameRate->value());
}
