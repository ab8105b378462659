/*
 * Tells whether a URL answers with status 200 or 302, by requesting it with curl and stopping as
 * soon as the body starts.
 */
#include "UrlReachable.h"

#include "CurlHandle.h"

namespace {

// Only the status matters: the body is not read.
size_t stopAtTheBody(char *, size_t, size_t, void *) {
    // Returning 0 makes curl abort with CURLE_WRITE_ERROR once body bytes arrive, after the status
    // is already known.
    return 0;
}

} // namespace

QString requestAddress(const QString &url) {
    const QString lower = url.toLower();
    if (lower.contains(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://")))
        return url;
    return QStringLiteral("http://") + url;
}

bool UrlReachable(const QString &url, const TransferLimits &limits) {
    const QByteArray address = requestAddress(url).toUtf8();
    const CurlHandle handle = newTransfer(address, limits);
    if (!handle)
        return false;
    // The guard owns the header list, which must stay alive until curl_easy_perform returns.
    std::unique_ptr<curl_slist, CurlFree> headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
    headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));
    CURL *curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, stopAtTheBody);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Stopping at the body counts as an answer; any other failure does not.
    if (result != CURLE_OK && result != CURLE_WRITE_ERROR)
        return false;
    return status == 200 || status == 302;
}
