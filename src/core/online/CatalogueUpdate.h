#pragma once

#include "UrlReachable.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

// Taking the online catalogue's list from the score server (CatalogueIndex.h): the index first, its
// signature checked when a key is asked for, then the list, its size and SHA-256 checked, then the
// list replaces the catalogue file's entries in one transaction, the favourites left as they are.
// Whatever fails before that leaves the old list.
struct CatalogueUpdate {
    enum class Outcome {
        Updated,
        Unchanged,    // the index is the one the list was last taken with (only when asked to skip)
        NotPublished, // the server has no catalogue index
        Unreachable,  // no answer from the server
        Refused,      // unsigned or not signed with the key
        Failed,       // cut, damaged or unreadable; or the file could not be written
    } outcome = Outcome::Failed;
    QString message; // for the user, in Chinese; empty when updated or unchanged
    qint64 scores = 0;
};

struct CatalogueUpdateRequest {
    QString server;        // without a trailing slash
    QString cataloguePath; // the catalogue file
    // The public key the index must be signed with (configuredUpgradeKey()); none: unsigned indexes
    // are taken. An empty key, a setting that is no key, refuses every index.
    std::optional<QByteArray> requiredKey;
    bool skipWhenUnchanged = false;
    const std::atomic<bool> *cancel = nullptr;
    TransferLimits limits;
};

// Blocks on the transfers and the file: call it off the window thread.
CatalogueUpdate updateOnlineCatalogue(const CatalogueUpdateRequest &request);
