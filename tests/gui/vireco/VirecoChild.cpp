// vireco as it runs, recording as soon as its video device is open: vireco_child <folder>. The
// recording goes into the folder given, with its sound; the question before it is answered "OK".
// Each frame number the engine reports is printed, so that a test knows the recording runs before it
// asks the program to end.
#include "ScriptedDialogs.h"
#include "TCaptureEngine.h"
#include "TForm_MainDemo.h"
#include "VirecoProgram.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    ScriptedDialogsScope dialogs;
    dialogs->answers.push_back(Dialogs::Answer::Ok);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    return runVireco(app, [&folder](TForm_MainDemo &window) {
        window.Edit2->setText(folder);
        window.Edit2Change();
        if (!window.CheckBox3->isChecked())
            window.CheckBox3->click();
        TCaptureEngine *engine = window.VideoGrabber1;
        QObject::connect(engine, &TCaptureEngine::OnFrameProgress, engine,
                         [](const TCaptureEngine::FrameInfo &info) {
                             std::printf("%lld\n", static_cast<long long>(info.frameNumber));
                             std::fflush(stdout);
                         });
        // Once, after the notification has been handled everywhere.
        auto started = std::make_shared<QMetaObject::Connection>();
        *started =
            QObject::connect(engine, &TCaptureEngine::OnChangeVideoDevice, &window, [&window, started] {
                QObject::disconnect(*started);
                QMetaObject::invokeMethod(window.Button17, &QPushButton::click, Qt::QueuedConnection);
            });
    });
}
