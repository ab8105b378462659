/*
 * Builds web pages that show the score view through the custom scheme, with the bridge on a web
 * channel as "view". One spare page is held for the whole program: prepareSpare starts it, and
 * takeSpare hands it over once. The QPointer empties itself if the spare's owner deletes it.
 */
#include "ScorePage.h"

#include "ScorePageBridge.h"
#include "ScoreScheme.h"

#include <QFileInfo>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineSettings>

namespace {

QPointer<ScorePage> &waitingSpare() {
    static QPointer<ScorePage> page;
    return page;
}

} // namespace

ScorePage::ScorePage(QObject *parent) : QWebEnginePage(parent), bridge_(new ScorePageBridge(this)) {
    // The player starts from the window's own buttons, which the page cannot count as a gesture.
    settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    auto *channel = new QWebChannel(this);
    channel->registerObject(QStringLiteral("view"), bridge_);
    setWebChannel(channel);
    connect(bridge_, &ScorePageBridge::readied, this, [this] { ready_ = true; });
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool loaded) {
        // A failure reported after the page has said it is ready does not count as a failed load.
        if (!loaded && !ready_)
            loadFailed_ = true;
    });
    // Without the assets nothing is loaded, so ready and loadFailed both stay false.
    if (!assetsFound())
        return;
    // The scheme handler must be on the profile before the page's address is loaded.
    ScoreScheme::installed();
    load(ScoreScheme::pageAddress());
}

bool ScorePage::assetsFound() {
    return QFileInfo::exists(ScoreScheme::assetFolder() + QStringLiteral("alphatab/alphaTab.min.js")) &&
           QFileInfo::exists(ScoreScheme::assetFolder() + QStringLiteral("view.html"));
}

void ScorePage::prepareSpare(QObject *owner) {
    if (!owner || waitingSpare() || !assetsFound())
        return;
    waitingSpare() = new ScorePage(owner);
}

ScorePage *ScorePage::takeSpare() {
    QPointer<ScorePage> &page = waitingSpare();
    // A spare whose load failed is not handed out and stays waiting.
    if (!page || page->loadFailed())
        return nullptr;
    ScorePage *taken = page;
    page.clear();
    return taken;
}

ScorePage *ScorePage::spare() {
    return waitingSpare();
}
