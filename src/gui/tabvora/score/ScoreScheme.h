#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

// The score view's own address space, "tabvora-score://app/": its page, alphaTab's script, font and
// sound font from the program's assets ("score/" there), the web channel's script, and the score
// files the open views hand in, each under an address nobody can guess. Nothing of it comes from the
// network. The scheme is registered before the application is made (see ScoreScheme.cpp).
class ScoreScheme : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    // The handler, installed on the default web profile on first use, which owns it.
    static ScoreScheme &installed();

    // The folder the page and alphaTab are served from.
    static QString assetFolder();
    // The address of the page a view shows.
    static QUrl pageAddress();

    // Serves the bytes until withdrawn; answers their address.
    QUrl offer(const QByteArray &bytes);
    void withdraw(const QUrl &address);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    explicit ScoreScheme(QObject *parent);
    QHash<QString, QByteArray> files_;
};
