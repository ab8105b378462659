#pragma once

#include <QString>

#include <chrono>

// How long a request may take before it counts as failed.
struct TransferLimits {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds stall{30'000}; // no byte for this long
};

// True when a request for the URL answers with status 200 or 302 exactly (a redirect is not
// followed, so 301 answers false). A URL without "http://" (lower case) or "https://" gets "http://"
// in front. The agent is "InetURL:/1.0"; caches are asked not to answer; the system's proxy
// settings (the environment's) apply. Blocks until the answer or the limits: call it off the window
// thread.
bool UrlReachable(const QString &url, const TransferLimits &limits = {});

// The address as it is requested: with "http://" in front when it has no scheme of its own.
QString requestAddress(const QString &url);
