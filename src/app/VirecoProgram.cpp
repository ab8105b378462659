#include "VirecoProgram.h"

#include "ApplicationTitle.h"
#include "BackgroundStop.h"
#include "EndRequests.h"
#include "ProgramFolder.h"
#include "ProgramIcons.h"
#include "QtTranslations.h"
#include "TForm_MainDemo.h"

#include <QApplication>
#include <QScreen>

int runVireco(QApplication &app, const std::function<void(TForm_MainDemo &)> &shown) {
    app.setApplicationName(QStringLiteral("vireco"));
    // The desktop matches the window to the menu entry and its icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("vireco"));
    QApplication::setWindowIcon(programIcon(QStringLiteral("vireco"), virecoIcon));
    loadQtTranslations();
    setApplicationTitle(QStringLiteral("录制程序"));
    // The settings and recordings of an installed copy go into the user's folder, made on first use.
    makeDataFolder();

    // Made first and let go last: a second signal while a recording is being finished is noted
    // and ignored, never the end of the process half-way through the file.
    EndRequests endRequests;
    int code = 0;
    {
        TForm_MainDemo window;
        QObject::connect(&endRequests, &EndRequests::endRequested, &window,
                         [&window] { window.Exit1Click(); });
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            window.move(screen->availableGeometry().center() - window.rect().center());
        window.show();
        if (shown)
            shown(window);
        code = QApplication::exec();
        // The window goes here: its engine finishes a recording still running into a whole file.
    }
    // Pipelines handed over to be stopped let their devices and files go before the program ends; a
    // change held up by a sound server that never answers does not keep it from ending.
    waitForBackgroundStops(std::chrono::seconds(10));
    return code;
}
