// Taking the online catalogue's list from the score server: "更新曲谱目录" in the tools menu and the
// search box's menu, and the check once after start. Both run in the background: the window keeps
// its commands and its focus meanwhile, and the list is replaced only once it has come whole.
#include "TForm1.h"

#include "CatalogueUpdate.h"
#include "Dialogs.h"
#include "HandlerGuard.h"
#include "LibraryFiles.h"
#include "OnlineCatalogue.h"
#include "ProgramFolder.h"
#include "ServerAddress.h"
#include "TStatusBar.h"
#include "UpgradeSigning.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <atomic>
#include <memory>
#include <type_traits>

// The update in the background: one at a time; the window's end cancels the transfer of one still
// running, whose answer then finds no window to go to.
class CatalogueUpdater : public QObject {
public:
    explicit CatalogueUpdater(QObject *parent) : QObject(parent) {}
    ~CatalogueUpdater() override { cancel_->store(true); }

    bool running() const { return running_; }

    template <class Work, class Done> void run(Work work, Done done) {
        using Result = std::invoke_result_t<Work &, const std::atomic<bool> &>;
        running_ = true;
        QtConcurrent::run([work = std::move(work), cancel = cancel_] { return work(*cancel); })
            .then(QCoreApplication::instance(),
                  [self = QPointer<CatalogueUpdater>(this), done = std::move(done)](Result result) {
                      if (!self)
                          return;
                      self->running_ = false;
                      runGuarded([&] { done(result); });
                  });
    }

private:
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    bool running_ = false;
};

// What the catalogue file holds.
struct StoredCatalogue {
    qint64 scores = 0;
    QString updated;
};

namespace {

// The status panel's text: how many scores, and when they came from the server.
QString stateText(qint64 scores, const QString &updated) {
    QString text = QStringLiteral("曲谱目录: %1 首").arg(scores);
    const QDateTime at = QDateTime::fromString(updated, Qt::ISODate);
    if (at.isValid())
        text +=
            QStringLiteral("（%1 更新）").arg(at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    return text;
}

StoredCatalogue readStoredCatalogue(const QString &cataloguePath) {
    db::Connection catalogue = openCatalogue(cataloguePath);
    const CatalogueState state = readCatalogueState(catalogue);
    return {state.scores, state.stamp ? state.stamp->updated : QString()};
}

} // namespace

void TForm1::createCatalogueUpdate() {
    UpdateCatalogueMenu = new QAction(QStringLiteral("更新曲谱目录"), this);
    UpdateCatalogueMenu->setObjectName(QStringLiteral("UpdateCatalogueMenu"));
    UpdateCatalogueMenu->setStatusTip(QStringLiteral("从曲谱服务器取得最新的曲谱目录"));
    UpdateCatalogueMenu->setToolTip(UpdateCatalogueMenu->statusTip());
    // In the tools menu after the library's compaction, and in the menu of the search box.
    const QList<QAction *> tools = T1->actions();
    T1->insertAction(tools.value(tools.indexOf(CompressDataMenu) + 1), UpdateCatalogueMenu);
    PopupMenu2->addSeparator();
    PopupMenu2->addAction(UpdateCatalogueMenu);
    connect(UpdateCatalogueMenu, &QAction::triggered, this,
            guardedSlot(this, &TForm1::UpdateCatalogueMenuClick));

    catalogueUpdater = new CatalogueUpdater(this);
    // The window comes up first; the server is asked a little later.
    CatalogueTimer = new QTimer(this);
    CatalogueTimer->setObjectName(QStringLiteral("CatalogueTimer"));
    CatalogueTimer->setSingleShot(true);
    CatalogueTimer->setInterval(5000);
    connect(CatalogueTimer, &QTimer::timeout, this, guardedSlot(this, &TForm1::CatalogueTimerTimer));
    CatalogueTimer->start();

    // What the catalogue holds now, counted off the window's thread.
    const QString cataloguePath = programFolder() + QLatin1String(catalogueFileName);
    QtConcurrent::run([cataloguePath]() -> std::optional<StoredCatalogue> {
        try {
            return readStoredCatalogue(cataloguePath);
        } catch (const std::exception &) {
            return std::nullopt; // said by the search that needs the file
        }
    })
        .then(QCoreApplication::instance(),
              [window = QPointer<TForm1>(this)](std::optional<StoredCatalogue> state) {
                  // An update that has ended meanwhile has said more.
                  if (window && state && window->StatusBar1->panelText(7).isEmpty())
                      window->showCatalogueState(state->scores, state->updated);
              });
}

bool TForm1::catalogueUpdating() const {
    return catalogueUpdater->running();
}

void TForm1::showCatalogueState(qint64 scores, const QString &updated) {
    const QString text = stateText(scores, updated);
    StatusBar1->setPanelText(7, text);
    StatusBar1->panel(7)->setToolTip(text);
    // The panel shows its text whole, taking what it lacks from the hint's.
    if (const int lacking = StatusBar1->widthFor(7, text) - StatusBar1->panelWidth(7); lacking > 0) {
        StatusBar1->setPanelWidth(0, std::max(0, StatusBar1->panelWidth(0) - lacking));
        StatusBar1->setPanelWidth(7, StatusBar1->panelWidth(7) + lacking);
    }
}

namespace {

// What an update brought, and the catalogue's state after it, both read on the worker.
struct UpdateResult {
    CatalogueUpdate update;
    std::optional<StoredCatalogue> state;
};

UpdateResult runUpdate(CatalogueUpdateRequest request, const std::atomic<bool> &cancel) {
    request.cancel = &cancel;
    UpdateResult result;
    try {
        result.update = updateOnlineCatalogue(request);
    } catch (const std::exception &error) {
        // Nothing may escape the worker: the window would never hear the update had ended.
        result.update.message = QStringLiteral("更新曲谱目录出错（%1），仍使用原来的曲谱目录。")
                                    .arg(QString::fromUtf8(error.what()));
    }
    try {
        result.state = readStoredCatalogue(request.cataloguePath);
    } catch (const std::exception &) {
        // The update has said what went wrong with the file.
    }
    return result;
}

CatalogueUpdateRequest requestNow(bool skipWhenUnchanged) {
    CatalogueUpdateRequest request;
    request.server = serverAddress();
    request.cataloguePath = programFolder() + QLatin1String(catalogueFileName);
    // A configured key asks for a catalogue signed with it.
    request.requiredKey = configuredUpgradeKey();
    request.skipWhenUnchanged = skipWhenUnchanged;
    return request;
}

} // namespace

void TForm1::UpdateCatalogueMenuClick() {
    if (catalogueUpdater->running()) {
        showMessageBox(QStringLiteral("正在更新曲谱目录，请稍候。"));
        return;
    }
    // The check at start would only ask again.
    CatalogueTimer->stop();
    StatusBar1->setPanelText(0, QStringLiteral("正在更新曲谱目录..."));
    catalogueUpdater->run(
        [request = requestNow(false)](const std::atomic<bool> &cancel) { return runUpdate(request, cancel); },
        [this](const UpdateResult &result) { catalogueUpdated(result.update, result.state, true); });
}

void TForm1::CatalogueTimerTimer() {
    if (catalogueUpdater->running())
        return;
    // Only a list the server has changed since it was last taken is fetched.
    catalogueUpdater->run(
        [request = requestNow(true)](const std::atomic<bool> &cancel) { return runUpdate(request, cancel); },
        [this](const UpdateResult &result) { catalogueUpdated(result.update, result.state, false); });
}

void TForm1::catalogueUpdated(const CatalogueUpdate &update, const std::optional<StoredCatalogue> &state,
                              bool asked) {
    using Outcome = CatalogueUpdate::Outcome;
    if (state)
        showCatalogueState(state->scores, state->updated);
    if (asked)
        StatusBar1->setPanelText(0, QString());
    if (update.outcome == Outcome::Updated || update.outcome == Outcome::Unchanged) {
        if (asked)
            showMessageBox(QStringLiteral("曲谱目录已更新，共 %1 首曲谱。").arg(update.scores));
        return;
    }
    // Asked for: the answer in a box. At start: in the status bar, where it takes no focus; a
    // server without a published catalogue is no news then.
    if (asked) {
        Dialogs::current().messageBox(QStringLiteral("消息"), update.message,
                                      update.outcome == Outcome::Refused ? Dialogs::Icon::Warning
                                                                         : Dialogs::Icon::Information,
                                      Dialogs::Buttons::Ok);
    } else if (update.outcome != Outcome::NotPublished) {
        StatusBar1->setPanelText(0, update.message);
        StatusBar1->panel(7)->setToolTip(StatusBar1->panelText(7) + QLatin1Char('\n') + update.message);
    }
}
