#include "CurlHandle.h"

#include <algorithm>
#include <mutex>

CurlHandle newTransfer(const QByteArray &address, const TransferLimits &limits) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CurlHandle handle(curl_easy_init());
    if (!handle)
        return handle;
    CURL *curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    // A server's owner sees in the log which program asked.
    curl_easy_setopt(curl, CURLOPT_USERAGENT, programUserAgent);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connect.count()));
    // "Stalled": less than a byte a second for the whole stall time.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(std::max<long long>(1, limits.stall.count() / 1000)));
    return handle;
}
