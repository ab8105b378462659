#pragma once

#include <functional>

// Ends the process at once, even from inside a nested event loop of a long operation. Every change
// is already committed when this runs. Tests replace the ending to observe it.
void endProcess(int exitCode = 0);
void setProcessEnding(std::function<void(int)> ending);
