#pragma once

#include "GstPtr.h"

#include <QString>

// Starts GStreamer on first use; later calls do nothing.
void ensureGstInitialised();

// A pipeline made from a gst-launch description, or GStreamer's reason for refusing it.
struct ParsedPipeline {
    GstPtr<GstElement> pipeline; // null when the description was refused
    QString error;               // the reason then
};
ParsedPipeline parsePipeline(const QString &description);
