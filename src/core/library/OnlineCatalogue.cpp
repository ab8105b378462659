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

void replaceOnlineScores(db::Connection &catalogue, const std::vector<OnlineScore> &scores) {
    db::Transaction transaction(catalogue);
    catalogue.exec("DELETE FROM gtpdonw");
    db::Statement insert = catalogue.prepare("INSERT INTO gtpdonw(歌名, 扩展名, 地址) VALUES(?1, ?2, ?3)");
    for (const OnlineScore &score : scores) {
        insert.bind(1, score.name).bind(2, score.format).bind(3, score.address).run();
        insert.reset();
    }
    transaction.commit();
}
