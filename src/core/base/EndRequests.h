#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

// The system asks the program to end (SIGTERM at logout or shutdown, SIGINT from a terminal,
// SIGHUP when its terminal goes): the signal is only noted where it arrives, and endRequested is
// emitted on the thread that made this object, where ending cleanly is safe. One per process.
class EndRequests : public QObject {
    Q_OBJECT
public:
    explicit EndRequests(QObject *parent = nullptr);
    ~EndRequests() override;

signals:
    void endRequested(int signalNumber);

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> notifier_;
};
