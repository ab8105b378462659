#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

// Loads each of the three zh_CN catalogues from Qt's translations folder and installs it. Answers
// the names of those catalogues that both loaded and installed.
QStringList loadQtTranslations() {
    QStringList loaded;
    // Translators need a running application to own them, so nothing loads without one.
    if (!QCoreApplication::instance())
        return loaded;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString &catalogue : {QStringLiteral("qtbase_zh_CN"), QStringLiteral("qtmultimedia_zh_CN"),
                                     QStringLiteral("qtwebengine_zh_CN")}) {
        // The application owns each translator it was given, for as long as it runs.
        auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
        if (translator->load(catalogue, folder) && QCoreApplication::installTranslator(translator.get())) {
            translator.release();
            loaded << catalogue;
        }
    }
    return loaded;
}
