#include "OnlineCatalogue.h"

std::vector<OnlineScore> findOnlineScores(db::Connection &catalogue, const QString &keyword) {
    db::Statement query =
        catalogue.prepare("SELECT 歌名, 扩展名, 地址 FROM gtpdonw WHERE 歌名 LIKE '%' || ?1 || '%'");
    query.bind(1, keyword);
    std::vector<OnlineScore> found;
    while (query.step())
        found.push_back({query.text(0), query.text(1), query.text(2)});
    return found;
}
