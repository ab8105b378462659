#pragma once

#include "GstPtr.h"

// Takes pipelines to NULL and lets them go on a thread of their own: a decoder stuck on a broken
// file, or a sink slow to close, then costs the caller nothing. Stops run one after another in the
// order they were handed over.
void stopInBackground(GstPtr<GstElement> pipeline);

// Waits until every pipeline handed over so far has stopped and been let go, so that the files and
// devices they held are free.
void waitForBackgroundStops();
