#include <QGuiApplication>

#include <gtest/gtest.h>

#include "SanitizerOptions.h"

// Core tests need events, images and fonts, never widgets.
int main(int argc, char **argv) {
    handSanitizerOptionsToChildren();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Real audio pipelines, into a null output.
    if (qEnvironmentVariableIsEmpty("TABVORA_AUDIO_SINK"))
        qputenv("TABVORA_AUDIO_SINK", "fakesink sync=true");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
