#pragma once

#include "Dialogs.h"

#include <QDialog>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// Answers every dialog from queues filled by the test and records what the user would have seen.
// A message box with only an OK or only a Yes button needs no scripted answer.
class ScriptedDialogs final : public Dialogs {
public:
    struct Call {
        QString kind; // "message", "input", "open", "save", "directory", "modal", "browser", "document"
        QString caption;
        QString text;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        // Whether the hourglass was over the window while the user had to answer.
        bool waitCursor = false;
        QStringList buttonTexts{}; // of a question with buttons of its own
    };

    std::vector<Call> calls;
    std::deque<Answer> answers;
    std::deque<std::optional<QString>> inputs;
    std::deque<QStringList> files;
    std::deque<QString> savedNames;
    std::deque<QString> directories;
    // Each gets the modal form, may fill its controls, and answers its result code.
    std::deque<std::function<int(QDialog &)>> modals;
    // Whether the desktop has nothing to open addresses and documents with: the warning is then shown.
    bool nothingOpens = false;

    Answer messageBox(const QString &caption, const QString &text, Icon icon, Buttons buttons) override;
    // Recorded as a message box with Yes and No; answered from answers.
    Answer askWithButtons(const QString &caption, const QString &text, const QString &yesText,
                          const QString &noText) override;
    std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                    const QString &initialText) override;
    QStringList openFiles(const QString &title, const QString &filter, bool multiple) override;
    QString saveFile(const QString &title, const QString &filter, const QString &initialName) override;
    QString chooseDirectory(const QString &prompt) override;
    int execModal(QDialog &dialog) override;
    void openInBrowser(const QUrl &address, const QString &whenNothingOpens) override;
    void openDocument(const QString &path, const QString &whenNothingOpens) override;

    // The texts of the message boxes shown, in order.
    QStringList messages() const;

private:
    void record(Call call);
};

// Installs scripted dialogs for the lifetime of a test and puts the previous ones back.
class ScriptedDialogsScope {
public:
    ScriptedDialogsScope();
    ~ScriptedDialogsScope();
    ScriptedDialogs &operator*() const { return *dialogs_; }
    ScriptedDialogs *operator->() const { return dialogs_; }

private:
    ScriptedDialogs *dialogs_;
    std::unique_ptr<Dialogs> previous_;
};
