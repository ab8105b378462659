#include "HttpDownload.h"

#include "CurlHandle.h"

namespace {

struct Transfer {
    QByteArray body;
    qint64 maximumBytes = 0;
    bool tooLarge = false;
    const DownloadProgress *progress = nullptr;
    const std::atomic<bool> *cancel = nullptr;
    CURL *curl = nullptr;
};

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

int reportProgress(void *state, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t) {
    auto *transfer = static_cast<Transfer *>(state);
    if (transfer->cancel && transfer->cancel->load())
        return 1;
    if (expected > transfer->maximumBytes) {
        transfer->tooLarge = true;
        return 1;
    }
    if (transfer->progress && *transfer->progress)
        (*transfer->progress)(qint64(expected), qint64(received));
    return 0;
}

} // namespace

DownloadResult downloadWhole(const QString &url, const DownloadProgress &progress,
                             const std::atomic<bool> *cancel, const TransferLimits &limits,
                             qint64 maximumBytes) {
    DownloadResult result;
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
    char errorText[CURL_ERROR_SIZE] = {};
    CURL *curl = handle.get();
    transfer.curl = curl;
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maximumBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.status = int(status);
    long requestBytes = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestBytes);
    result.requestSent = requestBytes > 0 || status != 0;
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.tooLarge = true;
        result.error = QStringLiteral("the file is larger than %1 MB").arg(maximumBytes / (1024 * 1024));
        return result;
    }
    if (code != CURLE_OK) {
        result.error = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
        return result;
    }
    if (status != 200) {
        result.error = QStringLiteral("the server answered %1").arg(status);
        return result;
    }
    result.ok = true;
    result.body = std::move(transfer.body);
    return result;
}
