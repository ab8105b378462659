#pragma once

#include <functional>

class QApplication;
class TForm_MainDemo;

// vireco from its window's start to the program's end. The window is shown in the middle of the
// screen; shown, when given, gets it then (a test starts a recording through it). Asked to end by
// the system (SIGTERM at logout, SIGINT, SIGHUP) the program ends as by "Exit": a recording still
// running is finished into a whole file, and no pipeline or thread of the window outlives it.
int runVireco(QApplication &app, const std::function<void(TForm_MainDemo &)> &shown = {});
