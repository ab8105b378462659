// Writes the program's sound files (the metronome's and the drum kit's): tabvora-makesounds <sound folder>.
#include "Sounds.h"

#include <cstdio>

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tabvora-makesounds <sound folder>\n");
        return 2;
    }
    const QString failed = writeSoundFiles(QString::fromLocal8Bit(argv[1]));
    if (!failed.isEmpty()) {
        std::fprintf(stderr, "tabvora-makesounds: cannot write %s\n", qPrintable(failed));
        return 1;
    }
    return 0;
}
