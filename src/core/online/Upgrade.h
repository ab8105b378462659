#pragma once

#include "UpgradeInfo.h"
#include "UrlReachable.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// The check for a newer version of the program and its installation. The server's
// "/gtpup/AutoUpgraderPro.inf" lists the files of the newest version (see UpgradeInfo.h); each is
// fetched from "/gtpup/files/<version>/<name>". Nothing is installed unless the information file
// and every file fetched carry the program's key's signature and their listed sizes. Both calls
// block: run them off the window thread.

// Our own version, as the information file numbers versions.
inline constexpr int programVersionNumber = 5000;
inline constexpr const char *upgradeInfoPath = "/gtpup/AutoUpgraderPro.inf";

enum class UpgradeOutcome {
    Available,       // a newer version, signed
    NoUpdate,        // the server's version is not newer than ours
    HostUnreachable, // no connection to the server
    NoInfoFile,      // the server answered without the information file
    ConnectionLost,  // the connection broke or stalled during a transfer
    TooSlow,         // a transfer stayed under the minimum speed for a whole window
    LostFile,        // a listed file is not on the server
    BadSignature,    // the information file or a file is not signed with the program's key
    WrongSize,       // a file's size is not the listed one
    BadName,         // a listed name would write outside the program folder
    BadInfoFile,     // signed, but not an information file that can be read
    WriteFailed,     // the new files could not be written beside the old ones (nothing replaced)
    ReplaceFailed,   // a verified file could not take its place (the files before it did)
    Cancelled,       // the user stopped the download (nothing replaced)
    Installed,       // every file that differed has been replaced
};

struct UpgradeCheck {
    UpgradeOutcome outcome = UpgradeOutcome::HostUnreachable;
    QString file;     // the name a BadName outcome is about
    UpgradeInfo info; // the verified information file, when one was read
};

// Fetches and verifies the information file and compares its version with ours.
UpgradeCheck checkForUpgrade(const QString &server, int ourVersion, const QByteArray &publicKey,
                             const TransferLimits &limits = {});

// Where a listed file is fetched from, each part of its name percent-encoded.
QString upgradeFileAddress(const QString &server, int version, const QString &name);

struct UpgradeProgress {
    QString name;
    int index = 0; // of the files fetched, from 0
    int count = 0;
    qint64 expected = 0;
    qint64 received = 0;
};

struct UpgradeInstall {
    UpgradeOutcome outcome = UpgradeOutcome::Installed;
    QString file;         // the file the failure is about
    QString reason;       // the system's words for a write failure
    QStringList replaced; // the names that took their new content
    QStringList leftOut;  // listed names that are none of the program's files: never fetched
};

// Installs the version the verified information lists into the program folder. Only the program's
// own files are taken (ShippedFiles.h; any other listed name is left out, never fetched), and of
// those only the ones that differ from the signed ones: missing, of another size, or whose bytes do
// not carry the listed signature. The empty catalogue is installed only where there is none. Each is checked
// for its size and signature and written under a temporary name beside its place, flushed to the disk; only
// when every one has passed do they take their names, by rename, each keeping the installed file's
// mode (an executable stays one). When anything fails, the temporary files are removed and nothing
// is replaced. progress is called on the working thread; cancel, when set, stops the transfers.
UpgradeInstall installUpgrade(const QString &server, const UpgradeInfo &info, const QByteArray &publicKey,
                              const QString &programFolder,
                              const std::function<void(const UpgradeProgress &)> &progress = {},
                              const std::atomic<bool> *cancel = nullptr, const TransferLimits &limits = {});
