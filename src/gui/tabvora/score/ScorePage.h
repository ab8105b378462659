#pragma once

#include <QWebEnginePage>

class ScorePageBridge;

// The score page (the program's own page with alphaTab) in a web page of its own, with the channel
// its window listens on. Starting it (the page, alphaTab's script compiled, its font) takes longer
// than drawing a score: so a window that will open scores can have one loaded ahead, a "spare",
// which the next view takes instead of starting its own.
class ScorePage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit ScorePage(QObject *parent = nullptr);

    ScorePageBridge *bridge() const { return bridge_; }
    // The page has said it is ready for calls.
    bool isReady() const { return ready_; }
    // The page could not be loaded.
    bool loadFailed() const { return loadFailed_; }

    // Whether the program holds the page and alphaTab.
    static bool assetsFound();

    // Starts a spare page owned by owner (the window views will be opened from), unless one is
    // waiting already or the page's files are missing. It goes when its owner goes.
    static void prepareSpare(QObject *owner);
    // The spare page, loaded or on its way, or nullptr: the caller becomes its owner (sets its parent).
    static ScorePage *takeSpare();
    // The spare page waiting, if any.
    static ScorePage *spare();

private:
    ScorePageBridge *bridge_;
    bool ready_ = false;
    bool loadFailed_ = false;
};
