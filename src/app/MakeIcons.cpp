// Writes the programs' menu icons as a hicolor theme: tabvora-makeicons <folder> makes
// <folder>/hicolor/<N>x<N>/apps/tabvora.png and vireco.png for every size the menus ask for.
#include "ProgramIcons.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[]) {
    // The icons are painted off screen; the build may run where there is no display at all.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tabvora-makeicons <icon folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const struct {
        const char *name;
        QImage (*draw)(int);
    } icons[] = {{"tabvora", tabvoraIcon}, {"vireco", virecoIcon}};
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString apps = folder.filePath(QStringLiteral("hicolor/%1x%1/apps").arg(size));
        if (!QDir().mkpath(apps)) {
            std::fprintf(stderr, "tabvora-makeicons: cannot create %s\n", qPrintable(apps));
            return 1;
        }
        for (const auto &icon : icons) {
            const QString path = QDir(apps).filePath(QLatin1String(icon.name) + QLatin1String(".png"));
            if (!icon.draw(size).save(path, "PNG")) {
                std::fprintf(stderr, "tabvora-makeicons: cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
    }
    return 0;
}
