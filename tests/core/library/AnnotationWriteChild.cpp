// Writes a picture's annotations in a process of its own and is killed inside the write's
// transaction, so that a test sees what such a kill leaves: annotation_write_child <library> <node
// ID> <step>. At "written" the row has been written but not committed; at "committing" the engine
// is about to commit.
#include "AnnotationStore.h"
#include "LibraryFiles.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

void killNow() {
    ::kill(::getpid(), SIGKILL);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    db::Connection library = openLibrary(QString::fromLocal8Bit(argv[1]));
    const int nodeId = std::atoi(argv[2]);
    if (std::strcmp(argv[3], "written") == 0)
        sqlite3_update_hook(
            library.handle(),
            [](void *, int, const char *, const char *table, sqlite3_int64) {
                if (std::strcmp(table, "Annotations") == 0)
                    killNow();
            },
            nullptr);
    else
        sqlite3_commit_hook(
            library.handle(),
            [](void *) {
                killNow();
                return 0;
            },
            nullptr);
    // The layer as it was, with one more stroke.
    annotations::Layer layer = annotations::readLayer(library, nodeId).layer;
    annotations::Mark stroke;
    stroke.points = {{1, 1}, {50, 60}};
    layer.marks.push_back(stroke);
    annotations::writeLayer(library, nodeId, layer);
    std::puts("written whole");
    std::fflush(stdout);
    return 0;
}
