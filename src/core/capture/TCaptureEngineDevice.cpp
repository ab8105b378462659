// The engine's device side: picture and camera properties, video control, TV tuner, transport,
// extra filters and the engine's about text.

#include "TCaptureEngine.h"

#include "ExtraFilters.h"
#include "GstPtr.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "TunerControl.h"
#include "V4l2Controls.h"

#include <algorithm>
#include <stdexcept>

// The engine's device state, made on first use by deviceSide(). The pointers controls and tuner
// own nothing: they point into the V4L2 pair or the simulated pair, whichever belongs to the open
// device.
struct TCaptureEngine::DeviceSide {
    // The simulated card lives as long as the engine, so it keeps what it was given while another
    // device was open.
    std::unique_ptr<SimulatedCardControls> simulatedCard;
    // Made together with simulatedCard, with its own backend and a first channel, and kept across
    // device changes just like the card.
    std::unique_ptr<TvTuner> simulatedTuner;
    // Of the open V4L2 device.
    std::unique_ptr<V4l2DeviceControls> v4l2Controls;
    // Set only when the device reports a TV tuner and its tuner backend opens; otherwise tuner
    // stays null and the TV calls report errors.
    std::unique_ptr<TvTuner> v4l2Tuner;
    // Those of the open device; null when it has none.
    DeviceControls *controls = nullptr;
    // Cleared before the objects it may point at are reset in openDeviceControls, so it never
    // points at a freed tuner.
    TvTuner *tuner = nullptr;
    // A channel walk, kept after it finishes (running() then reads false). It is replaced or let
    // go only through dropAutoTune, never by a plain reset.
    std::unique_ptr<TvAutoTune> autoTune;
    // openDeviceControls never touches this, so the lists survive a change of device.
    ExtraFilterLists extraFilters;
    QString identity; // of the open device: its settings are remembered under it

    // The simulated card when it is the open device.
    const SimulatedCardControls *simulatedCardInUse() const {
        // The card outlives its use: while a V4L2 device is open it still exists, but this returns
        // null because controls points elsewhere.
        return simulatedCard && controls == simulatedCard.get() ? simulatedCard.get() : nullptr;
    }
};

// Defined here, where DeviceSide is a complete type, so the header can hold the unique pointer
// with only a declaration of the struct.
void TCaptureEngine::DeviceSideDeleter::operator()(DeviceSide *side) const {
    delete side;
}

// Even const getters create the side, so no caller here ever meets a null side.
TCaptureEngine::DeviceSide &TCaptureEngine::deviceSide() const {
    if (!deviceSide_)
        deviceSide_.reset(new DeviceSide);
    return *deviceSide_;
}

namespace {

// The simulated card starts on a channel where a station is.
constexpr int simulatedFirstChannel = 21;

// Any kind other than VideoQuality is named camera control; the name only prefixes error texts.
const char *kindName(PropertyKind kind) {
    return kind == PropertyKind::VideoQuality ? "video quality" : "camera control";
}

// For example, VideoQuality property 3 gives "quality3" and CameraControl property 0 gives
// "camera0".
QString settingKey(PropertyKind kind, int property) {
    return QLatin1String(kind == PropertyKind::VideoQuality ? "quality" : "camera") +
           QString::number(property);
}

// One key per kind, holding "1" or "0" as written by setDeviceAutomatic.
QString automaticKey(PropertyKind kind) {
    return QLatin1String(kind == PropertyKind::VideoQuality ? "qualityAuto" : "cameraAuto");
}

QString settingsSection(const QString &identity) {
    return QStringLiteral("device:") + identity;
}

// The file is opened afresh on each read or write; nothing is cached between calls.
QString configFile() {
    return programFolder() + QStringLiteral("config.ini");
}

// Lets go of an auto-tune run, which may be announcing a channel right now: it says nothing more and
// goes once control is back in the event loop (or with its owner).
void dropAutoTune(std::unique_ptr<TvAutoTune> &autoTune, QObject *owner) {
    if (!autoTune)
        return;
    // Disconnecting before stop() means nothing stop() or a later event emits reaches the engine's
    // completion lambda, which would otherwise retune and announce completion a second time.
    QObject::disconnect(autoTune.get(), nullptr, owner, nullptr);
    autoTune->stop();
    // The release gives up ownership. Parenting to the owner makes the run go with the engine if
    // the engine is destroyed before the deferred delete runs.
    TvAutoTune *dropped = autoTune.release();
    dropped->setParent(owner);
    dropped->deleteLater();
}

} // namespace

// Setting up a new device starts by tearing down the old one. It records whether a channel walk
// was running before dropping it, because afterwards IsTVAutoTuning() reads false. The dropped run
// is disconnected, so the engine announces the unfinished walk itself, as a failure.
void TCaptureEngine::openDeviceControls() {
    DeviceSide &side = deviceSide();
    // A walk of the old device's channels ends with it.
    const bool wasTuning = IsTVAutoTuning();
    dropAutoTune(side.autoTune, this);
    if (wasTuning)
        emit OnTVTuningCompleted(false);
    // The non-owning pointers are cleared before the objects behind them are reset. Clearing
    // identity makes remembering and restoring do nothing while no device is open.
    side.controls = nullptr;
    side.tuner = nullptr;
    side.v4l2Tuner.reset();
    side.v4l2Controls.reset();
    side.identity.clear();
    const CaptureDevice *device = currentVideoDevice();
    // With no device, every getter falls back to its default and every setter fails or does
    // nothing.
    if (!device)
        return;
    side.identity = device->identity;
    if (!device->devicePath.isEmpty()) {
        side.v4l2Controls = V4l2DeviceControls::open(device->devicePath);
        // If opening yields null, controls stays null and the device behaves as one without
        // controls.
        side.controls = side.v4l2Controls.get();
        if (device->capabilities.tvTuner)
            if (std::unique_ptr<V4l2TunerBackend> backend = V4l2TunerBackend::open(device->devicePath)) {
                side.v4l2Tuner = std::make_unique<TvTuner>(std::move(backend));
                side.tuner = side.v4l2Tuner.get();
            }
    } else if (device->isVirtual && device->capabilities.videoQuality) {
        // The card and tuner are made only once: the tuner starts on simulatedFirstChannel and is
        // tuned. Later openings reuse them, with whatever values were set before.
        if (!side.simulatedCard) {
            side.simulatedCard = std::make_unique<SimulatedCardControls>();
            side.simulatedTuner =
                std::make_unique<TvTuner>(std::make_unique<SimulatedTunerBackend>(), simulatedFirstChannel);
            side.simulatedTuner->retune();
        }
        side.controls = side.simulatedCard.get();
        side.tuner = side.simulatedTuner.get();
    }
    // This must come after controls is set; restoring returns early without controls.
    restoreDeviceSettings();
}

// ---- Remembered settings --------------------------------------------------------------------------

void TCaptureEngine::rememberDeviceSetting(const QString &key, const QString &value) {
    const DeviceSide &side = deviceSide();
    // Nothing is stored unless StoreDeviceSettingsInRegistry is on and a device is open. A failed
    // write is only a warning: the setting has already been applied to the device.
    if (!StoreDeviceSettingsInRegistry || side.identity.isEmpty())
        return;
    try {
        IniFile(configFile()).writeString(settingsSection(side.identity), key, value);
    } catch (const std::exception &failure) {
        reportError(Warning, QString::fromUtf8(failure.what()));
    }
}

void TCaptureEngine::restoreDeviceSettings() {
    DeviceSide &side = deviceSide();
    // Unlike rememberDeviceSetting, this also needs controls, because stored values are applied to
    // them.
    if (!StoreDeviceSettingsInRegistry || side.identity.isEmpty() || !side.controls)
        return;
    const IniFile ini(configFile());
    const QString section = settingsSection(side.identity);
    for (PropertyKind kind : {PropertyKind::VideoQuality, PropertyKind::CameraControl}) {
        for (int property = 0; property < propertyCount(kind); ++property) {
            bool stored = false;
            // A key stored as "40" under "quality2" gives setProperty(VideoQuality, 2, 40). A
            // missing or empty value fails toInt, so that property keeps the device's value.
            // Stored values are not range-checked here, and a rejected set goes unreported.
            const int value = ini.readString(section, settingKey(kind, property)).toInt(&stored);
            if (stored)
                side.controls->setProperty(kind, property, value);
        }
        // The automatic flag is applied after the kind's values. "1" turns it on, any other
        // non-empty text turns it off, and an empty value leaves it alone.
        if (const QString automatic = ini.readString(section, automaticKey(kind)); !automatic.isEmpty())
            side.controls->setAutomatic(kind, automatic == QLatin1String("1"));
    }
}

// ---- Picture and camera properties ----------------------------------------------------------------

DeviceProperty TCaptureEngine::VideoQuality(int property) const {
    const DeviceControls *controls = deviceSide().controls;
    return controls ? controls->property(PropertyKind::VideoQuality, property) : DeviceProperty{};
}

DeviceProperty TCaptureEngine::CameraControl(int property) const {
    const DeviceControls *controls = deviceSide().controls;
    return controls ? controls->property(PropertyKind::CameraControl, property) : DeviceProperty{};
}

bool TCaptureEngine::SetVideoQualityValue(int property, int value) {
    return setDeviceProperty(PropertyKind::VideoQuality, property, value);
}

bool TCaptureEngine::SetCameraControlValue(int property, int value) {
    return setDeviceProperty(PropertyKind::CameraControl, property, value);
}

// The checks run in a fixed order: support, then range, then the device's own acceptance. For a
// range of 0..100, the value 101 fails at the range check, so nothing is sent to the device or
// remembered; both bounds are inclusive.
bool TCaptureEngine::setDeviceProperty(PropertyKind kind, int property, int value) {
    DeviceControls *controls = deviceSide().controls;
    const DeviceProperty current = controls ? controls->property(kind, property) : DeviceProperty{};
    const QString name = QLatin1String(kindName(kind));
    if (!current.supported) {
        reportError(Error, name + QStringLiteral(" property not supported"));
        return false;
    }
    if (value < current.minimum || value > current.maximum) {
        reportError(Error, name + QStringLiteral(" value out of range"));
        return false;
    }
    if (!controls->setProperty(kind, property, value)) {
        reportError(Error, QStringLiteral("cannot set ") + name + QStringLiteral(" value"));
        return false;
    }
    // The simulated card's values take effect through the preview pipeline, so its picture is
    // reapplied after each change.
    if (const SimulatedCardControls *card = deviceSide().simulatedCardInUse())
        card->applyPicture(previewPipeline());
    // A value at its default is nothing to remember: setting the defaults forgets the device's settings.
    rememberDeviceSetting(settingKey(kind, property),
                          value == current.defaultValue ? QString() : QString::number(value));
    return true;
}

bool TCaptureEngine::VideoQualityAuto() const {
    const DeviceControls *controls = deviceSide().controls;
    return controls && controls->automatic(PropertyKind::VideoQuality);
}

bool TCaptureEngine::CameraControlAuto() const {
    const DeviceControls *controls = deviceSide().controls;
    return controls && controls->automatic(PropertyKind::CameraControl);
}

void TCaptureEngine::setVideoQualityAuto(bool on) {
    setDeviceAutomatic(PropertyKind::VideoQuality, on);
}

void TCaptureEngine::setCameraControlAuto(bool on) {
    setDeviceAutomatic(PropertyKind::CameraControl, on);
}

// Does nothing, silently, without controls. The stored "1"/"0" is what restoreDeviceSettings reads
// back.
void TCaptureEngine::setDeviceAutomatic(PropertyKind kind, bool on) {
    if (DeviceControls *controls = deviceSide().controls) {
        controls->setAutomatic(kind, on);
        rememberDeviceSetting(automaticKey(kind), on ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

// ---- Video control and the device's own pages ----------------------------------------------------

int TCaptureEngine::VideoControlMode() const {
    const DeviceControls *controls = deviceSide().controls;
    // Only bits in the capability mask are reported: with mask 0b0011 and a device mode of 0b0110,
    // the result is 0b0010.
    return controls ? controls->videoControlMode() & capabilities().videoControlMask : 0;
}

void TCaptureEngine::setVideoControlMode(int mode) {
    DeviceControls *controls = deviceSide().controls;
    const int mask = capabilities().videoControlMask;
    // The mode goes to the device only when it reports video control and a non-zero mask; bits
    // outside the mask are dropped. No error is reported either way.
    if (controls && capabilities().videoControl && mask)
        controls->setVideoControlMode(mode & mask);
    // The simulated card reapplies its picture even when nothing was sent to it.
    if (const SimulatedCardControls *card = deviceSide().simulatedCardInUse())
        card->applyPicture(previewPipeline());
}

QList<DeviceControlInfo> TCaptureEngine::VideoDeviceControls() const {
    const DeviceControls *controls = deviceSide().controls;
    return controls ? controls->controls() : QList<DeviceControlInfo>{};
}

bool TCaptureEngine::setVideoDeviceControl(quint32 id, int value) {
    DeviceControls *controls = deviceSide().controls;
    // A missing device and a refused value get the same error.
    if (controls && controls->setControl(id, value))
        return true;
    reportError(Error, QStringLiteral("cannot set device control"));
    return false;
}

bool TCaptureEngine::CanShowDeviceDialog(int dialog) {
    if (!currentVideoDevice()) {
        reportError(Error, QStringLiteral("no video device"));
        return false;
    }
    // Only dialogs 0, 3 and 12 can be accepted, 3 and 12 only under the conditions below. Every
    // other number is reported as invalid.
    switch (dialog) {
    case 0:
        return true;
    case 3:
        // A DV source's format is the tape's.
        if (capabilities().digitalVideo) {
            reportError(Error, QStringLiteral("format dialog not available for a DV source"));
            return false;
        }
        return true;
    case 12:
        // The dialog needs a pipeline element for the chosen compressor; an empty element name
        // means none is selected.
        if (catalog_.videoCompressorElement(videoCompressor_).isEmpty()) {
            reportError(Error, QStringLiteral("no video compressor selected"));
            return false;
        }
        return true;
    default:
        reportError(Error, QStringLiteral("invalid dialog"));
        return false;
    }
}

// ---- TV tuner ---------------------------------------------------------------------------------------

bool TCaptureEngine::IsTVAutoTuning() const {
    const DeviceSide &side = deviceSide();
    return side.autoTune && side.autoTune->running();
}

// Returns true when the call is refused, having already reported why; callers simply return false.
bool TCaptureEngine::refusedWhileTuning() {
    if (!IsTVAutoTuning())
        return false;
    reportError(Error, QStringLiteral("tv commands not allowed during tv auto tuning"));
    return true;
}

int TCaptureEngine::TVChannel() const {
    const TvTuner *tuner = deviceSide().tuner;
    return tuner ? tuner->channel() : 0;
}

int TCaptureEngine::TVCountryCode() const {
    const TvTuner *tuner = deviceSide().tuner;
    return tuner ? tuner->countryCode() : 0;
}

int TCaptureEngine::TVInputType() const {
    const TvTuner *tuner = deviceSide().tuner;
    // Without a tuner, the channel and country read 0 and the input type reads tv_Cable.
    return tuner ? tuner->inputType() : tv_Cable;
}

bool TCaptureEngine::setTVChannel(int channel) {
    if (refusedWhileTuning())
        return false;
    TvTuner *tuner = deviceSide().tuner;
    if (!tuner || !tuner->setChannel(channel)) {
        reportError(Error, QStringLiteral("tv channel not set"));
        return false;
    }
    return true;
}

bool TCaptureEngine::setTVCountryCode(int code) {
    if (refusedWhileTuning())
        return false;
    TvTuner *tuner = deviceSide().tuner;
    if (!tuner) {
        reportError(Error, QStringLiteral("no tv tuner"));
        return false;
    }
    // The country is set without any check of its own and the tuner is retuned afterwards. The
    // input type, by contrast, is retuned only once the tuner accepts it.
    tuner->setCountryCode(code);
    tuner->retune();
    return true;
}

bool TCaptureEngine::setTVInputType(int type) {
    if (refusedWhileTuning())
        return false;
    TvTuner *tuner = deviceSide().tuner;
    if (!tuner || !tuner->setInputType(type)) {
        reportError(Error, QStringLiteral("cannot set tv input type"));
        return false;
    }
    tuner->retune();
    return true;
}

// The walk runs on its own backend from backendForAutoTune, not on the tuner's. A finished earlier
// run still held in autoTune is let go before it is replaced.
bool TCaptureEngine::StartTVAutoTune() {
    if (refusedWhileTuning())
        return false;
    DeviceSide &side = deviceSide();
    if (!side.tuner) {
        reportError(Error, QStringLiteral("no tv tuner"));
        return false;
    }
    std::unique_ptr<TunerBackend> backend = side.tuner->backendForAutoTune();
    if (!backend) {
        reportError(Error, QStringLiteral("cannot open the tv tuner"));
        return false;
    }
    dropAutoTune(side.autoTune, this);
    side.autoTune =
        std::make_unique<TvAutoTune>(side.tuner->plan(), std::move(backend), TVAutoTuneWeakChannels);
    // The walk's results are posted to this thread, so nothing is announced before these connections.
    connect(side.autoTune.get(), &TvAutoTune::channelTuned, this, &TCaptureEngine::OnTVTuningChannel);
    // At completion the open device's tuner is retuned before success or failure is announced.
    // Changing the device drops the run and its connections, so this only fires for the device the
    // walk began on.
    connect(side.autoTune.get(), &TvAutoTune::completed, this, [this](bool success) {
        if (TvTuner *tuner = deviceSide().tuner)
            tuner->retune();
        emit OnTVTuningCompleted(success);
    });
    return true;
}

void TCaptureEngine::StopTVAutoTune() {
    // Only a running walk is stopped; a finished one is left as it is.
    if (IsTVAutoTuning())
        deviceSide().autoTune->stop();
}

// ---- Transport --------------------------------------------------------------------------------------

bool TCaptureEngine::SendVCRCommand(int command) {
    DeviceControls *controls = deviceSide().controls;
    const int mode = transportModeOfCommand(command);
    // An unknown command maps to a negative mode and fails without any error report, as does a
    // device without external transport.
    return controls && mode >= 0 && capabilities().externalTransport && controls->sendTransportMode(mode);
}

int TCaptureEngine::VCRTransportMode() const {
    const DeviceControls *controls = deviceSide().controls;
    return controls && capabilities().externalTransport ? controls->transportMode() : 0;
}

// ---- Extra filters ----------------------------------------------------------------------------------

int TCaptureEngine::AddExtraFilter(TThirdPartyFilterList place, const QString &classId, bool option1,
                                   bool option2, const QString &name) {
    QString refusal;
    // A negative index means the list refused the filter, with its reason in refusal. A new filter
    // starts with no settings of its own.
    const int index = deviceSide().extraFilters.add(place, {classId, name, option1, option2, {}}, refusal);
    if (index < 0)
        reportError(Error, refusal);
    return index;
}

void TCaptureEngine::ClearExtraFilterList(TThirdPartyFilterList place) {
    deviceSide().extraFilters.clear(place);
}

QList<ExtraFilter> TCaptureEngine::ExtraFilters(TThirdPartyFilterList place) const {
    return deviceSide().extraFilters.list(place);
}

// This only checks that the index is valid and that an element can be built from the class id; it
// shows nothing itself.
bool TCaptureEngine::ShowExtraFilterDialog(TThirdPartyFilterList place, int index) {
    const ExtraFilter *filter = deviceSide().extraFilters.at(place, index);
    if (!filter) {
        reportError(Error, QStringLiteral("filter index out of range"));
        return false;
    }
    if (extraFilterElement(filter->classId).isEmpty()) {
        reportError(Error, QStringLiteral("cannot instantiate ") + filter->name +
                               QStringLiteral(", check its CLSID and/or register it using regsvr32"));
        return false;
    }
    return true;
}

QList<ExtraFilterSetting> TCaptureEngine::ExtraFilterSettings(TThirdPartyFilterList place, int index) const {
    const ExtraFilter *filter = deviceSide().extraFilters.at(place, index);
    return filter ? extraFilterSettings(*filter) : QList<ExtraFilterSetting>{};
}

bool TCaptureEngine::setExtraFilterSetting(TThirdPartyFilterList place, int index, const QString &name,
                                           int value) {
    ExtraFilter *filter = deviceSide().extraFilters.at(place, index);
    if (!filter)
        return false;
    const QList<ExtraFilterSetting> settings = extraFilterSettings(*filter);
    const auto setting = std::find_if(settings.begin(), settings.end(),
                                      [&](const ExtraFilterSetting &s) { return s.name == name; });
    // The value must be one of the setting's listed values: with values {0, 1, 2}, a 3 returns
    // false and nothing is stored. Unlike the other setters, no error is reported.
    if (setting == settings.end() || !setting->values.contains(value))
        return false;
    // The value is always kept on the filter. It reaches the running preview only for a
    // video-source filter whose element is found in the preview pipeline by its indexed name.
    filter->settings[name] = value;
    if (GstElement *pipeline = previewPipeline(); pipeline && place == tpf_VideoSource)
        if (const GstPtr<GstElement> element =
                elementByName(pipeline, extraFilterElementName(index).toLatin1().constData()))
            g_object_set(element.get(), name.toLatin1().constData(), value, nullptr);
    return true;
}

QString TCaptureEngine::extraSourceFilters() const {
    QStringList missing; // left out; their dialog says why
    const SimulatedCardControls *card = deviceSide().simulatedCardInUse();
    // The simulated card's picture chain comes first, then the video-source filters. Filters that
    // cannot be built are collected in missing, but that list is discarded.
    return (card ? card->pictureChain() : QString()) +
           extraFilterChain(deviceSide().extraFilters.list(tpf_VideoSource), missing);
}

// ---- About ------------------------------------------------------------------------------------------

QString TCaptureEngine::EngineName() {
    return QStringLiteral("TCaptureEngine");
}

QString TCaptureEngine::EngineVersion() {
    return QStringLiteral(CAPTURE_ENGINE_VERSION);
}

QString TCaptureEngine::AboutText() {
    // gst_version_string returns a newly allocated string, which is held in a GstPtr here.
    const GstPtr<gchar> gstreamer(gst_version_string());
    return EngineName() + QLatin1Char(' ') + EngineVersion() +
           QStringLiteral("\nvireco's capture engine, over ") + QString::fromUtf8(gstreamer.get());
}
