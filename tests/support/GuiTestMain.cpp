#include <QApplication>

#include <gtest/gtest.h>

#include "SanitizerOptions.h"
#include "WebEngineStart.h"

int main(int argc, char **argv) {
    handSanitizerOptionsToChildren();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Real audio pipelines, into a null output.
    if (qEnvironmentVariableIsEmpty("TABVORA_AUDIO_SINK"))
        qputenv("TABVORA_AUDIO_SINK", "fakesink sync=true");
    // Web pages run in the tests as in the program; the engine's sandbox refuses to start for root,
    // which the tests may run as.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    prepareWebEngine();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
