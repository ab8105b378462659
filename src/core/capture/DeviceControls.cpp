/*
 * Implements the simulated capture card's controls and two small lookups shared with real devices.
 * The card fills its properties from fixed range tables when built and keeps every value written
 * to it. It offers them by kind and number, and also as a flat list of settings-page controls
 * whose ids encode the kind and number. Its picture settings become videobalance and videoflip
 * values: either a pipeline fragment placed after its source, or values pushed onto a running
 * pipeline's elements, found by the names that fragment gives them.
 */
#include "DeviceControls.h"

#include "GstPtr.h"

#include <algorithm>
#include <cmath>

// Any kind other than VideoQuality counts as camera control.
int propertyCount(PropertyKind kind) {
    return kind == PropertyKind::VideoQuality ? videoQualityCount : cameraControlCount;
}

// Maps a menu-order VCR command to its transport mode: command 3 gives 4300 (fast forward), while
// 13 or -1 gives -1.
int transportModeOfCommand(int command) {
    return command >= 0 && command < vcrCommandCount ? vcrTransportModes[size_t(command)] : -1;
}

namespace {

// One row of the simulated card's tables: the property's caption and the range the card reports
// for it.
struct SimulatedRange {
    const char *name;
    int minimum, maximum, step, defaultValue;
};

// Ranges of the kinds real cards and cameras give, so that the dialogs meet each shape: small and
// large, negative, and offset from 0.
constexpr std::array<SimulatedRange, videoQualityCount> qualityRanges{{
    {"Brightness", 0, 255, 1, 128},
    {"Contrast", 0, 255, 1, 128},
    {"Hue", -10000, 10000, 10, 0},
    {"Saturation", 0, 200, 1, 100},
    {"Sharpness", 0, 15, 1, 8},
    {"Gamma", 1, 500, 1, 100},
    {"White Balance", 2800, 6500, 10, 4600},
    {"Gain", 0, 100, 1, 0},
    {"Color Enable", 0, 1, 1, 1},
    {"Backlight Compensation", 0, 2, 1, 1},
}};
// Row i is property number i, so the rows must keep the TCameraControl order, as qualityRanges
// keeps the TVideoQuality order.
constexpr std::array<SimulatedRange, cameraControlCount> cameraRanges{{
    {"Pan", -180, 180, 1, 0},
    {"Tilt", -90, 90, 1, 0},
    {"Roll", -180, 180, 1, 0},
    {"Zoom", 100, 400, 10, 100},
    {"Exposure", -13, -1, 1, -6},
    {"Iris", 0, 10, 1, 5},
    {"Focus", 0, 255, 5, 30},
}};

// Ids of the card's own settings page: the kind in the high byte, the property number below.
constexpr quint32 qualityIdBase = 0x100;
// Quality ids run from 0x100 to 0x109 and camera ids from 0x200 to 0x206, so setControl can tell
// them apart by range; the two flips sit apart at 0x300 and 0x301.
constexpr quint32 cameraIdBase = 0x200;
constexpr quint32 flipHorizontalId = 0x300;
constexpr quint32 flipVerticalId = 0x301;

// Marks every property supported and able to be automatic, with its value starting at the default.
template <size_t N>
void fill(std::array<DeviceProperty, N> &properties, const std::array<SimulatedRange, N> &ranges) {
    for (size_t i = 0; i < N; ++i)
        properties[i] = {true,
                         ranges[i].minimum,
                         ranges[i].maximum,
                         ranges[i].step,
                         ranges[i].defaultValue,
                         ranges[i].defaultValue,
                         true};
}

// Appends one Integer control per property, with id idBase plus the property number, so 0x203 is
// Zoom; the current value comes from properties and the caption from ranges.
template <size_t N>
void list(QList<DeviceControlInfo> &controls, const std::array<DeviceProperty, N> &properties,
          const std::array<SimulatedRange, N> &ranges, quint32 idBase) {
    for (size_t i = 0; i < N; ++i) {
        const DeviceProperty &p = properties[i];
        controls.append({idBase + quint32(i),
                         QString::fromLatin1(ranges[i].name),
                         DeviceControlInfo::Integer,
                         p.minimum,
                         p.maximum,
                         p.step,
                         p.defaultValue,
                         p.value,
                         {}});
    }
}

} // namespace

// Every property starts at its default; the automatic flags are off, the video-control mode is 0
// and the transport is stopped.
SimulatedCardControls::SimulatedCardControls() {
    fill(quality_, qualityRanges);
    fill(camera_, cameraRanges);
}

// A span over the member array, so writes through it change the card; both property and
// setProperty index either kind through it the same way.
std::span<DeviceProperty> SimulatedCardControls::properties(PropertyKind kind) {
    return kind == PropertyKind::VideoQuality ? std::span<DeviceProperty>(quality_)
                                              : std::span<DeviceProperty>(camera_);
}

std::span<const DeviceProperty> SimulatedCardControls::properties(PropertyKind kind) const {
    return kind == PropertyKind::VideoQuality ? std::span<const DeviceProperty>(quality_)
                                              : std::span<const DeviceProperty>(camera_);
}

// A number out of range gives a default DeviceProperty, which reads as unsupported.
DeviceProperty SimulatedCardControls::property(PropertyKind kind, int number) const {
    const auto all = properties(kind);
    return number >= 0 && size_t(number) < all.size() ? all[size_t(number)] : DeviceProperty{};
}

// Refuses an out-of-range number or a value outside minimum..maximum rather than clamping it; on
// refusal the stored value is unchanged.
bool SimulatedCardControls::setProperty(PropertyKind kind, int number, int value) {
    const auto all = properties(kind);
    if (number < 0 || size_t(number) >= all.size())
        return false;
    DeviceProperty &found = all[size_t(number)];
    if (value < found.minimum || value > found.maximum)
        return false;
    // Like a driver, the card keeps the nearest value its step allows.
    const int steps = int(std::lround(double(value - found.minimum) / found.step));
    // Example for Hue (step 10): 7 gives (7 + 10000) / 10 = 1000.7, rounded to 1001 steps, so the
    // value is -10000 + 10010 = 10. The min keeps a rounded-up step at or below maximum when the
    // range is not a whole number of steps.
    found.value = std::min(found.maximum, found.minimum + steps * found.step);
    return true;
}

// Only the flag is kept; switching it leaves the property values as they were.
bool SimulatedCardControls::automatic(PropertyKind kind) const {
    return kind == PropertyKind::VideoQuality ? qualityAutomatic_ : cameraAutomatic_;
}

void SimulatedCardControls::setAutomatic(PropertyKind kind, bool on) {
    (kind == PropertyKind::VideoQuality ? qualityAutomatic_ : cameraAutomatic_) = on;
}

// Lists ten quality controls, then seven camera controls, then the two flips, 19 in all; each flip
// reads its own bit of the mode, and the trigger bits get no control.
QList<DeviceControlInfo> SimulatedCardControls::controls() const {
    QList<DeviceControlInfo> controls;
    list(controls, quality_, qualityRanges, qualityIdBase);
    list(controls, camera_, cameraRanges, cameraIdBase);
    controls.append({flipHorizontalId,
                     QStringLiteral("Horizontal Flip"),
                     DeviceControlInfo::Boolean,
                     0,
                     1,
                     1,
                     0,
                     videoControlMode_ & vc_FlipHorizontal ? 1 : 0,
                     {}});
    controls.append({flipVerticalId,
                     QStringLiteral("Vertical Flip"),
                     DeviceControlInfo::Boolean,
                     0,
                     1,
                     1,
                     0,
                     videoControlMode_ & vc_FlipVertical ? 1 : 0,
                     {}});
    return controls;
}

// Flip ids accept only 0 or 1 and go through setVideoControlMode, so the mask applies; property
// ids go through setProperty with its range and step rules; any other id fails.
bool SimulatedCardControls::setControl(quint32 id, int value) {
    if (id == flipHorizontalId || id == flipVerticalId) {
        if (value != 0 && value != 1)
            return false;
        const int bit = id == flipHorizontalId ? vc_FlipHorizontal : vc_FlipVertical;
        setVideoControlMode(value ? videoControlMode_ | bit : videoControlMode_ & ~bit);
        return true;
    }
    // The property number is the id's offset from its base: 0x203 - 0x200 = 3, Zoom.
    if (id >= cameraIdBase && id < cameraIdBase + cameraControlCount)
        return setProperty(PropertyKind::CameraControl, int(id - cameraIdBase), value);
    if (id >= qualityIdBase && id < qualityIdBase + videoQualityCount)
        return setProperty(PropertyKind::VideoQuality, int(id - qualityIdBase), value);
    return false;
}

// Accepts only modes found in vcrTransportModes; an unknown mode leaves the current one in place.
bool SimulatedCardControls::sendTransportMode(int mode) {
    if (std::find(vcrTransportModes.begin(), vcrTransportModes.end(), mode) == vcrTransportModes.end())
        return false;
    transportMode_ = mode;
    return true;
}

namespace {

// The card's settings as its picture elements take them.
struct CardPicture {
    double brightness, contrast, hue, saturation;
    const char *flip;
};

// Converts card values to videobalance's scale. Brightness is (v - 128) / 128 clamped to -1..1, so
// 128 gives 0 and 255 about 0.99. Contrast is v / 128, so 128 gives 1. Hue is v / 10000, giving
// -1..1. Saturation is v / 100, forced to 0 when Color Enable is 0, which gives grey.
CardPicture cardPicture(const SimulatedCardControls &card) {
    auto value = [&card](TVideoQuality number) {
        return double(card.property(PropertyKind::VideoQuality, number).value);
    };
    const bool colour = value(vq_ColorEnable) != 0;
    // Indexed by the two flip bits: 1 flips horizontally, 2 vertically, and 3 flips both ways,
    // which is a 180-degree rotation.
    static constexpr const char *flips[] = {"none", "horizontal-flip", "vertical-flip", "rotate-180"};
    return {std::clamp((value(vq_Brightness) - 128) / 128, -1.0, 1.0), value(vq_Contrast) / 128,
            value(vq_Hue) / 10000, colour ? value(vq_Saturation) / 100 : 0.0,
            flips[card.videoControlMode() & (vc_FlipHorizontal | vc_FlipVertical)]};
}

} // namespace

// The names cardpicture and cardflip are what applyPicture looks up later, so both places must use
// the same names.
QString SimulatedCardControls::pictureChain() const {
    const CardPicture picture = cardPicture(*this);
    return QStringLiteral(" ! videoconvert ! videobalance name=cardpicture brightness=%1 contrast=%2 hue=%3 "
                          "saturation=%4 ! videoflip name=cardflip method=%5")
        .arg(picture.brightness)
        .arg(picture.contrast)
        .arg(picture.hue)
        .arg(picture.saturation)
        .arg(QLatin1String(picture.flip));
}

// A null pipeline is ignored; a pipeline lacking one of the named elements has only the other set.
void SimulatedCardControls::applyPicture(GstElement *pipeline) const {
    if (!pipeline)
        return;
    const CardPicture picture = cardPicture(*this);
    // Every value passed is a double, as g_object_set's variadic list needs for videobalance's
    // double properties.
    if (const GstPtr<GstElement> balance = elementByName(pipeline, "cardpicture"))
        g_object_set(balance.get(), "brightness", picture.brightness, "contrast", picture.contrast, "hue",
                     picture.hue, "saturation", picture.saturation, nullptr);
    if (const GstPtr<GstElement> flip = elementByName(pipeline, "cardflip"))
        gst_util_set_object_arg(G_OBJECT(flip.get()), "method", picture.flip);
}
