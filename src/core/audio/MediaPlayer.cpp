#include "MediaPlayer.h"

#include "AudioService.h"
#include "GstPtr.h"
#include "MonotonicClock.h"
#include "PipelineOwner.h"
#include "PipelineParsing.h"
#include "RateChange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>

namespace {

[[noreturn]] void refuse(const QString &path, const QString &reason) {
    throw std::runtime_error(
        QStringLiteral("无法打开文件 \"%1\": %2").arg(QDir::toNativeSeparators(path), reason).toStdString());
}

// The reasons are the system's, as QFile words them.
void requireReadableFile(const QString &path) {
    if (path.isEmpty())
        refuse(path, QStringLiteral("没有文件名"));
    const QFileInfo info(path);
    if (!info.exists())
        refuse(path, QStringLiteral("文件不存在"));
    if (!info.isFile())
        refuse(path, QStringLiteral("不是普通文件"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(path, file.errorString());
}

// An element GStreamer hands over with a floating reference, owned for real.
GstPtr<GstElement> owned(GstElement *element) {
    if (element && g_object_is_floating(element))
        gst_object_ref_sink(element);
    return GstPtr<GstElement>(element);
}

qint64 milliseconds(gint64 nanoseconds) {
    return nanoseconds / static_cast<gint64>(GST_MSECOND);
}

gint64 nanoseconds(qint64 milliseconds) {
    return milliseconds * static_cast<gint64>(GST_MSECOND);
}

// What the output's probe shares with the player. The calls it posts run only while the pipeline's
// gate is open, and so while the player still has that pipeline.
struct AudioWatch {
    CallbackLink link;
    MediaPlayer *player = nullptr;
    std::atomic<bool> firstAudioPending{false};
};

// The name of the message the player puts on the bus ahead of each flushing seek.
constexpr char seekMark[] = "tabvora-seek-mark";

} // namespace

// One opened file: a playbin into the program's audio output, with scaletempo for the speed. The
// owner's thread keeps its own account of where the pipeline is (prerolled, at its end, seeking)
// instead of asking GStreamer's state, which would mean waiting for it.
struct MediaPlayer::Pipeline {
    std::unique_ptr<PipelineOwner> owner;
    std::shared_ptr<AudioWatch> watch;

    // Flushing seeks made, and how many of their marks have come through the bus since: news that
    // comes before the latest seek's mark is about data the seek threw away.
    quint64 seeks = 0;
    quint64 seekMarksSeen = 0;
    bool prerolled = false;           // the first preroll is done: seeks are taken from now on
    bool playWhenPrerolled = false;   // play() came while a seek waited for the preroll
    std::optional<qint64> startAt;    // a position asked for before the preroll
    std::optional<qint64> seekTarget; // answered as the position while a flushing seek runs
    bool atEnd = false;               // the stream ended; position and length are endLength then
    qint64 endLength = 0;
    mutable qint64 lastPosition = 0; // answered when the pipeline has no answer (while flushing)
    mutable qint64 lastLength = 0;

    GstElement *playbin() const { return owner->get(); }
    bool afterLatestSeek() const { return seekMarksSeen == seeks; }
};

MediaPlayer::MediaPlayer(QObject *parent) : QObject(parent) {
    ensureGstInitialised();
}

MediaPlayer::~MediaPlayer() = default;

void MediaPlayer::open() {
    close();
    clearLoop();
    const QString path = fileName_;
    requireReadableFile(path);

    GstPtr<GstElement> playbin = owned(gst_element_factory_make("playbin", nullptr));
    if (!playbin)
        refuse(path, QStringLiteral("GStreamer 没有 playbin"));

    GError *rawError = nullptr;
    GstPtr<GstElement> output = owned(gst_parse_bin_from_description(
        AudioService::outputDescription().toUtf8().constData(), TRUE, &rawError));
    const GstPtr<GError> outputError(rawError);
    if (outputError || !output)
        refuse(path, QStringLiteral("无法建立音频输出 %1: %2")
                         .arg(AudioService::outputDescription(),
                              QString::fromUtf8(outputError ? outputError->message : "")));
    const GstPtr<GstPad> outputPad = staticPad(output.get(), "sink");

    GError *uriError = nullptr;
    const GstPtr<gchar> uri(gst_filename_to_uri(QFile::encodeName(path).constData(), &uriError));
    const GstPtr<GError> uriErrorOwner(uriError);
    if (!uri)
        refuse(path, QString::fromUtf8(uriError ? uriError->message : ""));

    // Audio only: a picture inside an MP3 would otherwise open a video window. No volume either: the
    // player has none, and GStreamer's playsink leaks the volume element it would add.
    gst_util_set_object_arg(G_OBJECT(playbin.get()), "flags", "audio");
    g_object_set(playbin.get(), "uri", uri.get(), "audio-sink", output.get(), nullptr);
    // Without scaletempo a speed still applies, only the pitch goes with it.
    const GstPtr<GstElement> tempo = owned(gst_element_factory_make("scaletempo", nullptr));
    if (tempo)
        g_object_set(playbin.get(), "audio-filter", tempo.get(), nullptr);

    auto pipeline = std::make_unique<Pipeline>();
    pipeline->owner = std::make_unique<PipelineOwner>(
        this, std::move(playbin), [this](GstMessage *message) { handleMessage(message); });
    // Other speeds: the sound keeps to the clock whatever times the demuxer stamped.
    if (tempo) {
        const GstPtr<GstPad> tempoPad = staticPad(tempo.get(), "sink");
        clearDecodingTimes(*pipeline->owner, tempoPad.get());
    }
    pipeline->watch = std::make_shared<AudioWatch>();
    pipeline->watch->link = pipeline->owner->gate().link();
    pipeline->watch->player = this;
    // GStreamer's thread: only hands over to the player's thread.
    if (outputPad)
        pipeline->owner->addProbe(
            outputPad.get(), GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad *, GstPadProbeInfo *, gpointer data) -> GstPadProbeReturn {
                AudioWatch &watch = PipelineOwner::dataOf<AudioWatch>(data);
                if (watch.firstAudioPending.exchange(false))
                    watch.link.post(
                        [player = watch.player, now = monotonicNow()] { emit player->firstAudio(now); });
                return GST_PAD_PROBE_OK;
            },
            pipeline->watch);

    pipeline_ = std::move(pipeline);
    mode_ = Mode::Open;
    // Prerolling finds out whether the file plays and its length; the answer comes as messages. The
    // output reaches the sound server as it prerolls, off this thread.
    pipeline_->owner->setStateInBackground(GST_STATE_PAUSED, [this](bool succeeded) {
        if (!succeeded)
            failed(QStringLiteral("无法开始播放"));
    });
}

void MediaPlayer::handleMessage(GstMessage *message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_APPLICATION:
        if (gst_message_has_name(message, seekMark))
            ++pipeline_->seekMarksSeen;
        break;
    case GST_MESSAGE_ERROR: {
        const GstPtr<GError> error = errorOf(message);
        failed(QString::fromUtf8(error ? error->message : "playback error"));
        break;
    }
    case GST_MESSAGE_EOS:
        ended();
        break;
    case GST_MESSAGE_ASYNC_DONE:
        prerolled();
        break;
    case GST_MESSAGE_SEGMENT_DONE:
        segmentDone();
        break;
    default:
        break;
    }
}

void MediaPlayer::close() {
    pipeline_.reset();
    mode_ = Mode::NotReady;
}

bool MediaPlayer::isOpen() const {
    return pipeline_ != nullptr;
}

void MediaPlayer::play() {
    if (!pipeline_ || mode_ == Mode::Playing)
        return;
    Pipeline &p = *pipeline_;
    mode_ = Mode::Playing;
    if (p.atEnd) {
        // Played to its end: playing again starts from the start.
        seekTo(0);
    } else if (!p.prerolled) {
        // Playing waits for the preroll: a seek before it would be heard from the wrong place, and
        // the output is still reaching the sound server off this thread.
        p.playWhenPrerolled = true;
        return;
    }
    startPlaying();
}

void MediaPlayer::startPlaying() {
    pipeline_->watch->firstAudioPending = true;
    pipeline_->owner->setState(GST_STATE_PLAYING);
}

void MediaPlayer::stop() {
    if (!pipeline_)
        return;
    pipeline_->playWhenPrerolled = false;
    pipeline_->owner->setState(GST_STATE_PAUSED);
    mode_ = Mode::Stopped;
}

void MediaPlayer::pause() {
    if (!pipeline_ || mode_ != Mode::Playing)
        return;
    pipeline_->playWhenPrerolled = false;
    pipeline_->owner->setState(GST_STATE_PAUSED);
    mode_ = Mode::Paused;
}

void MediaPlayer::resume() {
    if (mode_ == Mode::Paused)
        play();
}

qint64 MediaPlayer::position() const {
    if (!pipeline_)
        return 0;
    const Pipeline &p = *pipeline_;
    if (p.atEnd)
        return p.endLength;
    if (!p.prerolled)
        return p.startAt.value_or(0);
    if (p.seekTarget)
        return *p.seekTarget;
    gint64 at = 0;
    if (gst_element_query_position(p.playbin(), GST_FORMAT_TIME, &at) && at >= 0)
        p.lastPosition = milliseconds(at);
    const qint64 songLength = length();
    return songLength > 0 ? std::min(p.lastPosition, songLength) : p.lastPosition;
}

qint64 MediaPlayer::length() const {
    if (!pipeline_)
        return 0;
    const Pipeline &p = *pipeline_;
    if (p.atEnd)
        return p.endLength;
    gint64 duration = 0;
    if (gst_element_query_duration(p.playbin(), GST_FORMAT_TIME, &duration) && duration > 0)
        p.lastLength = milliseconds(duration);
    return p.lastLength;
}

void MediaPlayer::setPosition(qint64 milliseconds) {
    if (!pipeline_)
        return;
    Pipeline &p = *pipeline_;
    if (!p.prerolled) {
        p.startAt = std::max<qint64>(milliseconds, 0);
        return;
    }
    seekTo(milliseconds);
}

// A flushing seek with the speed and the loop's end; the only way the pipeline is moved, so that
// every move keeps both.
void MediaPlayer::seekTo(qint64 milliseconds) {
    Pipeline &p = *pipeline_;
    const qint64 songLength = length();
    qint64 start = std::max<qint64>(milliseconds, 0);
    if (songLength > 0)
        start = std::min(start, songLength);
    int flags = GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE;
    gint64 stop = -1; // no end: play to the end of the song
    if (looping()) {
        // From the loop's end on, the loop starts over; before it, playback runs into it.
        if (start >= loopB_)
            start = loopA_;
        flags |= GST_SEEK_FLAG_SEGMENT;
        stop = nanoseconds(loopB_);
    }
    p.atEnd = false;
    p.seekTarget = start;
    // Marked on the bus before the seek: whatever GStreamer posts after the mark may already be about
    // the new data.
    ++p.seeks;
    gst_bus_post(busOf(p.playbin()).get(),
                 gst_message_new_application(GST_OBJECT(p.playbin()), gst_structure_new_empty(seekMark)));
    if (!gst_element_seek(p.playbin(), speedPercent_ / 100.0, GST_FORMAT_TIME, GstSeekFlags(flags),
                          GST_SEEK_TYPE_SET, nanoseconds(start), GST_SEEK_TYPE_SET, stop))
        p.seekTarget.reset();
}

void MediaPlayer::setSpeedPercent(int percent) {
    const int rounded = std::clamp((percent + (percent >= 0 ? 2 : -2)) / 5 * 5, 50, 150);
    if (rounded == speedPercent_)
        return;
    speedPercent_ = rounded;
    // Before the preroll the first seek takes the speed; at the end the next play does.
    if (pipeline_ && pipeline_->prerolled && !pipeline_->atEnd)
        seekTo(position());
}

void MediaPlayer::setLoop(qint64 aMilliseconds, qint64 bMilliseconds) {
    const bool was = looping();
    loopA_ = std::max<qint64>(aMilliseconds, 0);
    loopB_ = bMilliseconds;
    if ((was || looping()) && pipeline_ && pipeline_->prerolled && !pipeline_->atEnd)
        seekTo(position());
}

void MediaPlayer::clearLoop() {
    setLoop(0, 0);
}

bool MediaPlayer::looping() const {
    return loopB_ > loopA_;
}

void MediaPlayer::prerolled() {
    Pipeline &p = *pipeline_;
    if (p.prerolled) {
        if (p.afterLatestSeek())
            p.seekTarget.reset();
        return;
    }
    p.prerolled = true;
    if (p.startAt || speedPercent_ != 100 || looping())
        seekTo(p.startAt.value_or(0));
    p.startAt.reset();
    if (p.playWhenPrerolled) {
        p.playWhenPrerolled = false;
        startPlaying();
    }
}

void MediaPlayer::ended() {
    Pipeline &p = *pipeline_;
    // The end of what a seek since has replaced is no end.
    if (!p.afterLatestSeek())
        return;
    const qint64 songLength = length();
    p.endLength = songLength > 0 ? songLength : position();
    p.atEnd = true;
    p.seekTarget.reset();
    p.owner->setState(GST_STATE_PAUSED);
    mode_ = Mode::Stopped;
    emit notify();
}

void MediaPlayer::segmentDone() {
    if (!pipeline_->afterLatestSeek() || !looping())
        return;
    // Not flushing: what is on its way to the output plays out, and the loop's start follows it.
    gst_element_seek(pipeline_->playbin(), speedPercent_ / 100.0, GST_FORMAT_TIME,
                     GstSeekFlags(GST_SEEK_FLAG_SEGMENT | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                     nanoseconds(loopA_), GST_SEEK_TYPE_SET, nanoseconds(loopB_));
}

void MediaPlayer::failed(const QString &message) {
    // A file that never started to play did not open; one that played was cut short.
    const bool opening = !pipeline_->prerolled || mode_ == Mode::Open;
    pipeline_.reset();
    if (opening) {
        mode_ = Mode::NotReady;
        emit openFailed(message);
    } else {
        mode_ = Mode::Stopped;
        emit notify();
    }
}
