#pragma once

#include "UrlReachable.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

// What a download brought: the whole body, or why there is none.
struct DownloadResult {
    bool ok = false;
    int status = 0;
    QByteArray body;
    QString error; // libcurl's words, or the refusal's
    // The request reached the server: a failure after this lost the connection, one before it never
    // had one.
    bool requestSent = false;
    bool tooLarge = false; // refused for the limit
};

// Progress of a transfer: the bytes expected (0 while unknown) and received so far. Called on the
// downloading thread.
using DownloadProgress = std::function<void(qint64 expected, qint64 received)>;

// Bodies larger than this are refused before they are held in memory.
inline constexpr qint64 maximumDownloadBytes = 64LL * 1024 * 1024;

// Fetches the URL with a GET request and keeps its body. Only a 200 answer counts; a body larger
// than the limit, a transfer that stalls, or cancel set to true ends it without a body. Blocks:
// call it off the window thread.
DownloadResult downloadWhole(const QString &url, const DownloadProgress &progress = {},
                             const std::atomic<bool> *cancel = nullptr, const TransferLimits &limits = {},
                             qint64 maximumBytes = maximumDownloadBytes);
