// Searching the online score catalogue: the search box, the reachability of the server, the result
// grid and the web search when nothing is found.
#include "TForm1.h"

#include "BusyState.h"
#include "Dialogs.h"
#include "LibraryFiles.h"
#include "OnlineCatalogue.h"
#include "OnlineScoresModel.h"
#include "OutsideNames.h"
#include "ProgramFolder.h"
#include "ServerAddress.h"
#include "UrlEncoding.h"
#include "UrlReachable.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>

namespace {

QUrl webSearchAddress(const QByteArray &encodedKeyword) {
    return QUrl::fromEncoded(serverAddress().toUtf8() + "/skin/default/sou.html?cx=" +
                             webSearchId().toUtf8() + "&cof=FORID%3A9&ie=utf-8&q=" + encodedKeyword);
}

} // namespace

void TForm1::showMessageBox(const QString &text) {
    Dialogs::current().messageBox(QStringLiteral("消息"), text, Dialogs::Icon::None, Dialogs::Buttons::Ok);
}

void TForm1::createSearchBoxMenu() {
    // The box's own keys already copy, paste and cut; the shortcuts are shown as reminders.
    auto item = [this](const char *name, const QString &caption, QKeySequence::StandardKey keys, auto edit) {
        QAction *action = PopupMenu2->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        action->setShortcutVisibleInContextMenu(true);
        connect(action, &QAction::triggered, Edit3, [this, edit] { (Edit3->*edit)(); });
        return action;
    };
    N55 = item("N55", QStringLiteral("复制"), QKeySequence::Copy, &QLineEdit::copy);
    N56 = item("N56", QStringLiteral("粘贴"), QKeySequence::Paste, &QLineEdit::paste);
    N57 = item("N57", QStringLiteral("剪切"), QKeySequence::Cut, &QLineEdit::cut);
    createCatalogueUpdate();
    connect(Edit3, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { PopupMenu2->popup(Edit3->mapToGlobal(position)); });
}

void TForm1::Edit3Click() {
    if (Edit3->text() == QStringLiteral("请输入曲谱名搜索"))
        Edit3->clear();
}

void TForm1::askServer(const QString &address, std::function<void(bool reachable)> then) {
    // The window goes on while the server is asked; no other command starts meanwhile.
    busy().run(
        this, {.heldBack = commandSurfaces()}, [address](BusyWork &) { return UrlReachable(address); },
        [then = std::move(then)](BusyOutcome<bool> reachable) { then(reachable.get()); });
}

void TForm1::SpeedButton11Click() {
    if (Edit3->text() == QLatin1String("%"))
        Edit3->clear();
    if (Edit3->text().isEmpty()) {
        showMessageBox(QStringLiteral("请输入有效的关键字搜索"));
        return;
    }
    const QString keyword = Edit3->text();
    const QString server = serverAddress();
    const QString cataloguePath = programFolder() + QLatin1String(catalogueFileName);
    // The server is asked and the catalogue read on a worker: a broad search over a large catalogue
    // leaves the window only the rows to swap in.
    busy().run(
        this, {.heldBack = commandSurfaces()},
        [server, cataloguePath, keyword](BusyWork &) -> std::optional<std::vector<OnlineScore>> {
            if (!UrlReachable(server + QLatin1Char('/')))
                return std::nullopt;
            db::Connection catalogue = openCatalogue(cataloguePath);
            std::vector<OnlineScore> found = findOnlineScores(catalogue, keyword);
            // The catalogue comes from the server: its names are cleaned before they are shown, and
            // so before "收藏" stores one.
            for (OnlineScore &score : found) {
                score.name = nameFromOutside(score.name);
                score.format = nameFromOutside(score.format);
            }
            return found;
        },
        [this, keyword](BusyOutcome<std::optional<std::vector<OnlineScore>>> outcome) {
            std::optional<std::vector<OnlineScore>> &found = outcome.get();
            if (!found) {
                showMessageBox(QStringLiteral("连接失败请稍候再试"));
                return;
            }
            showOnlineScores(keyword, std::move(*found));
        });
}

void TForm1::showOnlineScores(const QString &keyword, std::vector<OnlineScore> found) {
    const bool none = found.empty();
    OnlineScores->setScores(std::move(found));
    if (!none)
        DBGrid2->setCurrentIndex(OnlineScores->index(0, 0));
    {
        const QSignalBlocker quiet(PageControl2);
        PageControl2->setCurrentWidget(TabSheet2);
    }
    if (none) {
        showMessageBox(QStringLiteral("很抱歉搜索不到相关曲谱"));
        const QByteArray encoded = urlEncoded(keyword);
        Edit3->setText(QString::fromLatin1(encoded));
        Dialogs::current().openInBrowser(webSearchAddress(encoded), noBrowserText());
    }
    Button2->setEnabled(true);
}
