// Sets the program password of a library, encrypting it with the password's key, so that a test
// can kill it part-way: rekey_child <library> <password> [<password it has now>]. An empty password
// takes the password away. Says "started" before and "done" after.
#include "LibraryKey.h"
#include "LibrarySession.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4)
        return 2;
    const QString library = QString::fromLocal8Bit(argv[1]);
    LibrarySession session;
    if (argc == 4) {
        session.lock(library);
        const std::optional<QByteArray> key = unlockLibrary(library, QString::fromLocal8Bit(argv[3]));
        if (!key)
            return 3;
        session.open(library, *key);
    } else {
        session.open(library);
    }
    std::puts("started");
    std::fflush(stdout);
    session.changeProgramPassword(QString::fromLocal8Bit(argv[2]));
    std::puts("done");
    std::fflush(stdout);
    return 0;
}
