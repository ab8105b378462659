#include "ApplicationTitle.h"
#include "ProgramFolder.h"
#include "ProgramIcons.h"
#include "TForm_MainDemo.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("vireco"));
    // The desktop matches the window to the menu entry and its icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("vireco"));
    QApplication::setWindowIcon(programIcon(QStringLiteral("vireco"), virecoIcon));
    setApplicationTitle(QStringLiteral("录制程序"));
    // The settings and recordings of an installed copy go into the user's folder, made on first use.
    makeDataFolder();
    TForm_MainDemo window;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return app.exec();
}
