#pragma once

#include "UpgradeInfo.h"
#include "UpgradeSigning.h"

#include <QString>
#include <QStringList>

struct PublishedUpgrade {
    UpgradeInfo info;
    QStringList leftOut; // files of the folder that an update never carries (the user's own files)
};

// Publishes a new version in a web folder: every file below newFiles (links not followed) is copied
// to "gtpup/files/<version>/" under its name relative to newFiles and signed, and the signed
// information file listing them is written to "gtpup/AutoUpgraderPro.inf" last, so that a client
// never reads a list whose files are not in place. Each file is written under a temporary name and
// then takes its own. The user's own files (see safeUpgradeName) are left out. Throws with the
// reason when a file cannot be read or written, or a name cannot be carried.
PublishedUpgrade publishUpgrade(const QString &newFiles, const QString &webFolder, const SigningKeyPair &keys,
                                int version, const QString &message, const QString &date);
