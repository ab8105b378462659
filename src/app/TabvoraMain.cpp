#include "ApplicationTitle.h"
#include "EndRequests.h"
#include "ProgramIcons.h"
#include "QtTranslations.h"
#include "SplashScreen.h"
#include "TForm1.h"
#include "TipWindow.h"
#include "WebEngineStart.h"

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
    prepareWebEngine();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tabvora"));
    // The desktop matches the windows to the menu entry and its icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("tabvora"));
    QApplication::setWindowIcon(programIcon(QStringLiteral("tabvora"), tabvoraIcon));
    loadQtTranslations();

    auto splash = std::make_unique<TsplashForm>();
    centreOnScreen(*splash);
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();

    setApplicationTitle(QStringLiteral("TabvoraV4.0"));

    // Asked to end by the system (logout, shutdown, a terminal), the program ends as by "退出": the
    // library is closed whole, a batch still open in it committed.
    EndRequests endRequests;
    // Outlives the main window, which points to it.
    std::unique_ptr<TForme2> tipWindow;
    TForm1 mainWindow;
    QObject::connect(&endRequests, &EndRequests::endRequested, &mainWindow,
                     [&mainWindow] { mainWindow.ExitMenuClick(); });
    // Made once and hidden; its page loads now, and the main window's tip check shows it.
    tipWindow = std::make_unique<TForme2>();
    mainWindow.Forme2 = tipWindow.get();
    centreOnScreen(mainWindow);
    mainWindow.show();

    splash->hide();
    splash.reset();
    return app.exec();
}
