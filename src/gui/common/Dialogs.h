#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QDialog;
class QUrl;
class QWidget;

// Every message box, input box, file and folder dialog and modal form goes through this seam, so
// that tests can answer them from a script and check the exact texts the user would have seen.
class Dialogs {
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Buttons { Ok, OkCancel, YesNo, Yes };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~Dialogs() = default;

    virtual Answer messageBox(const QString &caption, const QString &text, Icon icon, Buttons buttons) = 0;
    // A question whose two buttons carry their own texts: Yes for the first (the default), No for
    // the second and for a box closed without either.
    virtual Answer askWithButtons(const QString &caption, const QString &text, const QString &yesText,
                                  const QString &noText) = 0;
    // nullopt when the user cancels.
    virtual std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                            const QString &initialText) = 0;
    // Empty when the user cancels.
    virtual QStringList openFiles(const QString &title, const QString &filter, bool multiple) = 0;
    virtual QString saveFile(const QString &title, const QString &filter, const QString &initialName) = 0;
    virtual QString chooseDirectory(const QString &prompt) = 0;
    // Runs a modal form and answers its result code (QDialog::Accepted or Rejected).
    virtual int execModal(QDialog &dialog) = 0;
    // Shows the address in the desktop's web browser. When no browser can show it, the user is
    // warned with whenNothingOpens (possibly a moment later: the desktop's opener runs on its own).
    virtual void openInBrowser(const QUrl &address, const QString &whenNothingOpens) = 0;
    // Opens the file in the desktop's program for its type; when no program opens it, the user is
    // warned with whenNothingOpens, as above.
    virtual void openDocument(const QString &path, const QString &whenNothingOpens) = 0;

    // The implementation in use; the Qt one unless another was installed.
    static Dialogs &current();
    // Installs an implementation and answers the one it replaces.
    static std::unique_ptr<Dialogs> install(std::unique_ptr<Dialogs> dialogs);
};

// The program's usual boxes, captioned with the application title.
void showInformation(const QString &text);
void showWarning(const QString &text);
void showError(const QString &text);
void showMessage(const QString &text); // a plain box without icon
bool askYesNo(const QString &text);

// The window a prompt is given as its parent, so that it opens above every window of the program
// that could hide it (and is heard while long work refuses the rest): the modal dialog in front,
// else a window kept in front that takes input (a progress dialog, the splash window at start), else
// window, else the active one.
QWidget *promptParent(QWidget *window = nullptr);

// What the user is told when the desktop has no web browser to show a page.
QString noBrowserText();
