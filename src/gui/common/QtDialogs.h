/*
 * Declares the Dialogs implementation built from Qt widgets, each method overriding one call of
 * the Dialogs interface.
 */
#pragma once

#include "Dialogs.h"

// The real dialogs, shown modally over the active window.
class QtDialogs final : public Dialogs {
public:
    Answer messageBox(const QString &caption, const QString &text, Icon icon, Buttons buttons) override;
    Answer askWithButtons(const QString &caption, const QString &text, const QString &yesText,
                          const QString &noText) override;
    std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                    const QString &initialText) override;
    // filter is in the pipe-separated form and is converted before Qt sees it; an empty list means
    // the user cancelled.
    QStringList openFiles(const QString &title, const QString &filter, bool multiple) override;
    QString saveFile(const QString &title, const QString &filter, const QString &initialName) override;
    QString chooseDirectory(const QString &prompt) override;
    int execModal(QDialog &dialog) override;
    // Both return before the address is opened; whenNothingOpens is shown as a warning if the
    // desktop fails to open it.
    void openInBrowser(const QUrl &address, const QString &whenNothingOpens) override;
    void openDocument(const QString &path, const QString &whenNothingOpens) override;
};
