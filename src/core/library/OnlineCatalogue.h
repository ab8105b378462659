#pragma once

#include "Database.h"

#include <QString>

#include <optional>
#include <vector>

// An entry of the online score catalogue (table gtpdonw of the catalogue file).
struct OnlineScore {
    QString name;    // 歌名
    QString format;  // 扩展名: "jpg", "gif", "rar", ...
    QString address; // 地址, under the server's "/gtso/"
};

// The entries whose name holds the keyword, in the table's own order. The keyword is bound as a
// value: an apostrophe is looked for as typed, while "%" and "_" keep their wildcard meaning.
// Throws db::Error when the table cannot be read.
std::vector<OnlineScore> findOnlineScores(db::Connection &catalogue, const QString &keyword);

// Makes the entries the catalogue's whole list, in one transaction: either all of them stand
// afterwards or the old list does. The favourites (table Office) stay as they are.
void replaceOnlineScores(db::Connection &catalogue, const std::vector<OnlineScore> &scores);

// Where and when the list was last taken from a score server, written with the list.
struct CatalogueStamp {
    QString server;
    QByteArray sha256; // of the list as published
    QString updated;   // UTC, ISO 8601
};
struct CatalogueState {
    qint64 scores = 0;
    std::optional<CatalogueStamp> stamp; // none while the list is the one the file came with
};
// How many entries the list holds, and its stamp.
CatalogueState readCatalogueState(db::Connection &catalogue);
// replaceOnlineScores and the stamp, in one transaction.
void replaceOnlineCatalogue(db::Connection &catalogue, const std::vector<OnlineScore> &scores,
                            const CatalogueStamp &stamp);
