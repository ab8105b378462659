/*
 * Keeps the one Dialogs implementation for the process. It is built lazily as the Qt one on first
 * use, and tests can swap it out. The program's usual boxes go through it, captioned with the
 * application title. Also chooses the window a prompt should open over.
 */
#include "Dialogs.h"

#include "ApplicationTitle.h"
#include "QtDialogs.h"

#include <QApplication>
#include <QWidget>

namespace {
std::unique_ptr<Dialogs> &installed() {
    // The holder is a function-local static, so it exists before first use and stays empty until
    // current() or install() fills it.
    static std::unique_ptr<Dialogs> dialogs;
    return dialogs;
}
} // namespace

Dialogs &Dialogs::current() {
    auto &dialogs = installed();
    // Built only when first needed, so a test that installs its own implementation before any box
    // never creates the Qt one.
    if (!dialogs)
        dialogs = std::make_unique<QtDialogs>();
    return *dialogs;
}

std::unique_ptr<Dialogs> Dialogs::install(std::unique_ptr<Dialogs> dialogs) {
    // The swap hands the old implementation back to the caller, who can keep it and restore it
    // later. Installing nullptr makes the next current() build a fresh Qt implementation.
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
    // Only a Yes answer gives true; every other answer counts as no.
    return Dialogs::current().messageBox(applicationTitle(), text, Dialogs::Icon::Question,
                                         Dialogs::Buttons::YesNo) == Dialogs::Answer::Yes;
}

QWidget *promptParent(QWidget *window) {
    // A modal dialog already active comes first.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        const Qt::WindowFlags flags = top->windowFlags();
        // Hidden windows, and windows that refuse focus, could not take the prompt's input, so
        // they are passed over.
        if (!top->isVisible() || flags.testFlag(Qt::WindowDoesNotAcceptFocus))
            continue;
        // A splash window, which the desktop keeps in front, and dialogs kept on top.
        if (top->windowType() == Qt::SplashScreen ||
            (top->windowType() == Qt::Dialog && flags.testFlag(Qt::WindowStaysOnTopHint)))
            return top;
    }
    // With no such window, falls back to the caller's window, then to the active window, which may
    // be null.
    return window ? window : QApplication::activeWindow();
}

QString noBrowserText() {
    return QStringLiteral("无法打开网页：系统中没有可用的网页浏览器。\n请安装网页浏览器（例如 firefox-esr 或 "
                          "chromium），并在系统设置中把它设为默认浏览器（或运行 xdg-settings set "
                          "default-web-browser firefox-esr.desktop）。");
}
