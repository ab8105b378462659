// A recorder to be killed: records from the virtual devices into the folder it is given and prints
// each frame number the engine reports, until it is killed.
#include "TCaptureEngine.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    qputenv("VIRECO_VIRTUAL_DEVICES", "1");
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    TCaptureEngine engine;
    engine.setStoragePath(QString::fromLocal8Bit(argv[1]));
    engine.AudioCapture = true;
    QObject::connect(&engine, &TCaptureEngine::OnChangeVideoDevice, &engine, [&engine] {
        if (!engine.StartCapture())
            QCoreApplication::exit(1);
    });
    QObject::connect(&engine, &TCaptureEngine::OnFrameProgress, &engine,
                     [](const TCaptureEngine::FrameInfo &info) {
                         std::printf("%lld\n", static_cast<long long>(info.frameNumber));
                         std::fflush(stdout);
                     });
    return QCoreApplication::exec();
}
