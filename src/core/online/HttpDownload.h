#pragma once

#include "UrlReachable.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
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
    bool tooLarge = false;  // refused for the limit
    bool tooSlow = false;   // ended by the low-speed limit
    bool stalled = false;   // ended by the stall limit
    bool cancelled = false; // ended by the cancel flag
};

// Watches a transfer for the low-speed limit: given the bytes received so far at moments of a
// monotonic clock, it says when the last window (at least one whole window long, at most an eighth
// longer) brought fewer bytes than the minimum speed asks for.
class SpeedWatch {
public:
    using Clock = std::chrono::steady_clock;
    SpeedWatch(qint64 minimumBytesPerSecond, std::chrono::milliseconds window);
    bool tooSlow(Clock::time_point now, qint64 received);

private:
    struct Sample {
        Clock::time_point at;
        qint64 received;
    };
    qint64 minimum_;
    std::chrono::milliseconds window_;
    std::deque<Sample> samples_;
};

// Progress of a transfer: the bytes expected (0 while unknown) and received so far. Called on the
// downloading thread.
using DownloadProgress = std::function<void(qint64 expected, qint64 received)>;

// Bodies larger than this are refused before they are held in memory.
inline constexpr qint64 maximumDownloadBytes = 64LL * 1024 * 1024;

// Fetches the URL with a GET request and keeps its body. Only a 200 answer counts; a body larger
// than the limit, a transfer that stalls or stays under the minimum speed (limits), or cancel set to
// true ends it without a body; libcurl looks at cancel at least once a second. Blocks: call it off
// the window thread.
DownloadResult downloadWhole(const QString &url, const DownloadProgress &progress = {},
                             const std::atomic<bool> *cancel = nullptr, const TransferLimits &limits = {},
                             qint64 maximumBytes = maximumDownloadBytes);
