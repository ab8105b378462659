// Writes the metronome's sound files: tabvora-makesounds <sound folder>.
#include "Sounds.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tabvora-makesounds <sound folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.absolutePath()))
        return 1;
    for (const QString &name : metronomeSoundNames()) {
        QFile file(folder.filePath(name + QStringLiteral(".WAV")));
        const QByteArray bytes = metronomeSound(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "tabvora-makesounds: cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
