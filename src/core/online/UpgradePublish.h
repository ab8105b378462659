#pragma once

#include "UpgradeInfo.h"
#include "UpgradeSigning.h"

#include <QString>
#include <QStringList>

#include <functional>

struct PublishedUpgrade {
    UpgradeInfo info;
    QStringList leftOut; // files of the folder that are none of the program's own, never signed
};

// Whether the catalogue file at that path is the empty one the program ships (the publisher's own
// holds the publisher's favourites and search entries).
using EmptyCatalogueCheck = std::function<bool(const QString &path)>;

// Publishes a new version in a web folder: the program's own files below newFiles (ShippedFiles.h;
// links are left out) are copied to "gtpup/files/<version>/" under their names relative to newFiles
// and signed, and the signed information file listing them is written to "gtpup/AutoUpgraderPro.inf"
// last, so that a client never reads a list whose files are not in place. Each file is written under
// a temporary name and then takes its own. Every other file (a library, its journal or key files,
// temporary copies, config.ini, locks) is left out and named in leftOut, as is the catalogue unless
// isEmptyCatalogue says it is the empty one. Throws with the reason when a file cannot be read or
// written, or a name cannot be carried.
PublishedUpgrade publishUpgrade(const QString &newFiles, const QString &webFolder, const SigningKeyPair &keys,
                                int version, const QString &message, const QString &date,
                                const EmptyCatalogueCheck &isEmptyCatalogue = {});
