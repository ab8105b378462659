/*
 * An exception escaping the handler becomes an error box; failures while showing that box are
 * dropped, so noexcept holds.
 */
#include "HandlerGuard.h"

#include "Dialogs.h"

#include <exception>

void runGuarded(const std::function<void()> &handler) noexcept {
    try {
        handler();
        return;
    } catch (const std::exception &error) {
        try {
            showError(QString::fromUtf8(error.what()));
        } catch (...) {
        }
    } catch (...) {
        try {
            showError(QStringLiteral("未知错误"));
        } catch (...) {
        }
    }
}
