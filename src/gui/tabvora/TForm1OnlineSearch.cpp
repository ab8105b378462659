// Searching the online score catalogue: the search box, the reachability of the server, the result
// grid and the web search when nothing is found.
#include "TForm1.h"

#include "BackgroundCall.h"
#include "Dialogs.h"
#include "LibraryFiles.h"
#include "OnlineCatalogue.h"
#include "ProgramFolder.h"
#include "ServerAddress.h"
#include "UrlEncoding.h"
#include "UrlReachable.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QUrl>

namespace {

void showMessageBox(const QString &text) {
    Dialogs::current().messageBox(QStringLiteral("消息"), text, Dialogs::Icon::None, Dialogs::Buttons::Ok);
}

QUrl webSearchAddress(const QByteArray &encodedKeyword) {
    return QUrl::fromEncoded(serverAddress().toUtf8() + "/skin/default/sou.html?cx=" +
                             webSearchId().toUtf8() + "&cof=FORID%3A9&ie=utf-8&q=" + encodedKeyword);
}

} // namespace

void TForm1::Edit3Click() {
    if (Edit3->text() == QStringLiteral("请输入曲谱名搜索"))
        Edit3->clear();
}

bool TForm1::serverReachable(const QString &address) {
    // The window goes on while the server is asked; no other command starts meanwhile.
    bool reachable = false;
    runInBackground(commandSurfaces(), [&] { reachable = UrlReachable(address); });
    return reachable;
}

void TForm1::SpeedButton11Click() {
    if (Edit3->text() == QLatin1String("%"))
        Edit3->clear();
    if (Edit3->text().isEmpty()) {
        showMessageBox(QStringLiteral("请输入有效的关键字搜索"));
        return;
    }
    if (!serverReachable(serverAddress() + QLatin1Char('/'))) {
        showMessageBox(QStringLiteral("连接失败请稍候再试"));
        return;
    }
    const QString keyword = Edit3->text();
    db::Connection catalogue = openCatalogue(programFolder() + QLatin1String(catalogueFileName));
    const std::vector<OnlineScore> found = findOnlineScores(catalogue, keyword);

    DBGrid2->setRowCount(0);
    DBGrid2->setRowCount(int(found.size()));
    for (int row = 0; row < int(found.size()); ++row) {
        auto *name = new QTableWidgetItem(found[size_t(row)].name);
        name->setData(Qt::UserRole, found[size_t(row)].address);
        DBGrid2->setItem(row, 0, name);
        DBGrid2->setItem(row, 1, new QTableWidgetItem(found[size_t(row)].format));
    }
    if (!found.empty())
        DBGrid2->selectRow(0);
    {
        const QSignalBlocker quiet(PageControl2);
        PageControl2->setCurrentWidget(TabSheet2);
    }
    if (found.empty()) {
        showMessageBox(QStringLiteral("很抱歉搜索不到相关曲谱"));
        const QByteArray encoded = urlEncoded(keyword);
        Edit3->setText(QString::fromLatin1(encoded));
        Dialogs::current().openInBrowser(webSearchAddress(encoded));
    }
    Button2->setEnabled(true);
}
