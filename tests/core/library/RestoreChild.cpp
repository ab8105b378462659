// Restores a library from a copy in a process of its own and is killed at a named step, so that a
// test sees what a kill there leaves: restore_child <library> <copy> <step>. The library is opened
// and closed first, as the program holds it, and the restore runs with its lock held.
#include "LibraryBackup.h"
#include "LibraryFiles.h"
#include "LibrarySession.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString library = QString::fromLocal8Bit(argv[1]);
    const char *killAt = argv[3];
    LibrarySession session;
    session.open(library);
    session.close();
    restoreLibraryFile(library, session.key(), QString::fromLocal8Bit(argv[2]), [killAt](const char *step) {
        if (std::strcmp(step, killAt) == 0)
            ::kill(::getpid(), SIGKILL);
    });
    std::puts("done");
    std::fflush(stdout);
    return 0;
}
