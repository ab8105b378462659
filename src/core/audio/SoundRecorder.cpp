#include "SoundRecorder.h"
#include "SoundInputSetting.h"

#include "AppCallbacks.h"
#include "GstPtr.h"
#include "PipelineOwner.h"
#include "PipelineParsing.h"
#include "WaveTemplate.h"

#include <QFile>

#include <gst/app/gstappsink.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace {

QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

[[noreturn]] void fail(const QString &text) {
    throw std::runtime_error(text.toStdString());
}

// The recording file, by its descriptor: GStreamer's streaming thread writes the samples, the
// owner's thread the header, never both at once (the session's lock).
class RecordingTarget {
public:
    RecordingTarget() = default;
    ~RecordingTarget() { close(); }
    RecordingTarget(const RecordingTarget &) = delete;
    RecordingTarget &operator=(const RecordingTarget &) = delete;

    bool open(const QString &path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        return fd_ >= 0;
    }
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    QByteArray readAt(qint64 offset, qsizetype size) const {
        QByteArray bytes(size, Qt::Uninitialized);
        const ssize_t got = ::pread(fd_, bytes.data(), static_cast<size_t>(size), offset);
        bytes.resize(got < 0 ? 0 : got);
        return bytes;
    }
    // The whole of size bytes at offset, or false with errno telling why.
    bool writeAt(qint64 offset, const char *data, qint64 size) const {
        while (size > 0) {
            const ssize_t step = ::pwrite(fd_, data, static_cast<size_t>(size), offset);
            if (step < 0 && errno == EINTR)
                continue;
            if (step <= 0)
                return false;
            data += step;
            size -= step;
            offset += step;
        }
        return true;
    }
    bool truncate(qint64 size) const { return ::ftruncate(fd_, size) == 0; }

private:
    int fd_ = -1;
};

void putLittleEndian(char *at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

quint32 littleEndian(const QByteArray &bytes, qsizetype at, int size) {
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<quint8>(bytes.at(at + i));
    return value;
}

struct TemplateFormat {
    int channels;
    int samplesPerSecond;
    int bitsPerSample;
};

// The format a header template gives; nullopt for anything else than the recorder's own header.
std::optional<TemplateFormat> templateFormat(const QByteArray &header) {
    if (header.size() != waveTemplateSize || !header.startsWith("RIFF") || header.mid(8, 8) != "WAVEfmt " ||
        littleEndian(header, 16, 4) != 16 || littleEndian(header, 20, 2) != 1 || header.mid(36, 4) != "data")
        return std::nullopt;
    const TemplateFormat format{static_cast<int>(littleEndian(header, 22, 2)),
                                static_cast<int>(littleEndian(header, 24, 4)),
                                static_cast<int>(littleEndian(header, 34, 2))};
    if ((format.channels != 1 && format.channels != 2) || format.samplesPerSecond < 1 ||
        format.samplesPerSecond > 384000 || (format.bitsPerSample != 8 && format.bitsPerSample != 16))
        return std::nullopt;
    return format;
}

// The loudest sample of a block of 8-bit (unsigned) or 16-bit (signed, little-endian) samples, 0 to 1.
float peakOf(const char *data, qint64 size, int bitsPerSample) {
    int loudest = 0;
    if (bitsPerSample == 8) {
        for (qint64 i = 0; i < size; ++i)
            loudest = std::max(loudest, std::abs(int(static_cast<unsigned char>(data[i])) - 128));
        return float(loudest) / 128.0f;
    }
    for (qint64 i = 0; i + 1 < size; i += 2) {
        const auto sample = static_cast<qint16>(quint16(static_cast<unsigned char>(data[i])) |
                                                quint16(static_cast<unsigned char>(data[i + 1])) << 8);
        loudest = std::max(loudest, std::abs(int(sample)));
    }
    return std::min(1.0f, float(loudest) / 32767.0f);
}

// A RIFF file's sizes are 32 bits: a recording stops taking samples where the file would outgrow them.
constexpr qint64 largestData = 0xffffffffLL - 36 - 1;

} // namespace

struct SoundRecording {
    // The pipeline's gate: calls posted through it run only while the recording is under way, and
    // so while the recorder is there.
    CallbackLink link;
    SoundRecorder *recorder = nullptr;
    RecordingTarget file;
    int blockAlign = 1;
    int bitsPerSample = 16;
    qint64 bytesPerSecond = 1;

    std::mutex mutex;     // guards what follows
    bool taking = true;   // false once stopped or closed: later samples are dropped
    qint64 dataBytes = 0; // in the file after the header
    QString failure;      // why the recording broke off

    std::atomic<qint64> written{0};
    std::atomic<bool> progressQueued{false};
    // The loudest sample of the latest block, 0 to 1: the level the recorder's meter shows.
    std::atomic<float> peak{0};

    // Streaming thread.
    void append(const char *data, qint64 size);
    // Any thread.
    void breakOff(const QString &reason);
    // With the lock held.
    void reportFailure(const QString &reason);
    // Owner's thread, with the lock held: the header with the real sizes; an error's reason or empty.
    QString finish();
};

void SoundRecording::append(const char *data, qint64 size) {
    const std::lock_guard lock(mutex);
    if (!taking || !failure.isEmpty())
        return;
    if (size > largestData - dataBytes) {
        size = largestData - dataBytes;
        size -= size % blockAlign;
    }
    if (size <= 0)
        return;
    if (!file.writeAt(waveTemplateSize + dataBytes, data, size)) {
        const QString reason = systemReason();
        // Whole sample frames only: a part written before the disk filled goes again.
        file.truncate(waveTemplateSize + dataBytes);
        reportFailure(reason);
        return;
    }
    dataBytes += size;
    written = dataBytes;
    peak = peakOf(data, size, bitsPerSample);
    // One report waiting at a time; it tells the count as it is when it arrives.
    if (!progressQueued.exchange(true))
        link.post([this] {
            progressQueued = false;
            emit recorder->progress(written);
        });
}

void SoundRecording::breakOff(const QString &reason) {
    const std::lock_guard lock(mutex);
    if (taking && failure.isEmpty())
        reportFailure(reason);
}

void SoundRecording::reportFailure(const QString &reason) {
    failure = reason;
    link.post([this, reason] { emit recorder->failed(reason); });
}

QString SoundRecording::finish() {
    // RIFF chunks are padded to even sizes (8-bit mono can end odd).
    const qint64 pad = dataBytes % 2;
    const char zero = 0;
    if (pad && !file.writeAt(waveTemplateSize + dataBytes, &zero, 1))
        return systemReason();
    char size[4];
    putLittleEndian(size, static_cast<quint32>(36 + dataBytes + pad));
    if (!file.writeAt(4, size, 4))
        return systemReason();
    putLittleEndian(size, static_cast<quint32>(dataBytes));
    if (!file.writeAt(40, size, 4))
        return systemReason();
    return {};
}

namespace {

using SharedSession = std::shared_ptr<SoundRecording>;

// The mapped bytes of a buffer, unmapped when done.
class MappedBuffer {
public:
    explicit MappedBuffer(GstBuffer *buffer) : buffer_(buffer) {
        mapped_ = buffer_ && gst_buffer_map(buffer_, &map_, GST_MAP_READ);
    }
    ~MappedBuffer() {
        if (mapped_)
            gst_buffer_unmap(buffer_, &map_);
    }
    MappedBuffer(const MappedBuffer &) = delete;
    MappedBuffer &operator=(const MappedBuffer &) = delete;

    bool mapped() const { return mapped_; }
    const char *data() const { return reinterpret_cast<const char *>(map_.data); }
    qint64 size() const { return static_cast<qint64>(map_.size); }

private:
    GstBuffer *buffer_;
    GstMapInfo map_{};
    bool mapped_ = false;
};

// Streaming thread: each buffer of samples goes straight into the file.
GstFlowReturn onSample(GstAppSink *sink, gpointer data) {
    const GstPtr<GstSample> sample(gst_app_sink_pull_sample(sink));
    if (!sample)
        return GST_FLOW_OK;
    const MappedBuffer samples(gst_sample_get_buffer(sample.get()));
    if (samples.mapped())
        PipelineOwner::dataOf<SoundRecording>(data).append(samples.data(), samples.size());
    return GST_FLOW_OK;
}

// The error a pipeline posted on its bus and nobody has taken yet, or empty.
QString pendingError(GstElement *pipeline) {
    const GstPtr<GstMessage> message(gst_bus_pop_filtered(busOf(pipeline).get(), GST_MESSAGE_ERROR));
    if (!message)
        return {};
    const GstPtr<GError> error = errorOf(message.get());
    return error ? QString::fromUtf8(error->message) : QString();
}

} // namespace

SoundRecorder::SoundRecorder(QObject *parent) : QObject(parent) {
    ensureGstInitialised();
}

SoundRecorder::~SoundRecorder() {
    close();
}

qint64 SoundRecorder::recordedBytes() const {
    return session_ ? session_->written.load() : 0;
}

double SoundRecorder::recordedSeconds() const {
    return session_ ? double(session_->written.load()) / double(session_->bytesPerSecond) : 0.0;
}

double SoundRecorder::inputLevel() const {
    return session_ ? double(session_->peak.load()) : 0.0;
}

void SoundRecorder::start(const QString &path) {
    close();
    auto session = std::make_shared<SoundRecording>();
    if (!session->file.open(path))
        fail(QStringLiteral("cannot open the recording file %1: %2").arg(path, systemReason()));
    const std::optional<TemplateFormat> format = templateFormat(session->file.readAt(0, waveTemplateSize));
    if (!format)
        fail(QStringLiteral("%1 is not a sound recorder's WAVE header").arg(path));
    if (!session->file.truncate(waveTemplateSize))
        fail(QStringLiteral("cannot write the recording file %1: %2").arg(path, systemReason()));
    session->blockAlign = format->channels * format->bitsPerSample / 8;
    session->bitsPerSample = format->bitsPerSample;
    session->bytesPerSecond = qint64(session->blockAlign) * format->samplesPerSecond;

    // The input is converted to exactly what the header says.
    const QString description =
        soundInputDescription() +
        QStringLiteral(" ! audioconvert ! audioresample ! audio/x-raw,format=%1,layout=interleaved,rate=%2,"
                       "channels=%3 ! appsink name=recorder sync=false enable-last-sample=false")
            .arg(format->bitsPerSample == 8 ? QStringLiteral("U8") : QStringLiteral("S16LE"))
            .arg(format->samplesPerSecond)
            .arg(format->channels);
    ParsedPipeline parsed = parsePipeline(description);
    if (!parsed.pipeline)
        fail(QStringLiteral("the sound input %1 cannot be used: %2")
                 .arg(soundInputDescription(), parsed.error));
    session->recorder = this;
    // The owner's thread: an error ends the recording's intake; everything else is of no interest.
    auto pipeline =
        std::make_unique<PipelineOwner>(this, std::move(parsed.pipeline), [session](GstMessage *message) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                const GstPtr<GError> error = errorOf(message);
                session->breakOff(QString::fromUtf8(error ? error->message : "the sound input failed"));
            }
        });
    session->link = pipeline->gate().link();
    const GstPtr<GstElement> sink = elementByName(pipeline->get(), "recorder");
    if (!sink)
        fail(QStringLiteral("the sound input %1 cannot be used").arg(soundInputDescription()));
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &onSample;
    setAppSinkCallbacks(*pipeline, sink.get(), callbacks, session);

    if (pipeline->setState(GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // Why is on the bus; the pipeline goes before its messages would be delivered.
        const QString reason = pendingError(pipeline->get());
        pipeline.reset();
        {
            const std::lock_guard lock(session->mutex);
            session->taking = false;
        }
        fail(QStringLiteral("the sound input %1 cannot be started: %2")
                 .arg(soundInputDescription(), reason.isEmpty() ? QStringLiteral("refused") : reason));
    }
    pipeline_ = std::move(pipeline);
    session_ = std::move(session);
}

void SoundRecorder::stop() {
    if (!session_)
        fail(QStringLiteral("nothing is being recorded"));
    const SharedSession session = std::move(session_);
    // Off to a worker; samples that arrive meanwhile find the session no longer taking them.
    pipeline_.reset();
    const std::lock_guard lock(session->mutex);
    session->taking = false;
    // The header gets the real sizes also after a failure: what was recorded stays playable.
    const QString finishing = session->finish();
    session->file.close();
    if (!session->failure.isEmpty())
        fail(session->failure);
    if (!finishing.isEmpty())
        fail(finishing);
}

void SoundRecorder::close() {
    if (!session_)
        return;
    const SharedSession session = std::move(session_);
    // Off to a worker; samples that arrive meanwhile find the session no longer taking them.
    pipeline_.reset();
    const std::lock_guard lock(session->mutex);
    session->taking = false;
    session->file.truncate(waveTemplateSize);
    session->file.close();
}
