#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// How long the web engine may take for one page or script before the test gives up on it: a guard
// against a hang, never a measure.
constexpr int pageLoadLimit = 60'000;

// Runs the event loop until the condition holds, the events themselves waking it; false when the
// guard ran out first.
inline bool processEventsUntil(const std::function<bool()> &condition) {
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(pageLoadLimit);
    while (!condition()) {
        if (!guard.isActive())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Every load of a page that has ended, in order, with its address and outcome.
class PageLoads : public QObject {
public:
    explicit PageLoads(QWebEnginePage *page) {
        connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
            if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                ended_ << info;
        });
    }

    // Waits until a load of an address ending in that text has ended; true when it succeeded.
    bool succeeded(const QString &addressEnd) {
        const QWebEngineLoadingInfo *found = nullptr;
        processEventsUntil([&] {
            for (const QWebEngineLoadingInfo &info : std::as_const(ended_))
                if (info.url().toEncoded().endsWith(addressEnd.toLatin1()))
                    found = &info;
            return found != nullptr;
        });
        return found && found->status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    }

private:
    QList<QWebEngineLoadingInfo> ended_;
};

// The value a script ends with, once the page has run it.
inline QVariant runScript(QWebEnginePage *page, const QString &script);

// Waits until the page has taken the size of the surface it is shown on and has drawn itself there:
// the engine drops presses that come before.
inline bool pageTakesInput(QWebEnginePage *page, const QWidget *surface) {
    const bool fits = processEventsUntil([&] {
        return runScript(page, QStringLiteral("[window.innerWidth, window.innerHeight].join()")) ==
               QVariant(QStringLiteral("%1,%2").arg(surface->width()).arg(surface->height()));
    });
    runScript(page, QStringLiteral(
                        "window.framesDrawn = 0;"
                        "requestAnimationFrame(() => requestAnimationFrame(() => window.framesDrawn = 2));"));
    return fits &&
           processEventsUntil([&] { return runScript(page, QStringLiteral("window.framesDrawn")) == 2; });
}

// The value a script ends with, once the page has run it.
inline QVariant runScript(QWebEnginePage *page, const QString &script) {
    // Shared with the callback, which may come after a guard that ran out.
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    processEventsUntil([&] { return result->has_value(); });
    return result->value_or(QVariant());
}
