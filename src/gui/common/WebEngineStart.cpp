/*
 * Sets what the web engine reads at start-up, so it must run before the application object exists.
 */
#include "WebEngineStart.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <unistd.h>

void prepareWebEngine() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The engine joins this list with its own.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").trimmed();
    // Any mention of the feature that the user wrote, enabling or disabling it, is kept as
    // written.
    if (!flags.contains("AudioServiceOutOfProcess"))
        flags += QByteArrayLiteral(" --disable-features=AudioServiceOutOfProcess");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}
