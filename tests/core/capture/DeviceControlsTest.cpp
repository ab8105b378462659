/*
 * Tests how queried V4L2 controls map to the engine's numbered video-quality and camera-control
 * properties. It then drives TCaptureEngine over the virtual devices, covering ranges and
 * refusals, automatic flags, remembered settings, video-control bits, transport commands, TV
 * auto-tune, extra filters and device pages. The fixture turns the virtual devices on and points
 * TABVORA_HOME at a fresh temporary directory, so each test starts with an empty home. engineOn
 * builds an engine, waits for its own first device opening and then switches to the card or the
 * camera. Most checks set the card, which offers every property, against the camera, which offers
 * none.
 */
#include "GstPtr.h"
#include "TCaptureEngine.h"
#include "V4l2Controls.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// ---- The V4L2 mapping, from what VIDIOC_QUERYCTRL would tell -----------------------------------------

v4l2_queryctrl control(quint32 id, quint32 type, int minimum, int maximum, int step, int defaultValue,
                       quint32 flags = 0) {
    // Value-initialised, so reserved fields and anything not set below stay zero; every control
    // gets the same placeholder name.
    v4l2_queryctrl queried{};
    queried.id = id;
    queried.type = type;
    // Bounded by the size of the name buffer, and the short literal leaves room for its
    // terminator.
    std::strncpy(reinterpret_cast<char *>(queried.name), "control", sizeof queried.name);
    queried.minimum = minimum;
    queried.maximum = maximum;
    queried.step = step;
    queried.default_value = defaultValue;
    queried.flags = flags;
    return queried;
}

// Short names for the control types keep the tables below readable.
constexpr quint32 integer = V4L2_CTRL_TYPE_INTEGER;
constexpr quint32 boolean = V4L2_CTRL_TYPE_BOOLEAN;
constexpr quint32 menu = V4L2_CTRL_TYPE_MENU;

// What a typical UVC webcam reports.
const std::vector<v4l2_queryctrl> webcam{
    control(V4L2_CID_BRIGHTNESS, integer, 0, 255, 1, 128),
    control(V4L2_CID_CONTRAST, integer, 0, 95, 1, 32),
    control(V4L2_CID_SATURATION, integer, 0, 100, 1, 64),
    control(V4L2_CID_HUE, integer, -2000, 2000, 1, 0),
    control(V4L2_CID_AUTO_WHITE_BALANCE, boolean, 0, 1, 1, 1),
    control(V4L2_CID_GAMMA, integer, 100, 300, 1, 100),
    control(V4L2_CID_GAIN, integer, 0, 255, 1, 0),
    control(V4L2_CID_POWER_LINE_FREQUENCY, menu, 0, 2, 1, 1),
    control(V4L2_CID_WHITE_BALANCE_TEMPERATURE, integer, 2800, 6500, 10, 4600, V4L2_CTRL_FLAG_INACTIVE),
    control(V4L2_CID_SHARPNESS, integer, 0, 7, 1, 2),
    control(V4L2_CID_BACKLIGHT_COMPENSATION, integer, 0, 2, 1, 1),
    control(V4L2_CID_EXPOSURE_AUTO, menu, 0, 3, 1, 3),
    control(V4L2_CID_EXPOSURE_ABSOLUTE, integer, 3, 2047, 1, 250, V4L2_CTRL_FLAG_INACTIVE),
    control(V4L2_CID_PAN_ABSOLUTE, integer, -36000, 36000, 3600, 0),
    control(V4L2_CID_TILT_ABSOLUTE, integer, -36000, 36000, 3600, 0),
    control(V4L2_CID_FOCUS_ABSOLUTE, integer, 0, 250, 5, 0),
    control(V4L2_CID_FOCUS_AUTO, boolean, 0, 1, 1, 1),
    control(V4L2_CID_ZOOM_ABSOLUTE, integer, 100, 500, 1, 100),
};

// One row of the mapping table: the controls a device reports, the property asked for by kind and
// number, the V4L2 id expected behind it, and the range expected; rows that expect id 0 pair it
// with a value-initialised DeviceProperty.
struct MappingCase {
    const char *what;
    std::vector<v4l2_queryctrl> controls;
    PropertyKind kind;
    int number;
    quint32 expectedId; // 0: unsupported
    // Fields in brace order: supported, minimum, maximum, step, default value, a sixth field that
    // this table does not compare, and canBeAutomatic.
    DeviceProperty expected;
};

const PropertyKind qualityKind = PropertyKind::VideoQuality;
const PropertyKind cameraKind = PropertyKind::CameraControl;

// The rows pin the edge cases. Disabled, read-only and non-integer controls map to nothing, and a
// step of 0 reads as 1. V4L2_CID_EXPOSURE serves when there is no absolute exposure. An inactive
// control is still mapped, and a property counts as automatic only when its automatic switch is a
// boolean (focus, gain, white balance) or the exposure menu.
const MappingCase mappingCases[] = {
    {"brightness", webcam, qualityKind, vq_Brightness, V4L2_CID_BRIGHTNESS, {true, 0, 255, 1, 128, 0, false}},
    {"hue", webcam, qualityKind, vq_Hue, V4L2_CID_HUE, {true, -2000, 2000, 1, 0, 0, false}},
    {"white balance, inactive under its automatic",
     webcam,
     qualityKind,
     vq_WhiteBalance,
     V4L2_CID_WHITE_BALANCE_TEMPERATURE,
     {true, 2800, 6500, 10, 4600, 0, true}},
    {"gain without autogain", webcam, qualityKind, vq_Gain, V4L2_CID_GAIN, {true, 0, 255, 1, 0, 0, false}},
    {"colour enable has no control", webcam, qualityKind, vq_ColorEnable, 0, {}},
    {"backlight compensation",
     webcam,
     qualityKind,
     vq_BacklightCompensation,
     V4L2_CID_BACKLIGHT_COMPENSATION,
     {true, 0, 2, 1, 1, 0, false}},
    {"pan", webcam, cameraKind, cc_Pan, V4L2_CID_PAN_ABSOLUTE, {true, -36000, 36000, 3600, 0, 0, false}},
    {"roll has no control", webcam, cameraKind, cc_Roll, 0, {}},
    {"zoom", webcam, cameraKind, cc_Zoom, V4L2_CID_ZOOM_ABSOLUTE, {true, 100, 500, 1, 100, 0, false}},
    {"exposure with its automatic menu",
     webcam,
     cameraKind,
     cc_Exposure,
     V4L2_CID_EXPOSURE_ABSOLUTE,
     {true, 3, 2047, 1, 250, 0, true}},
    {"iris missing", webcam, cameraKind, cc_Iris, 0, {}},
    {"focus with autofocus",
     webcam,
     cameraKind,
     cc_Focus,
     V4L2_CID_FOCUS_ABSOLUTE,
     {true, 0, 250, 5, 0, 0, true}},
    {"gain with autogain",
     {control(V4L2_CID_GAIN, integer, 0, 63, 1, 16), control(V4L2_CID_AUTOGAIN, boolean, 0, 1, 1, 1)},
     qualityKind,
     vq_Gain,
     V4L2_CID_GAIN,
     {true, 0, 63, 1, 16, 0, true}},
    {"disabled",
     {control(V4L2_CID_BRIGHTNESS, integer, 0, 255, 1, 128, V4L2_CTRL_FLAG_DISABLED)},
     qualityKind,
     vq_Brightness,
     0,
     {}},
    {"read-only",
     {control(V4L2_CID_CONTRAST, integer, 0, 255, 1, 128, V4L2_CTRL_FLAG_READ_ONLY)},
     qualityKind,
     vq_Contrast,
     0,
     {}},
    {"not an integer", {control(V4L2_CID_HUE, boolean, 0, 1, 1, 0)}, qualityKind, vq_Hue, 0, {}},
    {"step 0 read as 1",
     {control(V4L2_CID_GAMMA, integer, 1, 10, 0, 5)},
     qualityKind,
     vq_Gamma,
     V4L2_CID_GAMMA,
     {true, 1, 10, 1, 5, 0, false}},
    {"old drivers' relative exposure",
     {control(V4L2_CID_EXPOSURE, integer, 0, 1000, 1, 100)},
     cameraKind,
     cc_Exposure,
     V4L2_CID_EXPOSURE,
     {true, 0, 1000, 1, 100, 0, false}},
    {"automatic switch not boolean",
     {control(V4L2_CID_FOCUS_ABSOLUTE, integer, 0, 10, 1, 0),
      control(V4L2_CID_FOCUS_AUTO, integer, 0, 5, 1, 0)},
     cameraKind,
     cc_Focus,
     V4L2_CID_FOCUS_ABSOLUTE,
     {true, 0, 10, 1, 0, 0, false}},
};

// Each row builds a fresh map from its own controls, and SCOPED_TRACE names the row in any
// failure.
TEST(V4l2MappingTest, MapsQueriedControlsToTheNumberedProperties) {
    for (const MappingCase &c : mappingCases) {
        SCOPED_TRACE(c.what);
        const V4l2ControlMap map = mapV4l2Controls(c.controls);
        // entry() is asked even for unsupported properties, so it must return an entry with id 0
        // rather than fail.
        const V4l2ControlMap::Entry &entry = map.entry(c.kind, c.number);
        EXPECT_EQ(entry.id, c.expectedId);
        EXPECT_EQ(entry.range.supported, c.expected.supported);
        EXPECT_EQ(entry.range.minimum, c.expected.minimum);
        EXPECT_EQ(entry.range.maximum, c.expected.maximum);
        EXPECT_EQ(entry.range.step, c.expected.step);
        EXPECT_EQ(entry.range.defaultValue, c.expected.defaultValue);
        EXPECT_EQ(entry.range.canBeAutomatic, c.expected.canBeAutomatic);
    }
}

// Exposure's automatic switch is a menu. The map keeps as on values only those automatic modes
// that lie inside the menu's bounds, and uses manual as the off value. Example: for a menu
// spanning 1 to 3, auto (0) lies outside and aperture priority (3) lies inside, so aperture
// priority is the only on value. A span of 1 to 2 holds neither mode, so no automatic entry is
// recorded.
TEST(V4l2MappingTest, AutomaticExposureUsesTheModesTheMenuOffers) {
    const struct {
        int minimum, maximum;
        std::vector<int> onValues; // empty: no automatic
    } cases[] = {
        {0, 3, {V4L2_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY}},
        {1, 3, {V4L2_EXPOSURE_APERTURE_PRIORITY}},
        {0, 1, {V4L2_EXPOSURE_AUTO}},
        {1, 2, {}},
    };
    for (const auto &c : cases) {
        // Packs the menu bounds into one label: 0 and 3 give 3, while 1 and 3 give 13.
        SCOPED_TRACE(c.minimum * 10 + c.maximum);
        const V4l2ControlMap map =
            mapV4l2Controls({control(V4L2_CID_EXPOSURE_ABSOLUTE, integer, 1, 100, 1, 10),
                             control(V4L2_CID_EXPOSURE_AUTO, menu, c.minimum, c.maximum, 1, 1)});
        if (c.onValues.empty()) {
            EXPECT_TRUE(map.cameraAutomatic.empty());
            continue;
        }
        ASSERT_EQ(map.cameraAutomatic.size(), 1u);
        EXPECT_EQ(map.cameraAutomatic[0].onValues, c.onValues);
        EXPECT_EQ(map.cameraAutomatic[0].offValue, V4L2_EXPOSURE_MANUAL);
    }
}

// Capabilities follow what was mapped. The webcam has quality and camera properties but no flips.
// Flip controls alone set only their video-control mask bits, and a disabled flip counts as
// absent.
TEST(V4l2MappingTest, CapabilitiesFollowTheControls) {
    const struct {
        const char *what;
        std::vector<v4l2_queryctrl> controls;
        bool quality, camera;
        int videoControlMask;
    } cases[] = {
        {"webcam", webcam, true, true, 0},
        {"flips only",
         {control(V4L2_CID_HFLIP, boolean, 0, 1, 1, 0), control(V4L2_CID_VFLIP, boolean, 0, 1, 1, 0)},
         false,
         false,
         vc_FlipHorizontal | vc_FlipVertical},
        {"horizontal flip only",
         {control(V4L2_CID_HFLIP, boolean, 0, 1, 1, 0)},
         false,
         false,
         vc_FlipHorizontal},
        {"disabled flip",
         {control(V4L2_CID_VFLIP, boolean, 0, 1, 1, 0, V4L2_CTRL_FLAG_DISABLED)},
         false,
         false,
         0},
        {"nothing", {}, false, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const V4l2ControlMap map = mapV4l2Controls(c.controls);
        EXPECT_EQ(map.hasVideoQuality(), c.quality);
        EXPECT_EQ(map.hasCameraControl(), c.camera);
        EXPECT_EQ(map.videoControlMask(), c.videoControlMask);
    }
}

// ---- The engine over the virtual devices -----------------------------------------------------------

class DeviceControlsTest : public ::testing::Test {
protected:
    // Set in the constructor so every engine made in the test sees the virtual devices and the
    // fresh home; home_ is constructed before this body runs, so its path is ready.
    DeviceControlsTest() {
        qputenv("VIRECO_VIRTUAL_DEVICES", "1");
        qputenv("TABVORA_HOME", home_.path().toLocal8Bit());
    }
    ~DeviceControlsTest() override {
        // Unset again so later tests in the same binary start without either variable.
        qunsetenv("VIRECO_VIRTUAL_DEVICES");
        qunsetenv("TABVORA_HOME");
    }

    // A new engine with the card open, its first devices already opened.
    std::unique_ptr<TCaptureEngine> engineOn(bool card = true) {
        // AutoStartPreview is off, so no preview runs until a test starts one.
        auto engine = std::make_unique<TCaptureEngine>();
        engine->AutoStartPreview = false;
        // Waiting up to five seconds for OnChangeVideoDevice makes sure the engine's own first
        // opening is done before the test picks a device.
        QSignalSpy opened(engine.get(), &TCaptureEngine::OnChangeVideoDevice);
        EXPECT_TRUE(opened.wait(5000));
        // The virtual devices come last: the camera, then the card.
        const int devices = int(linesOf(engine->VideoDevices()).size());
        // With N devices listed, N-1 is the card and N-2 is the camera.
        engine->setVideoDevice(card ? devices - 1 : devices - 2);
        return engine;
    }

    // Collects the third argument of each OnErrorLog emission, the message text, in emission
    // order.
    static QStringList messages(const QSignalSpy &errors) {
        QStringList texts;
        for (const QList<QVariant> &error : errors)
            texts << error[2].toString();
        return texts;
    }

    QTemporaryDir home_;
};

// Every numbered property must be supported on the card with a non-empty range, a positive step
// and a default inside the range, and none may be supported on the camera.
TEST_F(DeviceControlsTest, TheCardOffersEveryPropertyTheCameraNone) {
    const auto card = engineOn(true);
    const auto camera = engineOn(false);
    for (PropertyKind kind : {qualityKind, cameraKind}) {
        for (int number = 0; number < propertyCount(kind); ++number) {
            SCOPED_TRACE(number);
            const DeviceProperty offered =
                kind == qualityKind ? card->VideoQuality(number) : card->CameraControl(number);
            EXPECT_TRUE(offered.supported);
            EXPECT_LT(offered.minimum, offered.maximum);
            EXPECT_GT(offered.step, 0);
            // The current value equals the default because nothing has been set or remembered in
            // this fresh home.
            EXPECT_EQ(offered.value, offered.defaultValue);
            EXPECT_GE(offered.defaultValue, offered.minimum);
            EXPECT_LE(offered.defaultValue, offered.maximum);
            EXPECT_FALSE((kind == qualityKind ? camera->VideoQuality(number) : camera->CameraControl(number))
                             .supported);
        }
    }
    const DeviceProperty hue = card->VideoQuality(vq_Hue);
    // The card's hue spans -10000 to 10000; the range test below uses these bounds.
    EXPECT_EQ(hue.minimum, -10000);
    EXPECT_EQ(hue.maximum, 10000);

    const CaptureCapabilities cardCan = card->capabilities(), cameraCan = camera->capabilities();
    EXPECT_TRUE(cardCan.videoQuality && cardCan.cameraControl && cardCan.videoControl && cardCan.tvTuner &&
                cardCan.externalTransport);
    // The card's mask has the low four bits set; a later test checks that setting 0xFF is cut down
    // to it.
    EXPECT_EQ(cardCan.videoControlMask, 0xF);
    EXPECT_FALSE(cameraCan.videoQuality || cameraCan.cameraControl || cameraCan.videoControl ||
                 cameraCan.tvTuner || cameraCan.externalTransport);
}

// Values at either end of a range are accepted. Out-of-range values and unknown numbers are
// refused with exactly one logged message each. An accepted value is rounded to the nearest step,
// so focus 33 on the card's step of 5 reads back as 35.
TEST_F(DeviceControlsTest, SetsValuesWithinRangeAndRefusesOthers) {
    const auto engine = engineOn();
    const struct {
        PropertyKind kind;
        int number, value;
        bool accepted;
        int readBack;        // when accepted
        const char *refusal; // when not
    } cases[] = {
        {qualityKind, vq_Hue, 2500, true, 2500, nullptr},
        {qualityKind, vq_Hue, 10000, true, 10000, nullptr},
        {qualityKind, vq_Hue, -10000, true, -10000, nullptr},
        {qualityKind, vq_Hue, 10001, false, 0, "video quality value out of range"},
        {qualityKind, vq_Brightness, -1, false, 0, "video quality value out of range"},
        {qualityKind, 10, 0, false, 0, "video quality property not supported"},
        {qualityKind, -1, 0, false, 0, "video quality property not supported"},
        {cameraKind, cc_Focus, 33, true, 35, nullptr}, // to the nearest step of 5
        {cameraKind, cc_Exposure, -13, true, -13, nullptr},
        {cameraKind, cc_Roll, 90, true, 90, nullptr},
        {cameraKind, 7, 0, false, 0, "camera control property not supported"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // A new spy for each case, so each refusal is checked against its own messages only.
        QSignalSpy errors(engine.get(), &TCaptureEngine::OnErrorLog);
        const bool accepted = c.kind == qualityKind ? engine->SetVideoQualityValue(c.number, c.value)
                                                    : engine->SetCameraControlValue(c.number, c.value);
        EXPECT_EQ(accepted, c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(errors.isEmpty());
            EXPECT_EQ(
                (c.kind == qualityKind ? engine->VideoQuality(c.number) : engine->CameraControl(c.number))
                    .value,
                c.readBack);
        } else {
            EXPECT_EQ(messages(errors), QStringList{QString::fromLatin1(c.refusal)});
        }
    }
    // Nothing to set on a device without properties.
    const auto camera = engineOn(false);
    // The camera maps no properties, so even an in-range brightness is refused as unsupported.
    QSignalSpy errors(camera.get(), &TCaptureEngine::OnErrorLog);
    EXPECT_FALSE(camera->SetVideoQualityValue(vq_Brightness, 10));
    EXPECT_EQ(messages(errors), QStringList{QStringLiteral("video quality property not supported")});
}

// There is one automatic flag per kind, and switching one leaves the other as it was.
TEST_F(DeviceControlsTest, AutomaticFlagsAreOnePerKind) {
    const auto engine = engineOn();
    EXPECT_FALSE(engine->VideoQualityAuto());
    EXPECT_FALSE(engine->CameraControlAuto());
    engine->setVideoQualityAuto(true);
    EXPECT_TRUE(engine->VideoQualityAuto());
    EXPECT_FALSE(engine->CameraControlAuto());
    engine->setCameraControlAuto(true);
    engine->setVideoQualityAuto(false);
    EXPECT_FALSE(engine->VideoQualityAuto());
    EXPECT_TRUE(engine->CameraControlAuto());
}

// Per-device state survives a switch: the camera, at card - 1, reports no flips while it is open,
// and switching back brings the card's gain and flip mode back.
TEST_F(DeviceControlsTest, TheCardKeepsItsValuesWhileAnotherDeviceIsOpen) {
    const auto engine = engineOn();
    ASSERT_TRUE(engine->SetVideoQualityValue(vq_Gain, 40));
    engine->setVideoControlMode(vc_FlipVertical);
    const int card = engine->VideoDevice();
    engine->setVideoDevice(card - 1);
    EXPECT_EQ(engine->VideoControlMode(), 0);
    engine->setVideoDevice(card);
    EXPECT_EQ(engine->VideoQuality(vq_Gain).value, 40);
    EXPECT_EQ(engine->VideoControlMode(), vc_FlipVertical);
}

// Settings remembered under the temporary home carry over to the next engine on the card, but only
// changes made while StoreDeviceSettingsInRegistry is on.
TEST_F(DeviceControlsTest, SettingsAreRestoredWhenTheDeviceIsOpenedAgain) {
    {
        const auto engine = engineOn();
        ASSERT_TRUE(engine->SetVideoQualityValue(vq_Hue, 2500));
        ASSERT_TRUE(engine->SetVideoQualityValue(vq_Contrast, 200));
        ASSERT_TRUE(engine->SetCameraControlValue(cc_Zoom, 250));
        engine->setCameraControlAuto(true);
        // Back to its default: nothing left to remember for contrast.
        ASSERT_TRUE(
            engine->SetVideoQualityValue(vq_Contrast, engine->VideoQuality(vq_Contrast).defaultValue));
    }
    {
        const auto engine = engineOn();
        EXPECT_EQ(engine->VideoQuality(vq_Hue).value, 2500);
        // Contrast was set back to its default, so it reads as the default, not the 200 set
        // before.
        EXPECT_EQ(engine->VideoQuality(vq_Contrast).value, engine->VideoQuality(vq_Contrast).defaultValue);
        EXPECT_EQ(engine->CameraControl(cc_Zoom).value, 250);
        EXPECT_TRUE(engine->CameraControlAuto());
        EXPECT_FALSE(engine->VideoQualityAuto());
        // Without remembering, the next engine starts from the card's defaults for what is set now.
        engine->StoreDeviceSettingsInRegistry = false;
        ASSERT_TRUE(engine->SetVideoQualityValue(vq_Hue, -500));
    }
    const auto engine = engineOn();
    // The -500 was set with remembering off, so the stored 2500 is what the next engine sees.
    EXPECT_EQ(engine->VideoQuality(vq_Hue).value, 2500);
}

// Only the bits the device has are kept: 0xFF on the card becomes 0xF, and the camera, which has
// none, stays at 0.
TEST_F(DeviceControlsTest, VideoControlTakesTheBitsTheDeviceHas) {
    const auto card = engineOn();
    EXPECT_EQ(card->VideoControlMode(), 0);
    card->setVideoControlMode(vc_FlipHorizontal | vc_ExternalTriggerEnable);
    EXPECT_EQ(card->VideoControlMode(), vc_FlipHorizontal | vc_ExternalTriggerEnable);
    card->setVideoControlMode(0xFF);
    EXPECT_EQ(card->VideoControlMode(), 0xF);
    const auto camera = engineOn(false);
    camera->setVideoControlMode(vc_FlipVertical);
    EXPECT_EQ(camera->VideoControlMode(), 0);
}

// Each command index from 0 to vcrCommandCount - 1 sets the transport mode to its entry in modes.
// Indices outside that span are refused and leave the last mode in place. The camera, without a
// transport, refuses command 0.
TEST_F(DeviceControlsTest, TransportTakesTheThirteenCommands) {
    const auto card = engineOn();
    const int modes[] = {4296, 4297, 4298, 4300, 4301, 4302, 4904, 4304, 4905, 5029, 5030, 5031, 5032};
    for (int command = 0; command < vcrCommandCount; ++command) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(card->SendVCRCommand(command));
        EXPECT_EQ(card->VCRTransportMode(), modes[command]);
    }
    EXPECT_FALSE(card->SendVCRCommand(vcrCommandCount));
    EXPECT_FALSE(card->SendVCRCommand(-1));
    EXPECT_EQ(card->VCRTransportMode(), modes[vcrCommandCount - 1]);
    EXPECT_FALSE(engineOn(false)->SendVCRCommand(0));
}

// ---- TV tuner --------------------------------------------------------------------------------------

struct Walk {
    // Channels from each OnTVTuningChannel, in order: all of them, those reported as found, and
    // those reported as weak.
    QList<int> found, weak, all;
    // completed means OnTVTuningCompleted arrived within the wait; success means it did and its
    // first argument was true.
    bool completed = false;
    bool success = false;
};

// Runs auto-tune to its end, stopping it after the channel given (0: never).
Walk autoTune(TCaptureEngine &engine, int stopAfter = 0) {
    // The guard object is the connection's context, so the lambda, which captures locals by
    // reference, is disconnected when guard is destroyed on return.
    Walk walk;
    QObject guard;
    QObject::connect(&engine, &TCaptureEngine::OnTVTuningChannel, &guard,
                     [&](int channel, bool success, bool isWeak, qint64, qint64) {
                         walk.all << channel;
                         if (success)
                             walk.found << channel;
                         if (isWeak)
                             walk.weak << channel;
                         // Stops from inside the channel callback; the stopping test expects the
                         // walk to report no channel after this one.
                         if (channel == stopAfter)
                             engine.StopTVAutoTune();
                     });
    QSignalSpy completed(&engine, &TCaptureEngine::OnTVTuningCompleted);
    // If the engine refuses to start, the walk comes back with completed and success both false.
    if (!engine.StartTVAutoTune())
        return walk;
    walk.completed = completed.wait(20000);
    // Checking completed first keeps completed[0] from being read when no signal arrived.
    walk.success = walk.completed && completed[0][0].toBool();
    return walk;
}

// Each row sets the weak-channel option, the country code and the input type, then checks which
// channels are found and how many the plan walks. Weak channels add 3, 23 and 30 to the default
// cable walk. Country 44 antenna walks the same 60 channels as the default. Country code 1 gives
// walks of 68 antenna and 93 cable channels.
TEST_F(DeviceControlsTest, AutoTuneWalksThePlanAndFindsTheStations) {
    const struct {
        int countryCode, inputType;
        bool weakChannels;
        QList<int> found;
        int channels;
    } cases[] = {
        {0, tv_Cable, false, {5, 21, 25, 34}, 60},
        {0, tv_Cable, true, {3, 5, 21, 23, 25, 30, 34}, 60},
        {44, tv_Antenna, false, {5, 21, 25, 34}, 60},
        {1, tv_Antenna, true, {2, 7, 14, 26}, 68},
        {1, tv_Cable, false, {7}, 93},
    };
    const auto engine = engineOn();
    for (const auto &c : cases) {
        // Trace label: country code times ten plus input type.
        SCOPED_TRACE(c.countryCode * 10 + c.inputType);
        engine->TVAutoTuneWeakChannels = c.weakChannels;
        ASSERT_TRUE(engine->setTVCountryCode(c.countryCode));
        ASSERT_TRUE(engine->setTVInputType(c.inputType));
        // One engine runs every row, so each later row also shows that a finished walk leaves the
        // tuner ready to be set and started again.
        const Walk walk = autoTune(*engine);
        EXPECT_TRUE(walk.success);
        EXPECT_EQ(walk.found, c.found);
        EXPECT_EQ(walk.all.size(), c.channels);
        EXPECT_FALSE(engine->IsTVAutoTuning());
    }
}

// On the default plan, channel 21 is found and not weak, and the fourth and fifth signal arguments
// carry its two frequencies.
TEST_F(DeviceControlsTest, ChannelsCarryTheirFrequencies) {
    const auto engine = engineOn();
    QSignalSpy channels(engine.get(), &TCaptureEngine::OnTVTuningChannel);
    const Walk walk = autoTune(*engine);
    ASSERT_TRUE(walk.success);
    const auto at = std::find_if(channels.begin(), channels.end(),
                                 [](const QList<QVariant> &c) { return c[0].toInt() == 21; });
    ASSERT_NE(at, channels.end());
    EXPECT_TRUE((*at)[1].toBool());
    EXPECT_FALSE((*at)[2].toBool());
    EXPECT_EQ((*at)[3].toLongLong(), 471250000);
    EXPECT_EQ((*at)[4].toLongLong(), 476750000);
}

// Asking to stop at channel 4 ends the walk right after it. Completion still arrives but reports
// failure, and only channels 2, 3 and 4 were reported.
TEST_F(DeviceControlsTest, StoppingEndsTheWalkAtTheNextChannel) {
    const auto engine = engineOn();
    const Walk walk = autoTune(*engine, 4);
    EXPECT_TRUE(walk.completed);
    EXPECT_FALSE(walk.success);
    EXPECT_EQ(walk.all, (QList<int>{2, 3, 4}));
    // Tuning again works after a cancelled run.
    EXPECT_TRUE(autoTune(*engine).success);
}

// While a tune runs, changing the channel, country or input type and starting a second tune are
// all refused, giving four identical messages. Once the tune completes, channel 21 is selected and
// the country and input type are unchanged.
TEST_F(DeviceControlsTest, TunerCommandsAreRefusedWhileTuning) {
    const auto engine = engineOn();
    QSignalSpy errors(engine.get(), &TCaptureEngine::OnErrorLog);
    QSignalSpy completed(engine.get(), &TCaptureEngine::OnTVTuningCompleted);
    ASSERT_TRUE(engine->StartTVAutoTune());
    EXPECT_TRUE(engine->IsTVAutoTuning());
    EXPECT_FALSE(engine->setTVChannel(22));
    EXPECT_FALSE(engine->setTVCountryCode(1));
    EXPECT_FALSE(engine->setTVInputType(tv_Antenna));
    EXPECT_FALSE(engine->StartTVAutoTune());
    EXPECT_EQ(messages(errors),
              QStringList(4, QStringLiteral("tv commands not allowed during tv auto tuning")));
    ASSERT_TRUE(completed.wait(20000));
    EXPECT_EQ(engine->TVChannel(), 21);
    EXPECT_EQ(engine->TVCountryCode(), 0);
    EXPECT_EQ(engine->TVInputType(), tv_Cable);
}

// On the card, channels 22, 69 and 2 are accepted; 15, 70 and -1 are refused, keep the previous
// channel and log "tv channel not set" once each.
TEST_F(DeviceControlsTest, TunerSettingsAndTheirRefusals) {
    const auto engine = engineOn();
    const struct {
        int channel;
        bool accepted;
    } channels[] = {{22, true}, {69, true}, {2, true}, {15, false}, {70, false}, {-1, false}};
    for (const auto &c : channels) {
        SCOPED_TRACE(c.channel);
        const int before = engine->TVChannel();
        QSignalSpy errors(engine.get(), &TCaptureEngine::OnErrorLog);
        EXPECT_EQ(engine->setTVChannel(c.channel), c.accepted);
        EXPECT_EQ(engine->TVChannel(), c.accepted ? c.channel : before);
        EXPECT_EQ(messages(errors),
                  c.accepted ? QStringList() : QStringList{QStringLiteral("tv channel not set")});
    }
    QSignalSpy errors(engine.get(), &TCaptureEngine::OnErrorLog);
    EXPECT_TRUE(engine->setTVInputType(tv_Antenna));
    // Input type 2 is refused with one message, and the antenna setting stays.
    EXPECT_FALSE(engine->setTVInputType(2));
    EXPECT_EQ(engine->TVInputType(), tv_Antenna);
    EXPECT_EQ(messages(errors), QStringList{QStringLiteral("cannot set tv input type")});
    EXPECT_TRUE(engine->setTVCountryCode(1));
    EXPECT_EQ(engine->TVCountryCode(), 1);

    // The camera has no tuner: a channel change logs "tv channel not set" and auto-tune logs "no
    // tv tuner".
    const auto camera = engineOn(false);
    QSignalSpy cameraErrors(camera.get(), &TCaptureEngine::OnErrorLog);
    EXPECT_FALSE(camera->setTVChannel(21));
    EXPECT_FALSE(camera->StartTVAutoTune());
    EXPECT_EQ(messages(cameraErrors),
              (QStringList{QStringLiteral("tv channel not set"), QStringLiteral("no tv tuner")}));
}

// ---- Extra filters, device pages, about ------------------------------------------------------------

const QString dscaler = QString::fromLatin1(dscalerClassId);
// Display name passed along with the DSCALER class id; the duplicate-filter message quotes it.
const QString dscalerName = QStringLiteral("DSCALER deinterlacer");

// AddExtraFilter returns the slot index or -1. A class id already in the list is refused with a
// message. An unknown class id still takes a slot, but its page cannot be shown and a message
// names it. Once extraFiltersPerList slots are taken, further adds return -1.
TEST_F(DeviceControlsTest, ExtraFilterListRefusesDuplicatesAndUnknownClasses) {
    const auto engine = engineOn();
    QSignalSpy errors(engine.get(), &TCaptureEngine::OnErrorLog);
    EXPECT_EQ(engine->AddExtraFilter(tpf_VideoSource, dscaler, true, true, dscalerName), 0);
    EXPECT_EQ(engine->AddExtraFilter(tpf_VideoSource, dscaler, true, true, dscalerName), -1);
    EXPECT_EQ(engine->AddExtraFilter(tpf_VideoSource,
                                     QStringLiteral("{00000000-0000-0000-0000-000000000001}"), true, true,
                                     QStringLiteral("Mystery")),
              1);
    EXPECT_TRUE(engine->ShowExtraFilterDialog(tpf_VideoSource, 0));
    EXPECT_FALSE(engine->ShowExtraFilterDialog(tpf_VideoSource, 1));
    EXPECT_EQ(
        messages(errors),
        (QStringList{QStringLiteral("filter inserted more than 1 time: DSCALER deinterlacer"),
                     QStringLiteral("cannot instantiate Mystery, check its CLSID and/or register it using "
                                    "regsvr32")}));
    // Clearing empties the list, so slots are handed out from 0 again.
    engine->ClearExtraFilterList(tpf_VideoSource);
    EXPECT_TRUE(engine->ExtraFilters(tpf_VideoSource).isEmpty());
    EXPECT_EQ(engine->AddExtraFilter(tpf_VideoSource, dscaler, true, true, dscalerName), 0);
    // Distinct ids fill slots 1 to extraFiltersPerList - 1, after which the list is full.
    for (int i = 1; i < extraFiltersPerList; ++i)
        EXPECT_EQ(
            engine->AddExtraFilter(tpf_VideoSource, QStringLiteral("{%1}").arg(i), true, true, dscalerName),
            i);
    EXPECT_EQ(engine->AddExtraFilter(tpf_VideoSource, QStringLiteral("{full}"), true, true, dscalerName), -1);
}

// The DSCALER entry offers method, fields and mode settings, and each choice is set by its integer
// value, not by its name.
TEST_F(DeviceControlsTest, DeinterlacerSettingsReachTheRunningPreview) {
    const auto engine = engineOn();
    ASSERT_EQ(engine->AddExtraFilter(tpf_VideoSource, dscaler, true, true, dscalerName), 0);
    QStringList names;
    int linear = -1;
    for (const ExtraFilterSetting &setting : engine->ExtraFilterSettings(tpf_VideoSource, 0)) {
        names << setting.name;
        if (setting.name == QLatin1String("method"))
            linear = setting.values.value(setting.choices.indexOf(QStringLiteral("linear")), -1);
    }
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("method"), QStringLiteral("fields"), QStringLiteral("mode")}));
    ASSERT_GE(linear, 0);
    ASSERT_TRUE(engine->setExtraFilterSetting(tpf_VideoSource, 0, QStringLiteral("method"), linear));
    // 999 is not among the method values, so it is refused.
    EXPECT_FALSE(engine->setExtraFilterSetting(tpf_VideoSource, 0, QStringLiteral("method"), 999));

    QSignalSpy started(engine.get(), &TCaptureEngine::OnPreviewStarted);
    ASSERT_TRUE(engine->StartPreview());
    ASSERT_TRUE(started.wait(10000));
    // The first extra filter appears in the preview pipeline as extrafilter0, made from the
    // deinterlace factory and carrying the chosen method.
    const GstPtr<GstElement> filter = elementByName(engine->previewPipeline(), "extrafilter0");
    ASSERT_TRUE(filter);
    EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(filter.get())), "deinterlace");
    int method = -1;
    g_object_get(filter.get(), "method", &method, nullptr);
    EXPECT_EQ(method, linear);
    // A change reaches the running element at once.
    const int first = engine->ExtraFilterSettings(tpf_VideoSource, 0)[0].values.first();
    ASSERT_TRUE(engine->setExtraFilterSetting(tpf_VideoSource, 0, QStringLiteral("method"), first));
    g_object_get(filter.get(), "method", &method, nullptr);
    EXPECT_EQ(method, first);
    engine->StopPreview();
}

// The card draws its settings into its picture: the corner of its black test picture lightens
// with the brightness, and its video-control flips reach the running preview.
TEST_F(DeviceControlsTest, TheCardsPictureFollowsItsSettings) {
    const auto engine = engineOn();
    QSignalSpy started(engine.get(), &TCaptureEngine::OnPreviewStarted);
    ASSERT_TRUE(engine->StartPreview());
    ASSERT_TRUE(started.wait(10000));
    // A few frames on, so that the one looked at was made after the change.
    auto cornerLightness = [&engine] {
        // Waits for three frames made after the spy exists and reads the lightness of pixel (2, 2)
        // in the last one; it returns -1 if frames stop for five seconds.
        QSignalSpy frames(engine.get(), &TCaptureEngine::frameReady);
        while (frames.size() < 3)
            if (!frames.wait(5000))
                return -1;
        return frames.last().at(0).value<QImage>().pixelColor(2, 2).lightness();
    };
    // At the default brightness the corner stays dark; at 255 it turns light.
    EXPECT_LT(cornerLightness(), 30);
    ASSERT_TRUE(engine->SetVideoQualityValue(vq_Brightness, 255));
    EXPECT_GT(cornerLightness(), 200);

    // The card's flip element in the preview is named cardflip. For each mode, its method is read
    // back as an enum nick, and vc_Trigger alone leaves the flip at none.
    const GstPtr<GstElement> flip = elementByName(engine->previewPipeline(), "cardflip");
    ASSERT_TRUE(flip);
    const struct {
        int mode;
        const char *method;
    } flips[] = {{vc_FlipHorizontal, "horizontal-flip"},
                 {vc_FlipVertical, "vertical-flip"},
                 {vc_FlipHorizontal | vc_FlipVertical, "rotate-180"},
                 {vc_Trigger, "none"}};
    for (const auto &f : flips) {
        engine->setVideoControlMode(f.mode);
        int method = -1;
        g_object_get(flip.get(), "method", &method, nullptr);
        // The enum class is referenced only to turn the integer method into its nick, and it is
        // released right after.
        GEnumClass *methods = G_ENUM_CLASS(g_type_class_ref(
            G_PARAM_SPEC_VALUE_TYPE(g_object_class_find_property(G_OBJECT_GET_CLASS(flip.get()), "method"))));
        EXPECT_STREQ(g_enum_get_value(methods, method)->value_nick, f.method) << f.mode;
        g_type_class_unref(methods);
    }
    engine->StopPreview();
}

// Device page 3 is refused on the card with one logged message but allowed on the camera. The
// card's control page lists every quality and camera property plus two flips, and a change made
// through a control's id sets the matching property.
TEST_F(DeviceControlsTest, DevicePagesAndAbout) {
    const auto card = engineOn();
    const auto camera = engineOn(false);
    QSignalSpy errors(card.get(), &TCaptureEngine::OnErrorLog);
    EXPECT_TRUE(card->CanShowDeviceDialog(0));
    EXPECT_FALSE(card->CanShowDeviceDialog(3)); // the card is a DV source
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(camera->CanShowDeviceDialog(3));

    // The card's page lists its properties and flips; a change there is the property's.
    const QList<DeviceControlInfo> controls = card->VideoDeviceControls();
    EXPECT_EQ(controls.size(), videoQualityCount + cameraControlCount + 2);
    const auto hue = std::find_if(controls.begin(), controls.end(),
                                  [](const DeviceControlInfo &c) { return c.name == QLatin1String("Hue"); });
    ASSERT_NE(hue, controls.end());
    ASSERT_TRUE(card->setVideoDeviceControl(hue->id, -300));
    EXPECT_EQ(card->VideoQuality(vq_Hue).value, -300);
    EXPECT_TRUE(camera->VideoDeviceControls().isEmpty());

    // EngineName is fixed, and AboutText begins with the name, a space and the non-empty version.
    EXPECT_EQ(TCaptureEngine::EngineName(), QStringLiteral("TCaptureEngine"));
    EXPECT_TRUE(TCaptureEngine::AboutText().startsWith(TCaptureEngine::EngineName() + QLatin1Char(' ') +
                                                       TCaptureEngine::EngineVersion()));
    EXPECT_FALSE(TCaptureEngine::EngineVersion().isEmpty());
}

} // namespace
