#pragma once

#include <QFile>

#include <ctime>

// The process's resident memory now, in megabytes.
inline double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The CPU time the process has used, in seconds.
inline double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// Processes that keep a core busy beside the measurement, as other programs on the player's machine
// would. Each ends by itself after `seconds` at the latest, and is ended when this goes.
class CpuHogs {
public:
    CpuHogs(int count, int seconds) {
        for (int i = 0; i < count; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                // Only a busy loop and the end: nothing of the parent's threads is touched.
                timespec start{}, now{};
                clock_gettime(CLOCK_MONOTONIC, &start);
                volatile unsigned long spin = 0;
                do {
                    for (int n = 0; n < 1'000'000; ++n)
                        spin = spin + 1;
                    clock_gettime(CLOCK_MONOTONIC, &now);
                } while (now.tv_sec - start.tv_sec < seconds);
                _exit(0);
            }
            if (child > 0)
                children_.push_back(child);
        }
    }
    ~CpuHogs() {
        for (const pid_t child : children_) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    CpuHogs(const CpuHogs &) = delete;
    CpuHogs &operator=(const CpuHogs &) = delete;

private:
    std::vector<pid_t> children_;
};
