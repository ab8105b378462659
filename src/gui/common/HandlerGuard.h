#pragma once

#include <functional>

// Runs one event handler. An exception that escapes it is shown in an error box with its own text
// and the handler stops where it was; Qt cannot carry exceptions through its event loop.
void runGuarded(const std::function<void()> &handler) noexcept;

// A slot for connect() that runs a member handler under the guard.
template <class Window> auto guardedSlot(Window *window, void (Window::*handler)()) {
    return [window, handler] { runGuarded([&] { (window->*handler)(); }); };
}
