#pragma once

#include "GstPtr.h"

#include <chrono>
#include <functional>

// Takes pipelines to NULL and lets them go on a thread of their own: a decoder stuck on a broken
// file, or a sink slow to close, then costs the caller nothing. Stops run one after another in the
// order they were handed over. afterStop runs on the stopping thread once the pipeline is NULL and
// let go (also when there was no pipeline: after every stop handed over before it); it must only
// hand over to another thread, through a CallbackLink.
void stopInBackground(GstPtr<GstElement> pipeline, std::function<void()> afterStop = {});

// Takes a pipeline to state on the same thread, in order with the stops handed over before and after
// it: a change that opens a device or reaches a sound server may block, and a stop that follows it
// still comes after it. done (optional) gets the result there; it must only hand over, as afterStop.
void changeStateInBackground(GstPtr<GstElement> pipeline, GstState state,
                             std::function<void(GstStateChangeReturn)> done = {});

// Waits until every pipeline handed over so far has stopped and been let go, so that the files and
// devices they held are free.
void waitForBackgroundStops();

// The same, for at most limit: a program ending does not hang on a stop that never ends. Says whether
// every stop ended.
bool waitForBackgroundStops(std::chrono::milliseconds limit);
