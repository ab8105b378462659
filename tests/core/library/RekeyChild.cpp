// Sets the program password of a library, encrypting it with the password's key, so that a test
// can kill it part-way: rekey_child <library> <password>. Says "started" before and "done" after.
#include "LibrarySession.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    LibrarySession session;
    session.open(QString::fromLocal8Bit(argv[1]));
    std::puts("started");
    std::fflush(stdout);
    session.changeProgramPassword(QString::fromLocal8Bit(argv[2]));
    std::puts("done");
    std::fflush(stdout);
    return 0;
}
