#pragma once

#include <QString>

#include <vector>

// A web folder that any static web server can serve as the program's score server: the score files
// under "gtso/", an index page at the root (which also answers the program's reachability test),
// the tip page "gtpup/4/tip.html" and the web search page "skin/default/sou.html".

// A score file and the catalogue entry that lists it.
struct SiteScore {
    QString sourcePath; // where the file is read from
    QString name;       // the file name without its extension
    QString format;     // "jpg" (for .jpg and .jpeg), "gif", "rar" or "zip"
    QString address;    // its place under "gtso/", each part percent-encoded
};

// A file of the scores folder that is not taken, and why.
struct LeftOutFile {
    QString path; // relative to the scores folder
    QString reason;
};

// The score files (jpg, jpeg, gif, rar, zip, in any case) below a folder, sorted by their place in
// it. Links, unreadable and hidden files and other formats are not taken, and neither is anything
// below leaveOut (the web folder's "gtso", when it lies inside) unless the scores folder is within
// it; each file not taken is named in leftOut with its reason, sorted by place.
// Throws when the folder cannot be read.
std::vector<SiteScore> scoreFilesUnder(const QString &scoresFolder, const QString &leaveOut = {},
                                       std::vector<LeftOutFile> *leftOut = nullptr);

// Publishes the list of the scores for the program to take (CatalogueIndex.h): the list first, then
// its index, signed with the secret key when one is given, so that an index never names a list that
// is not in place.
void writeCatalogueList(const QString &webFolder, const std::vector<SiteScore> &scores,
                        const QByteArray &secretKey = {});

// Writes the web folder for the scores. Each file is copied whole under a temporary name and then
// takes its own, so a server never hands out half a file. Throws with the reason when something
// cannot be written.
void writeCatalogueSite(const QString &webFolder, const std::vector<SiteScore> &scores);
