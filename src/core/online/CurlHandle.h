#pragma once

#include "UrlReachable.h"

#include <QByteArray>

#include <curl/curl.h>

#include <memory>

struct CurlFree {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlFree>;

// A transfer set up the way every request of the program is: the address (kept alive by the
// caller), the program's agent, no redirects followed, no signals, and the connect and stall limits. Null
// when libcurl cannot start one.
CurlHandle newTransfer(const QByteArray &address, const TransferLimits &limits);
