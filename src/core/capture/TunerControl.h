#pragma once

#include "CallbackGate.h"
#include "DeviceControls.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// A channel of a country's band plan: its number and its picture and sound carriers in hertz.
struct TvChannel {
    int number = 0;
    qint64 videoFrequency = 0;
    qint64 audioFrequency = 0;
};

// The channels the tuner walks for a country code (the telephone country code; the Americas' NTSC
// plans, Europe's CCIR plan for every other code) and input type, in ascending order.
std::vector<TvChannel> channelPlan(int countryCode, int inputType);
std::optional<TvChannel> planChannel(int countryCode, int inputType, int number);

enum class Reception { None, Weak, Strong };

// The tuner hardware: tunes to a frequency and tells what it receives there. One is made for the
// auto-tune worker, which then is the only one using it.
class TunerBackend {
public:
    virtual ~TunerBackend() = default;
    virtual bool tune(qint64 videoFrequency) = 0;
    virtual Reception reception() = 0;
    // How long a picture takes to lock after tuning.
    virtual std::chrono::milliseconds settleTime() const = 0;
    virtual std::unique_ptr<TunerBackend> another() const = 0;
    // Where it is tuned now; 0 when unknown.
    virtual qint64 frequency() const { return 0; }
};

// The simulated card's tuner: a few stations, strong and weak, on the CCIR and NTSC carriers.
class SimulatedTunerBackend : public TunerBackend {
public:
    bool tune(qint64 videoFrequency) override;
    Reception reception() override;
    std::chrono::milliseconds settleTime() const override { return std::chrono::milliseconds(5); }
    std::unique_ptr<TunerBackend> another() const override;
    qint64 frequency() const override { return frequency_; }

private:
    qint64 frequency_ = 0;
};

// A V4L2 device's first analog TV tuner (VIDIOC_G_TUNER, VIDIOC_S_FREQUENCY), on a descriptor of
// its own.
class V4l2TunerBackend : public TunerBackend {
public:
    // Null when the device cannot be opened or has no analog TV tuner.
    static std::unique_ptr<V4l2TunerBackend> open(const QString &devicePath);
    ~V4l2TunerBackend() override;
    V4l2TunerBackend(const V4l2TunerBackend &) = delete;
    V4l2TunerBackend &operator=(const V4l2TunerBackend &) = delete;

    bool tune(qint64 videoFrequency) override;
    Reception reception() override;
    std::chrono::milliseconds settleTime() const override { return std::chrono::milliseconds(150); }
    std::unique_ptr<TunerBackend> another() const override;
    qint64 frequency() const override;

private:
    V4l2TunerBackend(QString path, int fd, bool lowUnits);
    QString path_;
    int fd_;
    bool lowUnits_; // frequencies in 62.5 Hz units instead of 62.5 kHz
};

// The engine's settings of one tuner: channel, country code and input type.
class TvTuner {
public:
    explicit TvTuner(std::unique_ptr<TunerBackend> backend, int channel = 0);

    int channel() const { return channel_; }
    int countryCode() const { return countryCode_; }
    int inputType() const { return inputType_; }
    // False when the plan has no such channel or the tuner refuses it.
    bool setChannel(int number);
    void setCountryCode(int code) { countryCode_ = code; }
    bool setInputType(int type);
    std::vector<TvChannel> plan() const { return channelPlan(countryCode_, inputType_); }
    std::unique_ptr<TunerBackend> backendForAutoTune() const { return backend_->another(); }
    // Back to the channel set, after a walk left the tuner elsewhere.
    void retune();

private:
    std::unique_ptr<TunerBackend> backend_;
    int channel_ = 0;
    int countryCode_ = 0;
    int inputType_ = tv_Cable;
};

// Walks the channels on a worker thread. Each channel's result is posted to the thread that made
// this and announced there; the worker waits until it has been announced before tuning the next,
// so that a stop asked for in answer to one channel ends the run at the very next step.
class TvAutoTune : public QObject {
    Q_OBJECT
public:
    TvAutoTune(std::vector<TvChannel> channels, std::unique_ptr<TunerBackend> backend, bool keepWeakChannels);
    ~TvAutoTune() override;

    // The run ends at its next channel step, and completed(false) follows.
    void stop();
    bool running() const { return running_; }

signals:
    // success: a station was found there (weak ones only when they are kept); isWeak: its signal is weak.
    void channelTuned(int channel, bool success, bool isWeak, qint64 videoFrequency, qint64 audioFrequency);
    void completed(bool success);

private:
    void walk();
    void announced();

    std::vector<TvChannel> channels_;
    std::unique_ptr<TunerBackend> backend_;
    bool keepWeakChannels_;
    bool running_ = true;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool announcedLast_ = true;
    CallbackGate gate_{this}; // what the worker reports
    std::thread worker_;      // last: starts once everything above is in place
};
