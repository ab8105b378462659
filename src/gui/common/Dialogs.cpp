#include "Dialogs.h"

#include "ApplicationTitle.h"
#include "QtDialogs.h"

namespace {
std::unique_ptr<Dialogs> &installed() {
    static std::unique_ptr<Dialogs> dialogs;
    return dialogs;
}
} // namespace

Dialogs &Dialogs::current() {
    auto &dialogs = installed();
    if (!dialogs)
        dialogs = std::make_unique<QtDialogs>();
    return *dialogs;
}

std::unique_ptr<Dialogs> Dialogs::install(std::unique_ptr<Dialogs> dialogs) {
    std::swap(installed(), dialogs);
    return dialogs;
}

void showInformation(const QString &text) {
    Dialogs::current().messageBox(applicationTitle(), text, Dialogs::Icon::Information, Dialogs::Buttons::Ok);
}

void showWarning(const QString &text) {
    Dialogs::current().messageBox(applicationTitle(), text, Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
}

void showError(const QString &text) {
    Dialogs::current().messageBox(applicationTitle(), text, Dialogs::Icon::Error, Dialogs::Buttons::Ok);
}

void showMessage(const QString &text) {
    Dialogs::current().messageBox(applicationTitle(), text, Dialogs::Icon::None, Dialogs::Buttons::Ok);
}

bool askYesNo(const QString &text) {
    return Dialogs::current().messageBox(applicationTitle(), text, Dialogs::Icon::Question,
                                         Dialogs::Buttons::YesNo) == Dialogs::Answer::Yes;
}

QString noBrowserText() {
    return QStringLiteral("无法打开网页：系统中没有可用的网页浏览器。\n请安装网页浏览器（例如 firefox-esr 或 "
                          "chromium），并在系统设置中把它设为默认浏览器（或运行 xdg-settings set "
                          "default-web-browser firefox-esr.desktop）。");
}
