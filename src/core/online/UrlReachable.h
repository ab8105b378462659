#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>

// A body that comes slower than this over a whole window is not waited for: at 1 KB/s a large score
// takes minutes, and a server dripping a byte a second would keep the window busy for a day.
inline constexpr qint64 minimumTransferSpeed = 1024; // bytes a second
inline constexpr std::chrono::milliseconds transferSpeedWindow{30'000};

// The agent every request of the program names.
inline constexpr const char *programUserAgent = "Tabvora/4.0 (Linux)";

// How long a request may take before it counts as failed.
struct TransferLimits {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds stall{30'000}; // no byte for this long
    // Fewer than minimumSpeed bytes a second on average over speedWindow (downloads of a body).
    qint64 minimumSpeed = minimumTransferSpeed;
    std::chrono::milliseconds speedWindow = transferSpeedWindow;
};

// True when a request for the URL answers with status 200 or 302 exactly (a redirect is not
// followed, so 301 answers false). A URL without "http://" (lower case) or "https://" gets "http://"
// in front. The agent is the program's (programUserAgent); caches are asked not to answer; the system's proxy
// settings (the environment's) apply. Blocks until the answer or the limits: call it off the window
// thread.
bool UrlReachable(const QString &url, const TransferLimits &limits = {});

// The address as it is requested: with "http://" in front when it has no scheme of its own.
QString requestAddress(const QString &url);
