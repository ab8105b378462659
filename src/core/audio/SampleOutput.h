#pragma once

#include "GstPtr.h"
#include "PipelineOwner.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The program's audio output fed with 16-bit interleaved samples through an appsrc named "source":
// what the sound mixer and the beat clock play into. A bus error goes to onError on receiver's thread.
// sizeBuffer is given the output's sink, and every sink an automatic output makes as it starts, to set
// how much the device keeps queued.
struct SampleOutput {
    std::unique_ptr<PipelineOwner> pipeline;
    GstPtr<GstElement> source;
};

// Empty when the output cannot be made; a description GStreamer refuses says why through onError.
std::optional<SampleOutput> makeSampleOutput(QObject *receiver, int sampleRate, int channels,
                                             void (*sizeBuffer)(GstElement *),
                                             std::function<void(const QString &)> onError);
