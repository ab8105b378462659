// Imports a directory through the main window and reports every new catalogue entry on stdout, so
// that a test can kill it part-way: import_child <source directory> [entries]. With a number of
// entries it stops still once that many are in the tree (says "paused" and waits on stdin), so that
// the test kills it at a known point. The program folder comes from TABVORA_HOME and its library
// must hold a root folder to import into.
#include "ScriptedDialogs.h"
#include "TForm1.h"

#include <QApplication>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3)
        return 2;
    const int pauseAt = argc == 3 ? std::atoi(argv[2]) : 0;
    ScriptedDialogsScope dialogs;
    dialogs->directories.push_back(QString::fromLocal8Bit(argv[1]));
    TForm1 window;
    window.TreeView1->setCurrentItem(window.TreeView1->topLevelItem(0));
    int entries = 0;
    QObject::connect(window.TreeView1->model(), &QAbstractItemModel::rowsInserted, [&] {
        std::fputs("entry\n", stdout);
        if (++entries == pauseAt) {
            std::fputs("paused\n", stdout);
            std::fflush(stdout);
            std::getchar();
        }
        std::fflush(stdout);
    });
    window.InFolderMenuClick();
    std::fputs("done\n", stdout);
    return 0;
}
