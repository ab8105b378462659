/*
 * Runs one GET through libcurl, with keepBody collecting the body and reportProgress watching
 * cancel, speed and size. Both callbacks share a Transfer that lives on downloadWhole's stack
 * during curl_easy_perform. Afterwards the flags and libcurl's code are turned into a
 * DownloadResult in a fixed order: over the limit first, then cancelled or too slow, then a
 * libcurl error, then a non-200 status. SpeedWatch keeps the timed byte counts that the low-speed
 * check compares.
 */
#include "HttpDownload.h"

#include "CurlHandle.h"

#include <algorithm>

namespace {

// The state shared by keepBody, reportProgress and downloadWhole; the flags record why a callback
// aborted, since libcurl reports only that a callback did.
struct Transfer {
    QByteArray body;
    qint64 maximumBytes = 0;
    bool tooLarge = false;
    const DownloadProgress *progress = nullptr;
    const std::atomic<bool> *cancel = nullptr;
    SpeedWatch *speed = nullptr;
    bool tooSlow = false;
    bool cancelled = false;
    CURL *curl = nullptr;
};

// Returning 0 instead of size*count makes libcurl abort the transfer, and tooLarge records why.
// The check runs before appending: with a limit of 100, a body of 90 and a chunk of 20, the chunk
// is refused.
size_t keepBody(char *data, size_t size, size_t count, void *state) {
    auto *transfer = static_cast<Transfer *>(state);
    const qint64 bytes = qint64(size * count);
    if (transfer->body.size() + bytes > transfer->maximumBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    // Growing the body piece by piece copies it over and over (half the time of a 5 MB download):
    // room for the announced length is made once, after the limit has refused a larger one.
    if (transfer->body.capacity() == 0) {
        // The length stays -1 when the server announces none, and then nothing is reserved. Zero
        // capacity is checked because it only holds before the first reserve or append, so this
        // runs once per transfer.
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > transfer->maximumBytes) {
            transfer->tooLarge = true;
            return 0;
        }
        if (announced > 0)
            transfer->body.reserve(qsizetype(announced));
    }
    transfer->body.append(data, qsizetype(bytes));
    return size_t(bytes);
}

// A nonzero return aborts the transfer. Cancel is tested before speed and size, so a cancelled
// transfer is reported as cancelled.
int reportProgress(void *state, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t) {
    auto *transfer = static_cast<Transfer *>(state);
    if (transfer->cancel && transfer->cancel->load()) {
        transfer->cancelled = true;
        return 1;
    }
    // Called at least once a second, also while no byte comes.
    if (transfer->speed->tooSlow(SpeedWatch::Clock::now(), qint64(received))) {
        transfer->tooSlow = true;
        return 1;
    }
    // An announced length over the limit ends the transfer before the body arrives; expected is 0
    // while the length is unknown.
    if (expected > transfer->maximumBytes) {
        transfer->tooLarge = true;
        return 1;
    }
    // The pointer is always set by downloadWhole, but the std::function it points to may be empty.
    if (transfer->progress && *transfer->progress)
        (*transfer->progress)(qint64(expected), qint64(received));
    return 0;
}

} // namespace

// A zero or negative window becomes 1 ms.
SpeedWatch::SpeedWatch(qint64 minimumBytesPerSecond, std::chrono::milliseconds window)
    : minimum_(minimumBytesPerSecond), window_(std::max(window, std::chrono::milliseconds(1))) {}

bool SpeedWatch::tooSlow(Clock::time_point now, qint64 received) {
    // A sample every eighth of a window keeps the memory small however often this is called.
    if (samples_.empty() || now - samples_.back().at >= window_ / 8)
        samples_.push_back({now, received});
    // The front is the latest sample at least a window old.
    while (samples_.size() > 1 && now - samples_[1].at >= window_)
        samples_.pop_front();
    // No verdict is given until the oldest kept sample is at least a full window old, and a
    // minimum of 0 or less turns the check off.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - samples_.front().at);
    if (minimum_ <= 0 || elapsed < window_)
        return false;
    // The comparison multiplies instead of dividing. With a minimum of 1000 B/s, 2000 ms elapsed
    // and 1500 bytes received, 1,500,000 < 2,000,000, so the transfer is too slow.
    return (received - samples_.front().received) * 1000 < minimum_ * elapsed.count();
}

DownloadResult downloadWhole(const QString &url, const DownloadProgress &progress,
                             const std::atomic<bool> *cancel, const TransferLimits &limits,
                             qint64 maximumBytes) {
    DownloadResult result;
    // The handle keeps a pointer to these bytes, so address must outlive the transfer, which it
    // does as a local here.
    const QByteArray address = requestAddress(url).toUtf8();
    const CurlHandle handle = newTransfer(address, limits);
    if (!handle) {
        result.error = QStringLiteral("cannot start a transfer");
        return result;
    }
    Transfer transfer;
    transfer.maximumBytes = maximumBytes;
    transfer.progress = &progress;
    transfer.cancel = cancel;
    SpeedWatch speed(limits.minimumSpeed, limits.speedWindow);
    transfer.speed = &speed;
    // libcurl writes its message here during perform; it is used only when a message was written.
    char errorText[CURL_ERROR_SIZE] = {};
    CURL *curl = handle.get();
    transfer.curl = curl;
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // libcurl can also refuse a file by its announced length, which shows up as
    // CURLE_FILESIZE_EXCEEDED.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maximumBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Without this the progress callback, and with it the cancel and speed checks, would never
    // run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.status = int(status);
    long requestBytes = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestBytes);
    result.requestSent = requestBytes > 0 || status != 0;
    // A size refusal wins over every other outcome and returns without setting cancelled, tooSlow
    // or stalled.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.tooLarge = true;
        // Whole megabytes by integer division: a 64 MB limit shows as 64, a 1 MB limit as 1.
        result.error = QStringLiteral("the file is larger than %1 MB").arg(maximumBytes / (1024 * 1024));
        return result;
    }
    result.cancelled = transfer.cancelled;
    result.tooSlow = transfer.tooSlow;
    // A timeout before the request went out counts as unreachable, not stalled. A stalled transfer
    // also falls through to the libcurl error below.
    result.stalled = code == CURLE_OPERATION_TIMEDOUT && result.requestSent;
    if (result.cancelled || result.tooSlow) {
        result.error = result.cancelled ? QStringLiteral("cancelled")
                                        : QStringLiteral("slower than %1 bytes a second for %2 ms")
                                              .arg(limits.minimumSpeed)
                                              .arg(limits.speedWindow.count());
        return result;
    }
    if (code != CURLE_OK) {
        result.error = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
        return result;
    }
    // The body of a non-200 answer is dropped; only the status and the message are kept.
    if (status != 200) {
        result.error = QStringLiteral("the server answered %1").arg(status);
        return result;
    }
    result.ok = true;
    result.body = std::move(transfer.body);
    return result;
}
