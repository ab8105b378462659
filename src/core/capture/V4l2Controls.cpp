/*
 * Turns a V4L2 device's control list into the recorder's numbered picture and camera properties,
 * and reads and writes those on the device. queryV4l2Controls enumerates every control once,
 * narrowing the extended 64-bit ranges into v4l2_queryctrl. mapV4l2Controls matches the fixed
 * candidate tables against that list and records, for each property, the chosen control id, its
 * range and the index of its automatic switch. V4l2DeviceControls builds both when it opens, then
 * serves properties through the map and VIDIOC_G_CTRL/VIDIOC_S_CTRL on its own descriptor. It
 * keeps the queried list for the generic listing and for setControl.
 */
#include "V4l2Controls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <span>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// One property's possible V4L2 controls; number is the slot in the kind's entry array that mapKind
// fills.
struct Candidate {
    int number;
    // A table row with a single id leaves the second slot 0, which mapKind skips.
    std::array<quint32, 2> ids; // the first the device has wins; 0 ends the list
    quint32 automaticId = 0;
};

// Roll has no V4L2 control, nor has colour enable; both stay unsupported.
const Candidate qualityCandidates[] = {
    {vq_Brightness, {V4L2_CID_BRIGHTNESS}, V4L2_CID_AUTOBRIGHTNESS},
    {vq_Contrast, {V4L2_CID_CONTRAST}},
    {vq_Hue, {V4L2_CID_HUE}, V4L2_CID_HUE_AUTO},
    {vq_Saturation, {V4L2_CID_SATURATION}},
    {vq_Sharpness, {V4L2_CID_SHARPNESS}},
    {vq_Gamma, {V4L2_CID_GAMMA}},
    {vq_WhiteBalance, {V4L2_CID_WHITE_BALANCE_TEMPERATURE}, V4L2_CID_AUTO_WHITE_BALANCE},
    {vq_Gain, {V4L2_CID_GAIN}, V4L2_CID_AUTOGAIN},
    {vq_BacklightCompensation, {V4L2_CID_BACKLIGHT_COMPENSATION}},
};
// Exposure tries the absolute control first and takes the relative one only when the absolute is
// missing or unusable.
const Candidate cameraCandidates[] = {
    {cc_Pan, {V4L2_CID_PAN_ABSOLUTE}},
    {cc_Tilt, {V4L2_CID_TILT_ABSOLUTE}},
    {cc_Zoom, {V4L2_CID_ZOOM_ABSOLUTE}},
    // Older webcam drivers offer only the relative exposure control.
    {cc_Exposure, {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE}, V4L2_CID_EXPOSURE_AUTO},
    {cc_Iris, {V4L2_CID_IRIS_ABSOLUTE}},
    {cc_Focus, {V4L2_CID_FOCUS_ABSOLUTE}, V4L2_CID_FOCUS_AUTO},
};

// A control counts only when it is enabled and can be both read and written, since properties are
// read back after being set.
bool usable(const v4l2_queryctrl &control) {
    return !(control.flags &
             (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY));
}

// Linear search for the first usable control with this id; the pointer points into controls and is
// valid only while that vector lives.
const v4l2_queryctrl *findControl(const std::vector<v4l2_queryctrl> &controls, quint32 id) {
    for (const v4l2_queryctrl &control : controls)
        if (control.id == id && usable(control))
            return &control;
    return nullptr;
}

// The switch that makes a control automatic. Exposure's is a menu: full auto where the camera has
// it, else aperture priority (the automatic mode most UVC cameras offer).
bool automaticSwitch(const std::vector<v4l2_queryctrl> &controls, quint32 id,
                     V4l2ControlMap::Automatic &out) {
    // Any failure leaves the caller without an automatic switch, and the property stays
    // manual-only.
    const v4l2_queryctrl *control = findControl(controls, id);
    if (!control)
        return false;
    out.id = id;
    // Each mode is kept only when it lies in the menu's range. A menu running from manual to
    // aperture priority excludes full auto, so onValues holds aperture priority alone. The switch
    // is refused when no mode fits or manual itself is out of range.
    if (id == V4L2_CID_EXPOSURE_AUTO) {
        out.offValue = V4L2_EXPOSURE_MANUAL;
        for (int on : {int(V4L2_EXPOSURE_AUTO), int(V4L2_EXPOSURE_APERTURE_PRIORITY)})
            if (on >= control->minimum && on <= control->maximum)
                out.onValues.push_back(on);
        return !out.onValues.empty() && out.offValue >= control->minimum && out.offValue <= control->maximum;
    }
    // Every other switch must be a plain boolean, with 1 meaning on and 0 meaning off.
    if (control->type != V4L2_CTRL_TYPE_BOOLEAN)
        return false;
    out.onValues = {1};
    out.offValue = 0;
    return true;
}

// For each candidate, the first of its ids that is a usable integer control wins; candidates that
// find none leave their entry at id 0, meaning unsupported.
template <size_t N>
void mapKind(const std::vector<v4l2_queryctrl> &controls, std::span<const Candidate> candidates,
             std::array<V4l2ControlMap::Entry, N> &entries,
             std::vector<V4l2ControlMap::Automatic> &automatics) {
    for (const Candidate &candidate : candidates) {
        const v4l2_queryctrl *found = nullptr;
        for (quint32 id : candidate.ids) {
            // Zero ids are padding, not a control.
            const v4l2_queryctrl *control = id ? findControl(controls, id) : nullptr;
            if (control && control->type == V4L2_CTRL_TYPE_INTEGER) {
                found = control;
                break;
            }
        }
        if (!found)
            continue;
        V4l2ControlMap::Entry &entry = entries[size_t(candidate.number)];
        entry.id = found->id;
        // The value stays 0 because property() reads it live. A driver step of 0 becomes 1 so that
        // callers can always step through the range.
        entry.range = {
            true, found->minimum, found->maximum, found->step > 0 ? found->step : 1, found->default_value,
            0,    false};
        V4l2ControlMap::Automatic automatic;
        // The switch is recorded only when usable, and the entry keeps its index into automatics
        // so that setProperty can find it.
        if (candidate.automaticId && automaticSwitch(controls, candidate.automaticId, automatic)) {
            entry.range.canBeAutomatic = true;
            entry.automatic = int(automatics.size());
            automatics.push_back(std::move(automatic));
        }
    }
}

// A flip counts only as a usable boolean control.
bool flip(const std::vector<v4l2_queryctrl> &controls, quint32 id) {
    const v4l2_queryctrl *control = findControl(controls, id);
    return control && control->type == V4L2_CTRL_TYPE_BOOLEAN;
}

// Retries an ioctl that a signal interrupted, so EINTR never reads as the device refusing.
int xioctl(int fd, unsigned long request, void *argument) {
    int result;
    do
        result = ::ioctl(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

// Saturates instead of wrapping: an extended maximum of 2^40 becomes INT_MAX, not some unrelated
// value.
int clampToInt(qint64 value) {
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

bool V4l2ControlMap::hasVideoQuality() const {
    return std::any_of(quality.begin(), quality.end(), [](const Entry &e) { return e.id != 0; });
}

bool V4l2ControlMap::hasCameraControl() const {
    return std::any_of(camera.begin(), camera.end(), [](const Entry &e) { return e.id != 0; });
}

int V4l2ControlMap::videoControlMask() const {
    return (flipHorizontalId ? vc_FlipHorizontal : 0) | (flipVerticalId ? vc_FlipVertical : 0);
}

// Numbers outside the kind's count get a static empty Entry with id 0, which every caller treats
// as unsupported.
const V4l2ControlMap::Entry &V4l2ControlMap::entry(PropertyKind kind, int number) const {
    static const Entry none;
    if (number < 0 || number >= propertyCount(kind))
        return none;
    return kind == PropertyKind::VideoQuality ? quality[size_t(number)] : camera[size_t(number)];
}

const std::vector<V4l2ControlMap::Automatic> &V4l2ControlMap::automatics(PropertyKind kind) const {
    return kind == PropertyKind::VideoQuality ? qualityAutomatic : cameraAutomatic;
}

// Depends only on the list, so it can be checked against a made-up control list without a device.
V4l2ControlMap mapV4l2Controls(const std::vector<v4l2_queryctrl> &controls) {
    V4l2ControlMap map;
    mapKind(controls, std::span<const Candidate>(qualityCandidates), map.quality, map.qualityAutomatic);
    mapKind(controls, std::span<const Candidate>(cameraCandidates), map.camera, map.cameraAutomatic);
    if (flip(controls, V4L2_CID_HFLIP))
        map.flipHorizontalId = V4L2_CID_HFLIP;
    if (flip(controls, V4L2_CID_VFLIP))
        map.flipVerticalId = V4L2_CID_VFLIP;
    return map;
}

std::vector<v4l2_queryctrl> queryV4l2Controls(int fd) {
    std::vector<v4l2_queryctrl> controls;
    v4l2_query_ext_ctrl extended{};
    // Starting from id 0 with NEXT_CTRL asks for the first control; each step ORs the flag into
    // the id just returned to get the next one.
    extended.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    bool usedExtended = false;
    // The loop ends at the first failing call, which after the last control is the normal end.
    while (xioctl(fd, VIDIOC_QUERY_EXT_CTRL, &extended) == 0) {
        usedExtended = true;
        v4l2_queryctrl control{};
        control.id = extended.id;
        control.type = extended.type;
        std::memcpy(control.name, extended.name, sizeof control.name);
        control.minimum = clampToInt(extended.minimum);
        control.maximum = clampToInt(extended.maximum);
        // The extended step is unsigned 64-bit; capping it at INT_MAX first keeps a huge step from
        // turning negative.
        control.step =
            clampToInt(qint64(std::min<quint64>(extended.step, quint64(std::numeric_limits<int>::max()))));
        control.default_value = clampToInt(extended.default_value);
        control.flags = extended.flags;
        controls.push_back(control);
        extended.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    // At least one extended answer means the driver supports it and the list is complete;
    // otherwise the driver lacks it, and the older call enumerates instead.
    if (usedExtended)
        return controls;
    v4l2_queryctrl control{};
    control.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (xioctl(fd, VIDIOC_QUERYCTRL, &control) == 0) {
        controls.push_back(control);
        control.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return controls;
}

std::unique_ptr<V4l2DeviceControls> V4l2DeviceControls::open(const QString &devicePath) {
    const int fd = ::open(devicePath.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<V4l2DeviceControls>(new V4l2DeviceControls(fd, queryV4l2Controls(fd)));
}

// queried_ is declared before map_, so map_ is built from the moved-in list; reversing that order
// would map an empty vector.
V4l2DeviceControls::V4l2DeviceControls(int fd, std::vector<v4l2_queryctrl> queried)
    : fd_(fd), queried_(std::move(queried)), map_(mapV4l2Controls(queried_)) {}

V4l2DeviceControls::~V4l2DeviceControls() {
    ::close(fd_);
}

bool V4l2DeviceControls::read(quint32 id, int &value) const {
    v4l2_control control{id, 0};
    if (xioctl(fd_, VIDIOC_G_CTRL, &control) != 0)
        return false;
    value = control.value;
    return true;
}

bool V4l2DeviceControls::write(quint32 id, int value) {
    v4l2_control control{id, value};
    return xioctl(fd_, VIDIOC_S_CTRL, &control) == 0;
}

// Any value other than off counts as on, such as shutter priority on the exposure menu; a failed
// read counts as off.
bool V4l2DeviceControls::automaticOn(const V4l2ControlMap::Automatic &automatic) const {
    int value = automatic.offValue;
    return read(automatic.id, value) && value != automatic.offValue;
}

DeviceProperty V4l2DeviceControls::property(PropertyKind kind, int number) const {
    const V4l2ControlMap::Entry &entry = map_.entry(kind, number);
    DeviceProperty property = entry.range;
    // A failed read shows the default; an unsupported number returns the empty range without
    // touching the device.
    if (entry.id && !read(entry.id, property.value))
        property.value = property.defaultValue;
    return property;
}

// Unsupported numbers and out-of-range values are refused before the device is touched.
bool V4l2DeviceControls::setProperty(PropertyKind kind, int number, int value) {
    const V4l2ControlMap::Entry &entry = map_.entry(kind, number);
    if (!entry.id || value < entry.range.minimum || value > entry.range.maximum)
        return false;
    // A value is set in manual mode: the device ignores or refuses it while its automatic is on.
    if (entry.automatic >= 0) {
        // The switch is turned off only when it reads as on; the result of that write is ignored,
        // and only the value write decides the return.
        const V4l2ControlMap::Automatic &automatic = map_.automatics(kind)[size_t(entry.automatic)];
        if (automaticOn(automatic))
            write(automatic.id, automatic.offValue);
    }
    return write(entry.id, value);
}

// A kind counts as automatic when any of its switches is on.
bool V4l2DeviceControls::automatic(PropertyKind kind) const {
    const auto &automatics = map_.automatics(kind);
    return std::any_of(automatics.begin(), automatics.end(),
                       [this](const V4l2ControlMap::Automatic &a) { return automaticOn(a); });
}

// Switching on tries each on value in order until the device accepts one: exposure with {auto,
// aperture priority} falls back to aperture priority when auto is refused. Failures are not
// reported.
void V4l2DeviceControls::setAutomatic(PropertyKind kind, bool on) {
    for (const V4l2ControlMap::Automatic &automatic : map_.automatics(kind)) {
        if (!on) {
            write(automatic.id, automatic.offValue);
            continue;
        }
        for (int value : automatic.onValues)
            if (write(automatic.id, value))
                break;
    }
}

// Each flip is reported only when it is mapped, readable and nonzero.
int V4l2DeviceControls::videoControlMode() const {
    int mode = 0, value = 0;
    if (map_.flipHorizontalId && read(map_.flipHorizontalId, value) && value)
        mode |= vc_FlipHorizontal;
    if (map_.flipVerticalId && read(map_.flipVerticalId, value) && value)
        mode |= vc_FlipVertical;
    return mode;
}

// Each mapped flip is written as 0 or 1 from its bit in mode; unmapped bits are ignored.
void V4l2DeviceControls::setVideoControlMode(int mode) {
    if (map_.flipHorizontalId)
        write(map_.flipHorizontalId, mode & vc_FlipHorizontal ? 1 : 0);
    if (map_.flipVerticalId)
        write(map_.flipVerticalId, mode & vc_FlipVertical ? 1 : 0);
}

// Lists enabled integer, boolean and menu controls in the device's order, including read-only
// ones, each with its value read now.
QList<DeviceControlInfo> V4l2DeviceControls::controls() const {
    QList<DeviceControlInfo> controls;
    for (const v4l2_queryctrl &queried : queried_) {
        DeviceControlInfo info;
        switch (queried.type) {
        case V4L2_CTRL_TYPE_INTEGER:
            info.type = DeviceControlInfo::Integer;
            break;
        case V4L2_CTRL_TYPE_BOOLEAN:
            info.type = DeviceControlInfo::Boolean;
            break;
        case V4L2_CTRL_TYPE_MENU:
        case V4L2_CTRL_TYPE_INTEGER_MENU:
            info.type = DeviceControlInfo::Menu;
            break;
        default:
            continue; // buttons, strings, class headings and compound controls have no single value
        }
        if (queried.flags & V4L2_CTRL_FLAG_DISABLED)
            continue;
        info.id = queried.id;
        // The fixed-size name need not end in a zero byte, so strnlen bounds it.
        info.name = QString::fromUtf8(
            reinterpret_cast<const char *>(queried.name),
            int(strnlen(reinterpret_cast<const char *>(queried.name), sizeof queried.name)));
        info.minimum = queried.minimum;
        info.maximum = queried.maximum;
        info.step = queried.step > 0 ? queried.step : 1;
        info.defaultValue = queried.default_value;
        if (!read(queried.id, info.value))
            info.value = info.defaultValue;
        // Menus are short; a range beyond that is a driver's mistake, not worth asking item by item.
        if (info.type == DeviceControlInfo::Menu && qint64(queried.maximum) - queried.minimum < 256)
            for (int index = queried.minimum; index <= queried.maximum; ++index) {
                // Each index gets exactly one item, so menuItems[i] belongs to minimum + i. An
                // index the driver refuses (a gap in the menu) gets an empty string so that later
                // items keep their positions; integer menus show the item's number.
                v4l2_querymenu item{};
                item.id = queried.id;
                item.index = quint32(index);
                if (xioctl(fd_, VIDIOC_QUERYMENU, &item) != 0)
                    info.menuItems << QString();
                else if (queried.type == V4L2_CTRL_TYPE_MENU)
                    info.menuItems << QString::fromUtf8(reinterpret_cast<const char *>(item.name));
                else
                    info.menuItems << QString::number(item.value);
            }
        controls.append(info);
    }
    return controls;
}

// Only a usable control from the queried list can be set, and only within its reported range; an
// unknown id gives false.
bool V4l2DeviceControls::setControl(quint32 id, int value) {
    for (const v4l2_queryctrl &queried : queried_)
        if (queried.id == id)
            return usable(queried) && value >= queried.minimum && value <= queried.maximum &&
                   write(id, value);
    return false;
}
