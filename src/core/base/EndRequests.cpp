/*
 * Turns SIGTERM, SIGINT and SIGHUP into the Qt signal endRequested(). The handler writes the
 * signal number as one byte into a socket pair, and a socket notifier on the other end reads it on
 * the Qt thread. The destructor puts the default handlers back before closing the sockets.
 */
#include "EndRequests.h"

#include <array>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Written by the signal handler, read on the Qt thread: the handler may do nothing but write.
std::array<int, 2> signalPipe{-1, -1};
constexpr std::array handledSignals{SIGTERM, SIGINT, SIGHUP};

void noteSignal(int signalNumber) {
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &number, 1);
}

} // namespace

EndRequests::EndRequests(QObject *parent) : QObject(parent) {
    // When the pair cannot be made, no handler is installed and the signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe.data()) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &EndRequests::readSignal);
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupts instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

EndRequests::~EndRequests() {
    // Default handlers go back first, so no signal arrives after the sockets are closed.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (const int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
    notifier_.reset();
    for (int &end : signalPipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void EndRequests::readSignal() {
    unsigned char number = 0;
    if (::read(signalPipe[1], &number, 1) == 1)
        emit endRequested(number);
}
