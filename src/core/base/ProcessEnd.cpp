/*
 * Ends the process through a replaceable handler; with none set, every C stdio stream is flushed
 * and _exit ends the process without running destructors or atexit handlers.
 */
#include "ProcessEnd.h"

#include <cstdio>
#include <unistd.h>

namespace {
std::function<void(int)> &ending() {
    static std::function<void(int)> handler;
    return handler;
}
} // namespace

void endProcess(int exitCode) {
    if (ending()) {
        ending()(exitCode);
        return;
    }
    std::fflush(nullptr);
    ::_exit(exitCode);
}

void setProcessEnding(std::function<void(int)> handler) {
    ending() = std::move(handler);
}
