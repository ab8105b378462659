#pragma once

#include <QList>
#include <QWidget>

#include <functional>

// Runs work on a thread of its own while the window stays alive: its events go on (it repaints and
// moves), the hourglass shows, and the given command surfaces are disabled so that no second
// command starts meanwhile. Returns when the work is done, throwing what the work threw; the work
// must not touch widgets.
void runInBackground(const QList<QWidget *> &heldBack, const std::function<void()> &work);
