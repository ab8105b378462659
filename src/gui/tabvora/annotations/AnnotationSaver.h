#pragma once

#include "AnnotationLayer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <memory>
#include <mutex>

// Stores layers in the library off the window's thread. Each layer handed over is written in one
// transaction by one worker, in the order handed over; a layer still waiting for its write is
// replaced by a newer one of the same picture, as only the latest counts. The worker opens its
// own connection for a run of writes and closes it when none waits, so that the library's file is
// free again for compaction, a change of key or a restore once finish() has returned.
class AnnotationSaver : public QObject {
    Q_OBJECT
public:
    explicit AnnotationSaver(QObject *parent = nullptr);
    ~AnnotationSaver() override;

    // The library file and its key, given again whenever they change.
    void setLibrary(const QString &path, const QByteArray &key);
    void save(int nodeId, annotations::Layer layer);
    // The layer of the picture still waiting for its write or being written, if any: what is shown
    // when the picture comes back before the library has it.
    std::shared_ptr<const annotations::Layer> unsaved(int nodeId) const;
    // Waits for every write handed over (the end of the program, work on the library's file).
    void finish();

signals:
    // A write failed; the message is in Chinese and names the reason.
    void failed(int nodeId, const QString &message);

private:
    struct Write {
        QString path;
        QByteArray key;
        int nodeId;
        std::shared_ptr<const annotations::Layer> layer;
    };
    void run();

    QString path_;
    QByteArray key_;
    mutable std::mutex mutex_;
    std::deque<Write> waiting_;
    std::shared_ptr<const annotations::Layer> writing_;
    int writingId_ = 0;
    bool running_ = false;
    QThreadPool worker_;
};
