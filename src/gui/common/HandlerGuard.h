#pragma once

#include <functional>
#include <utility>

// Runs one event handler. An exception that escapes it is shown in an error box with its own text
// and the handler stops where it was; Qt cannot carry exceptions through its event loop.
void runGuarded(const std::function<void()> &handler) noexcept;

// A slot for connect() that runs a member handler under the guard, passing the signal's arguments on.
template <class Window, class... Args> auto guardedSlot(Window *window, void (Window::*handler)(Args...)) {
    return [window, handler](Args... args) {
        runGuarded([&] { (window->*handler)(std::forward<Args>(args)...); });
    };
}
