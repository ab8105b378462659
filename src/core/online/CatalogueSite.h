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
    QString format;     // the extension in lower case: "jpg", "gif", "rar" or "zip"
    QString address;    // its place under "gtso/", each part percent-encoded
};

// The score files (jpg, gif, rar, zip, in any case) below a folder, sorted by their place in it.
// Links are not followed, and nothing below leaveOut (the web folder's "gtso", when it lies inside)
// is taken, unless the scores folder is within it.
// Throws when the folder cannot be read.
std::vector<SiteScore> scoreFilesUnder(const QString &scoresFolder, const QString &leaveOut = {});

// Writes the web folder for the scores. Each file is copied whole under a temporary name and then
// takes its own, so a server never hands out half a file. Throws with the reason when something
// cannot be written.
void writeCatalogueSite(const QString &webFolder, const std::vector<SiteScore> &scores);
