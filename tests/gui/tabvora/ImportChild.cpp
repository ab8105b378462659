// Imports a directory through the main window and reports every new catalogue entry on stdout, so
// that a test can kill it part-way: import_child <source directory> [entries]. With a number of
// entries the import's worker stops still after writing that many (inside its batch), and the child
// says "paused" once they are all in the tree, so that the test kills it at a known point. The
// program folder comes from TABVORA_HOME and its library must hold a root folder to import into.
#include "BusyState.h"
#include "ScriptedDialogs.h"
#include "TForm1.h"

#include <QApplication>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3)
        return 2;
    const int pauseAt = argc == 3 ? std::atoi(argv[2]) : 0;
    ScriptedDialogsScope dialogs;
    dialogs->directories.push_back(QString::fromLocal8Bit(argv[1]));
    // With a pause, the worker keeps pace with the tree: after each report it waits until the window
    // has run it, and once the tree holds that many entries it stops for good.
    std::atomic<int> entries = 0;
    std::promise<void> never;
    if (pauseAt)
        BusyState::setWorkerStepForTests([&](const BusyWork &work) {
            while (work.reportsPending() > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (entries == pauseAt)
                never.get_future().wait();
        });
    TForm1 window;
    window.TreeView1->setCurrentItem(window.TreeView1->topLevelItem(0));
    QObject::connect(window.TreeView1->model(), &QAbstractItemModel::rowsInserted, [&] {
        std::fputs("entry\n", stdout);
        if (++entries == pauseAt)
            std::fputs("paused\n", stdout);
        std::fflush(stdout);
    });
    QObject::connect(&window.busy(), &BusyState::ended, &app, [] {
        std::fputs("done\n", stdout);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    window.InFolderMenuClick();
    return app.exec();
}
