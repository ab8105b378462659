#include "SoundMixer.h"

#include "AppCallbacks.h"
#include "AudioService.h"
#include "GstPtr.h"
#include "PipelineOwner.h"
#include "PipelineParsing.h"
#include "SampleOutput.h"
#include "WaveFile.h"

#include <QtEndian>

#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/audio/gstaudiobasesink.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>

void mixVoices(std::span<qint16> out, std::span<MixerVoice> voices) {
    // In slices, so that the wide sums stay on the stack of the streaming thread.
    constexpr std::size_t slice = 1024;
    std::array<qint32, slice> sum;
    for (std::size_t start = 0; start < out.size(); start += slice) {
        const std::size_t count = std::min(slice, out.size() - start);
        std::fill_n(sum.begin(), count, 0);
        for (MixerVoice &voice : voices) {
            const std::size_t take = std::min(count, voice.remaining());
            const qint16 *from = voice.samples ? voice.samples->data() + voice.position : nullptr;
            for (std::size_t i = 0; i < take; ++i)
                sum[i] += from[i];
            voice.position += take;
        }
        for (std::size_t i = 0; i < count; ++i)
            out[start + i] = static_cast<qint16>(std::clamp<qint32>(
                sum[i], std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
    }
}

std::ptrdiff_t voiceToDrop(std::span<const MixerVoice> voices, std::size_t graceSamples) {
    std::ptrdiff_t nearestEnd = -1;
    std::ptrdiff_t longestSounding = -1;
    for (std::size_t i = 0; i < voices.size(); ++i) {
        const auto at = static_cast<std::ptrdiff_t>(i);
        if (voices[i].position >= graceSamples &&
            (nearestEnd < 0 || voices[i].remaining() < voices[nearestEnd].remaining()))
            nearestEnd = at;
        if (longestSounding < 0 || voices[i].position > voices[longestSounding].position)
            longestSounding = at;
    }
    return nearestEnd >= 0 ? nearestEnd : longestSounding;
}

// What the pipeline's streaming thread shares with the mixer: voices arrive through `incoming` (the
// only thing both threads touch, under the lock); the streaming thread owns `voices` and mixes them
// whenever the source asks for more.
struct SoundMixer::Output {
    CallbackLink link;           // the pipeline's gate
    SoundMixer *mixer = nullptr; // touched only by calls posted through link
    std::size_t voiceCap = defaultVoiceCap;

    std::mutex lock;
    std::vector<MixerVoice> incoming;

    std::vector<MixerVoice> voices;
    guint64 framesSent = 0;

    // On the streaming thread: the next buffer of the mix.
    void fill(GstAppSrc *source) {
        std::vector<MixerVoice> arrived;
        {
            const std::lock_guard guard(lock);
            arrived.swap(incoming);
        }
        std::vector<quint64> started;
        std::vector<quint64> finished;
        constexpr std::size_t grace = sampleRate / 20 * channels; // 50 ms
        for (MixerVoice &voice : arrived) {
            if (voices.size() >= voiceCap) {
                const std::ptrdiff_t drop = voiceToDrop(voices, grace);
                finished.push_back(voices[static_cast<std::size_t>(drop)].id);
                voices.erase(voices.begin() + drop);
            }
            started.push_back(voice.id);
            voices.push_back(std::move(voice));
        }

        constexpr gsize bytes = framesPerBuffer * channels * sizeof(qint16);
        GstBuffer *buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
            mixVoices(std::span(reinterpret_cast<qint16 *>(map.data), framesPerBuffer * channels), voices);
            gst_buffer_unmap(buffer, &map);
        }
        std::erase_if(voices, [&finished](const MixerVoice &voice) {
            if (voice.remaining() > 0)
                return false;
            finished.push_back(voice.id);
            return true;
        });

        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(framesSent, GST_SECOND, sampleRate);
        framesSent += framesPerBuffer;
        GST_BUFFER_DURATION(buffer) =
            gst_util_uint64_scale(framesSent, GST_SECOND, sampleRate) - GST_BUFFER_PTS(buffer);
        gst_app_src_push_buffer(source, buffer);

        if (!started.empty() || !finished.empty())
            link.post([mixer = mixer, started = std::move(started), finished = std::move(finished)] {
                mixer->report(started, finished);
            });
    }
};

namespace {

// An audio device's sink keeps 200 ms queued by default; a drum hit would sound that late.
void shortenDeviceBuffer(GstElement *element) {
    if (GST_IS_AUDIO_BASE_SINK(element))
        g_object_set(element, "buffer-time", gint64{40000}, "latency-time", gint64{10000}, nullptr);
}

} // namespace

SoundMixer::SoundMixer(QObject *parent, int voiceCap) : QObject(parent), voiceCap_(std::max(1, voiceCap)) {
    ensureGstInitialised();
}

SoundMixer::~SoundMixer() = default;

MixerSamples SoundMixer::decode(const QByteArray &wave) {
    const std::optional<WaveData> data = readWaveFile(wave);
    if (!data)
        return nullptr;
    const WaveFormat &format = data->format;
    const int bytesPerSample = format.bitsPerSample / 8;
    const qsizetype frames = data->samples.size() / (bytesPerSample * format.channels);
    if (frames == 0)
        return nullptr;
    const char *bytes = data->samples.constData();
    auto sampleAt = [&](qsizetype frame, int channel) -> double {
        const char *at = bytes + (frame * format.channels + channel) * bytesPerSample;
        return bytesPerSample == 1 ? (static_cast<quint8>(*at) - 128) * 256.0 : qFromLittleEndian<qint16>(at);
    };
    // Mono goes to both sides; further channels beyond two are left out. Other rates are brought to
    // ours by linear interpolation, which is plenty for short effects.
    const int right = format.channels > 1 ? 1 : 0;
    if (format.sampleRate == sampleRate && bytesPerSample == 2) {
        // Our own sound files: nothing to do but spread them to both sides.
        auto out = std::make_shared<std::vector<qint16>>(static_cast<std::size_t>(frames * channels));
        for (qsizetype i = 0; i < frames; ++i) {
            const char *at = bytes + i * format.channels * 2;
            (*out)[static_cast<std::size_t>(i * 2)] = qFromLittleEndian<qint16>(at);
            (*out)[static_cast<std::size_t>(i * 2 + 1)] = qFromLittleEndian<qint16>(at + right * 2);
        }
        return out;
    }
    const auto outFrames = std::max<qsizetype>(1, frames * sampleRate / format.sampleRate);
    auto out = std::make_shared<std::vector<qint16>>(static_cast<std::size_t>(outFrames * channels));
    for (qsizetype i = 0; i < outFrames; ++i) {
        const double at = static_cast<double>(i) * format.sampleRate / sampleRate;
        const auto before = std::min(static_cast<qsizetype>(at), frames - 1);
        const qsizetype after = std::min(before + 1, frames - 1);
        const double weight = at - static_cast<double>(before);
        for (int side = 0; side < channels; ++side) {
            const int channel = side == 0 ? 0 : right;
            const double value = sampleAt(before, channel) * (1 - weight) + sampleAt(after, channel) * weight;
            (*out)[static_cast<std::size_t>(i * channels + side)] = static_cast<qint16>(std::lround(value));
        }
    }
    return out;
}

bool SoundMixer::ensureOutput() {
    if (pipeline_)
        return true;
    std::optional<SampleOutput> made =
        makeSampleOutput(this, sampleRate, channels, &shortenDeviceBuffer,
                         [this](const QString &message) { reportError(message); });
    if (!made)
        return false;
    std::unique_ptr<PipelineOwner> pipeline = std::move(made->pipeline);
    const GstPtr<GstElement> source = std::move(made->source);
    // One buffer queued at most: the source asks for the next as soon as the last has gone on.
    gst_app_src_set_max_bytes(GST_APP_SRC(source.get()), framesPerBuffer * channels * sizeof(qint16));
    auto output = std::make_shared<Output>();
    output->link = pipeline->gate().link();
    output->mixer = this;
    output->voiceCap = static_cast<std::size_t>(voiceCap_);
    feedAppSrcFrom(*pipeline, source.get(), output);

    // Reaching the sound server may take long: the change happens off this thread.
    pipeline->setStateInBackground(GST_STATE_PLAYING, [this](bool succeeded) {
        if (succeeded)
            return;
        pipeline_.reset();
        output_.reset();
        reportError(
            QStringLiteral("cannot start the audio output %1").arg(AudioService::outputDescription()));
    });
    pipeline_ = std::move(pipeline);
    output_ = std::move(output);
    return true;
}

quint64 SoundMixer::play(const MixerSamples &sound) {
    if (!sound || sound->empty() || !ensureOutput())
        return 0;
    const quint64 voice = nextVoice_++;
    active_.insert(voice);
    const std::lock_guard guard(output_->lock);
    output_->incoming.push_back({voice, sound, 0});
    return voice;
}

void SoundMixer::prepare() {
    ensureOutput();
}

void SoundMixer::stop() {
    dropOutput();
    finishAll();
}

void SoundMixer::dropOutput() {
    // The gate closes first: nothing the streaming thread still tells arrives.
    pipeline_.reset();
    output_.reset();
}

void SoundMixer::report(const std::vector<quint64> &started, const std::vector<quint64> &finished) {
    // Only the running output reports, so the voices it names are active.
    for (quint64 voice : started)
        emit voiceStarted(voice);
    for (quint64 voice : finished)
        if (active_.remove(voice))
            emit voiceFinished(voice);
}

void SoundMixer::reportError(const QString &message) {
    dropOutput();
    finishAll();
    emit playbackError(message);
}

void SoundMixer::finishAll() {
    const QSet<quint64> silenced = std::exchange(active_, {});
    for (quint64 voice : silenced)
        emit voiceFinished(voice);
}
