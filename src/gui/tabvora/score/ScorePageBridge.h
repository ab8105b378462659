#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// What the score page tells its window, over the web channel as the object "view". Each call only
// becomes a signal; the window decides what follows.
class ScorePageBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void pageReady() { emit readied(); }
    // title, artist, album, tracks (their names) and bars (how many).
    Q_INVOKABLE void scoreLoaded(const QJsonObject &song) { emit loaded(song); }
    Q_INVOKABLE void rendered(int bars) { emit drawn(bars); }
    Q_INVOKABLE void failed(const QString &reason) { emit failure(reason); }
    Q_INVOKABLE void playerReady() { emit playerReadied(); }
    Q_INVOKABLE void playerState(bool playing) { emit playingChanged(playing); }
    // Milliseconds played and in all, and the bar played (from 1).
    Q_INVOKABLE void position(double played, double length, int bar) {
        emit positionChanged(played, length, bar);
    }

signals:
    void readied();
    void loaded(const QJsonObject &song);
    void drawn(int bars);
    void failure(const QString &reason);
    void playerReadied();
    void playingChanged(bool playing);
    void positionChanged(double played, double length, int bar);
};
