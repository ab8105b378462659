/*
 * Maps the Dialogs interface onto Qt's standard message boxes, input dialog and file dialogs, each
 * parented to the window promptParent gives, and opens addresses through the desktop.
 * Windows-style filter strings are rewritten into Qt's form before they reach a file dialog. Every
 * dialog here is modal and blocks until answered; openInBrowser and openDocument return at once
 * and report failure later through showWarning.
 */
#include "QtDialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

QWidget *dialogParent() {
    return promptParent();
}

QMessageBox::Icon toQt(Dialogs::Icon icon) {
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Error:
        return QMessageBox::Critical;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    // None, or any value outside the enum, falls through to a box without an icon.
    case Dialogs::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Windows file dialogs take "text|patterns|text|patterns"; Qt takes "text (patterns);;text (patterns)".
QString toQtFilter(const QString &windowsFilter) {
    // Example: "Text (*.txt)|*.txt;*.log|All|*.*" splits into four parts and becomes "Text (*.txt
    // *.log);;All (*.*)". A trailing label without patterns is dropped, and an empty filter gives
    // an empty string.
    const QStringList parts = windowsFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString label = parts[i];
        // A label's own parenthesised pattern list is cut off so that Qt does not show the
        // patterns twice; a label that starts with '(' is kept whole.
        const qsizetype paren = label.indexOf(QLatin1Char('('));
        if (paren > 0)
            label = label.left(paren).trimmed();
        filters << QStringLiteral("%1 (%2)").arg(label, patterns.simplified());
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace

Dialogs::Answer QtDialogs::messageBox(const QString &caption, const QString &text, Icon icon,
                                      Buttons buttons) {
    QMessageBox box(toQt(icon), caption, text, QMessageBox::NoButton, dialogParent());
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::Yes:
        box.setStandardButtons(QMessageBox::Yes);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    // Reached when the box closes without Yes, No or Cancel, such as Ok. A Yes-only box still
    // counts as Yes, a Yes/No box as No, and anything else as Ok.
    default:
        if (buttons == Buttons::Yes)
            return Answer::Yes;
        return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
    }
}

Dialogs::Answer QtDialogs::askWithButtons(const QString &caption, const QString &text, const QString &yesText,
                                          const QString &noText) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, dialogParent());
    QPushButton *yes = box.addButton(yesText, QMessageBox::YesRole);
    QPushButton *no = box.addButton(noText, QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    // Any answer other than the yes button, Esc included, counts as No.
    box.exec();
    return box.clickedButton() == yes ? Answer::Yes : Answer::No;
}

std::optional<QString> QtDialogs::inputBox(const QString &caption, const QString &prompt,
                                           const QString &initialText) {
    bool accepted = false;
    QString text =
        QInputDialog::getText(dialogParent(), caption, prompt, QLineEdit::Normal, initialText, &accepted);
    // Cancelling gives no value, while an accepted empty line gives an empty string, so callers
    // can tell the two apart.
    if (!accepted)
        return std::nullopt;
    return text;
}

QStringList QtDialogs::openFiles(const QString &title, const QString &filter, bool multiple) {
    // Qt's dialogs never change the working directory, as the program expects.
    if (multiple)
        return QFileDialog::getOpenFileNames(dialogParent(), title, QString(), toQtFilter(filter));
    const QString file = QFileDialog::getOpenFileName(dialogParent(), title, QString(), toQtFilter(filter));
    // A cancelled single choice comes back as an empty string and becomes an empty list, as a
    // cancelled multiple choice already is.
    return file.isEmpty() ? QStringList() : QStringList{file};
}

QString QtDialogs::saveFile(const QString &title, const QString &filter, const QString &initialName) {
    // initialName is the dialog's starting path; cancelling answers an empty string.
    return QFileDialog::getSaveFileName(dialogParent(), title, initialName, toQtFilter(filter));
}

QString QtDialogs::chooseDirectory(const QString &prompt) {
    return QFileDialog::getExistingDirectory(dialogParent(), prompt);
}

int QtDialogs::execModal(QDialog &dialog) {
    return dialog.exec();
}

namespace {
// The desktop's opener (xdg-open) is run as a program of its own, so that its answer is heard: it
// ends with a failure when nothing on the desktop opens the address. It is never run through a
// shell: the address is only ever an argument. The window thread does not wait for it.
void openThroughDesktop(const QUrl &address, const QString &whenNothingOpens) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // Without xdg-open, Qt's desktop services open the address, and they answer at once.
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(address))
            showWarning(whenNothingOpens);
        return;
    }
    // Owned by the application until it ends; it deletes itself once the opener has answered.
    auto *process = new QProcess(QCoreApplication::instance());
    // The opener's output and errors are discarded; only its exit status matters.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, whenNothingOpens](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         // A crash and a nonzero exit code both mean that no program took the
                         // address.
                         if (status != QProcess::NormalExit || exitCode != 0)
                             showWarning(whenNothingOpens);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, whenNothingOpens](QProcess::ProcessError error) {
                         // Only a failed start is handled here, because Qt emits no finished
                         // signal for it. Other errors are followed by finished, which deletes the
                         // process.
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         showWarning(whenNothingOpens);
                     });
    // A local file is passed as a plain path and anything else as its fully encoded address; for
    // example, a space becomes %20.
    process->start(opener,
                   {address.isLocalFile() ? address.toLocalFile() : address.toString(QUrl::FullyEncoded)});
}
} // namespace

void QtDialogs::openInBrowser(const QUrl &address, const QString &whenNothingOpens) {
    openThroughDesktop(address, whenNothingOpens);
}

void QtDialogs::openDocument(const QString &path, const QString &whenNothingOpens) {
    openThroughDesktop(QUrl::fromLocalFile(path), whenNothingOpens);
}
