/*
 * Builds analog TV channel lists for a country and input type, and tunes either a simulated cable
 * or a V4L2 device through a shared backend interface. channelPlan expands evenly spaced bands
 * into channels whose sound carrier sits a fixed offset above the picture carrier, and planChannel
 * looks channel numbers up in that list. TvTuner keeps the current channel number and tunes its
 * backend to that channel's planned frequency. TvAutoTune walks a channel list on its own thread
 * with the backend it is given. It posts each result through its gate and waits until that result
 * has been heard before tuning the next channel.
 */
#include "TunerControl.h"

#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <span>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Frequencies are whole hertz held in qint64.
constexpr qint64 kHz = 1000;
constexpr qint64 MHz = 1000 * kHz;

// A run of channels spaced evenly: first..last from the picture carrier of the first.
struct Band {
    // Channel numbers are inclusive; firstVideo and spacing are in hertz.
    int first, last;
    qint64 firstVideo, spacing;
};

// Europe's CCIR plan (cable and antenna alike here): VHF E2 to E12, UHF 21 to 69.
const Band ccirBands[] = {
    {2, 4, 48250 * kHz, 7 * MHz},
    {5, 12, 175250 * kHz, 7 * MHz},
    {21, 69, 471250 * kHz, 8 * MHz},
};
// NTSC over the air, and the cable plan of the same countries.
const Band ntscAntennaBands[] = {
    {2, 4, 55250 * kHz, 6 * MHz},
    {5, 6, 77250 * kHz, 6 * MHz},
    {7, 13, 175250 * kHz, 6 * MHz},
    {14, 69, 471250 * kHz, 6 * MHz},
};
// Cable channels 14 to 22 start at 121.25 MHz, below channel 7, so frequencies do not rise with
// the channel number across this plan.
const Band ntscCableBands[] = {
    {2, 4, 55250 * kHz, 6 * MHz},    {5, 6, 77250 * kHz, 6 * MHz},    {7, 13, 175250 * kHz, 6 * MHz},
    {14, 22, 121250 * kHz, 6 * MHz}, {23, 94, 217250 * kHz, 6 * MHz},
};

bool usesNtscPlan(int countryCode) {
    // North America, Mexico, Brazil, South Korea, Taiwan.
    return countryCode == 1 || countryCode == 52 || countryCode == 55 || countryCode == 82 ||
           countryCode == 886;
}

// Stations on the simulated card's cable: picture carrier and strength.
struct Station {
    qint64 videoFrequency;
    Reception reception;
};
const Station simulatedStations[] = {
    {55250 * kHz, Reception::Weak},    {175250 * kHz, Reception::Strong}, {471250 * kHz, Reception::Strong},
    {487250 * kHz, Reception::Weak},   {503250 * kHz, Reception::Strong}, {543250 * kHz, Reception::Weak},
    {575250 * kHz, Reception::Strong},
};

int xioctl(int fd, unsigned long request, void *argument) {
    int result;
    do
        result = ::ioctl(fd, request, argument);
    while (result < 0 && errno == EINTR);
    return result;
}

} // namespace

// Any country outside the NTSC list gets the CCIR plan, and that plan ignores the input type.
std::vector<TvChannel> channelPlan(int countryCode, int inputType) {
    const bool ntsc = usesNtscPlan(countryCode);
    std::span<const Band> bands = !ntsc                     ? std::span<const Band>(ccirBands)
                                  : inputType == tv_Antenna ? std::span<const Band>(ntscAntennaBands)
                                                            : std::span<const Band>(ntscCableBands);
    const qint64 soundOffset = ntsc ? 4500 * kHz : 5500 * kHz;
    std::vector<TvChannel> channels;
    for (const Band &band : bands)
        for (int number = band.first; number <= band.last; ++number) {
            // Channel 30 under CCIR: 471.25 MHz + (30 − 21) × 8 MHz = 543.25 MHz picture, and
            // 548.75 MHz sound.
            const qint64 video = band.firstVideo + (number - band.first) * band.spacing;
            channels.push_back({number, video, video + soundOffset});
        }
    return channels;
}

// Rebuilds the whole plan on every call and returns the first channel with that number; a number
// outside the plan gives nullopt.
std::optional<TvChannel> planChannel(int countryCode, int inputType, int number) {
    for (const TvChannel &channel : channelPlan(countryCode, inputType))
        if (channel.number == number)
            return channel;
    return std::nullopt;
}

// ---- Simulated tuner -------------------------------------------------------------------------------

bool SimulatedTunerBackend::tune(qint64 videoFrequency) {
    // Any frequency is accepted; only the station table decides what is received.
    frequency_ = videoFrequency;
    return true;
}

Reception SimulatedTunerBackend::reception() {
    // A station is heard only when the tuned frequency equals its picture carrier exactly;
    // anything else gives None.
    for (const Station &station : simulatedStations)
        if (station.videoFrequency == frequency_)
            return station.reception;
    return Reception::None;
}

// Returns a separate simulated tuner that does not take over this one's frequency.
std::unique_ptr<TunerBackend> SimulatedTunerBackend::another() const {
    return std::make_unique<SimulatedTunerBackend>();
}

// ---- V4L2 tuner ------------------------------------------------------------------------------------

std::unique_ptr<V4l2TunerBackend> V4l2TunerBackend::open(const QString &devicePath) {
    const int fd = ::open(devicePath.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    v4l2_tuner tuner{};
    tuner.index = 0;
    // Only tuner 0 is queried, and the device is refused unless that tuner is analog TV; each
    // refusal closes the descriptor before returning.
    if (xioctl(fd, VIDIOC_G_TUNER, &tuner) != 0 || tuner.type != V4L2_TUNER_ANALOG_TV) {
        ::close(fd);
        return nullptr;
    }
    // From here the backend owns the descriptor and closes it in its destructor.
    return std::unique_ptr<V4l2TunerBackend>(
        new V4l2TunerBackend(devicePath, fd, tuner.capability & V4L2_TUNER_CAP_LOW));
}

V4l2TunerBackend::V4l2TunerBackend(QString path, int fd, bool lowUnits)
    : path_(std::move(path)), fd_(fd), lowUnits_(lowUnits) {}

V4l2TunerBackend::~V4l2TunerBackend() {
    ::close(fd_);
}

bool V4l2TunerBackend::tune(qint64 videoFrequency) {
    v4l2_frequency frequency{};
    frequency.tuner = 0;
    frequency.type = V4L2_TUNER_ANALOG_TV;
    // 62.5 Hz or 62.5 kHz units.
    frequency.frequency = quint32(lowUnits_ ? videoFrequency * 2 / 125 : videoFrequency * 2 / 125000);
    return xioctl(fd_, VIDIOC_S_FREQUENCY, &frequency) == 0;
}

qint64 V4l2TunerBackend::frequency() const {
    v4l2_frequency frequency{};
    frequency.tuner = 0;
    // A failed query returns 0, which TvTuner's constructor treats as having no frequency.
    if (xioctl(fd_, VIDIOC_G_FREQUENCY, &frequency) != 0)
        return 0;
    return lowUnits_ ? qint64(frequency.frequency) * 125 / 2 : qint64(frequency.frequency) * 125000 / 2;
}

Reception V4l2TunerBackend::reception() {
    v4l2_tuner tuner{};
    tuner.index = 0;
    if (xioctl(fd_, VIDIOC_G_TUNER, &tuner) != 0 || tuner.signal == 0)
        return Reception::None;
    // A failed query or a zero signal gives None, a signal of 0x8000 or more gives Strong, and
    // anything in between gives Weak.
    return tuner.signal >= 0x8000 ? Reception::Strong : Reception::Weak;
}

std::unique_ptr<TunerBackend> V4l2TunerBackend::another() const {
    // Opens the same device path again to get an independent descriptor; the result is null if the
    // device cannot be opened.
    return open(path_);
}

// ---- Tuner settings --------------------------------------------------------------------------------

TvTuner::TvTuner(std::unique_ptr<TunerBackend> backend, int channel) : backend_(std::move(backend)) {
    // A real tuner keeps its frequency between programs: start on the channel it is tuned to.
    if (const qint64 frequency = backend_->frequency())
        for (const TvChannel &planned : plan())
            if (planned.videoFrequency == frequency)
                channel = planned.number;
    // Each match overwrites the one before, so the last planned channel on that frequency wins;
    // with no match, or a zero frequency, the given channel stays.
    channel_ = channel;
}

bool TvTuner::setChannel(int number) {
    const std::optional<TvChannel> planned = planChannel(countryCode_, inputType_, number);
    // channel_ changes only when the number is in the plan and the backend accepted the tune.
    if (!planned || !backend_->tune(planned->videoFrequency))
        return false;
    channel_ = number;
    return true;
}

bool TvTuner::setInputType(int type) {
    if (type != tv_Cable && type != tv_Antenna)
        return false;
    // This changes the plan without tuning; retune() applies it to the current channel number.
    inputType_ = type;
    return true;
}

void TvTuner::retune() {
    // Does nothing when the current number is not in the plan (for example channel 80 after
    // switching from NTSC cable to antenna), and ignores a failed tune.
    if (const std::optional<TvChannel> planned = planChannel(countryCode_, inputType_, channel_))
        backend_->tune(planned->videoFrequency);
}

// ---- Auto-tune -------------------------------------------------------------------------------------

TvAutoTune::TvAutoTune(std::vector<TvChannel> channels, std::unique_ptr<TunerBackend> backend,
                       bool keepWeakChannels)
    : channels_(std::move(channels)), backend_(std::move(backend)), keepWeakChannels_(keepWeakChannels),
      worker_([this] { walk(); }) {}

TvAutoTune::~TvAutoTune() {
    gate_.close();
    {
        const std::lock_guard lock(mutex_);
        // Setting stopping_ wakes the worker from either of its waits, so join returns even while
        // the worker is waiting for an announcement that will not come.
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void TvAutoTune::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Does not join; the worker leaves its loop at its next check or wait, then posts completed
    // with false.
    wake_.notify_all();
}

// Runs on the receiving side after each channelTuned and lets the worker move on to the next
// channel.
void TvAutoTune::announced() {
    {
        const std::lock_guard lock(mutex_);
        announcedLast_ = true;
    }
    wake_.notify_all();
}

void TvAutoTune::walk() {
    std::unique_lock lock(mutex_);
    for (const TvChannel &channel : channels_) {
        if (stopping_)
            break;
        // The lock covers only the shared flags, so tuning and reception queries run unlocked and
        // do not block stop() or announced().
        lock.unlock();
        Reception reception = Reception::None;
        // A failed tune skips the settle wait, and the channel is reported as not found.
        if (backend_->tune(channel.videoFrequency)) {
            lock.lock();
            if (wake_.wait_for(lock, backend_->settleTime(), [this] { return stopping_; }))
                break;
            lock.unlock();
            reception = backend_->reception();
        }
        const bool weak = reception == Reception::Weak;
        const bool found = reception == Reception::Strong || (weak && keepWeakChannels_);
        lock.lock();
        // Cleared under the lock before posting, so the previous channel's flag cannot release the
        // wait below early, and an announcement that arrives before that wait is not lost.
        announcedLast_ = false;
        lock.unlock();
        gate_.post([this, channel, found, weak] {
            // Whoever hears it may let the run go meanwhile.
            const QPointer<TvAutoTune> alive(this);
            emit channelTuned(channel.number, found, weak, channel.videoFrequency, channel.audioFrequency);
            // If a handler destroyed this object, announced() is skipped.
            if (alive)
                announced();
        });
        lock.lock();
        wake_.wait(lock, [this] { return announcedLast_ || stopping_; });
    }
    // False whenever the run was stopped, even if it stopped on the last channel.
    const bool walkedThrough = !stopping_;
    lock.unlock();
    gate_.post([this, walkedThrough] {
        running_ = false;
        emit completed(walkedThrough);
    });
}
