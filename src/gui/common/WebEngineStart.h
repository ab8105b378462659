#pragma once

// What the web engine must be told before the application is made, for every program and test that
// shows web pages: the pages share the windows' drawing contexts; the engine's sandbox, which refuses
// to start for root (a kiosk or a container running as root), is left off there only; and the
// engine's audio runs in the program's own process rather than a process of its own, which would
// hold some 50 MB more for a score view's player. Switches the user set in
// QTWEBENGINE_CHROMIUM_FLAGS are kept.
void prepareWebEngine();
