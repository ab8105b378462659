#include "ApplicationTitle.h"
#include "EndRequests.h"
#include "SplashScreen.h"
#include "TForm1.h"

#include <QApplication>
#include <QScreen>

#include <memory>

namespace {
void centreOnScreen(QWidget &window) {
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}
} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tabvora"));

    auto splash = std::make_unique<TsplashForm>();
    centreOnScreen(*splash);
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();

    setApplicationTitle(QStringLiteral("TabvoraV4.0"));

    // Asked to end by the system (logout, shutdown, a terminal), the program ends as by "退出": the
    // library is closed whole, a batch still open in it committed.
    EndRequests endRequests;
    TForm1 mainWindow;
    QObject::connect(&endRequests, &EndRequests::endRequested, &mainWindow,
                     [&mainWindow] { mainWindow.ExitMenuClick(); });
    centreOnScreen(mainWindow);
    mainWindow.show();

    splash->hide();
    splash.reset();
    return app.exec();
}
