/*
 * Stands in for the program's dialogs during tests. Each entry point first records a Call, noting
 * whether the wait cursor was up, and then pops its answer from the queue the test filled for that
 * kind of dialog. An empty queue makes take mark the test failed and hand back a fallback meaning
 * the user declined, so the code under test carries on and the test shows what followed.
 * ScriptedDialogsScope swaps these dialogs in through Dialogs::install and puts the earlier ones
 * back when it ends.
 */
#include "ScriptedDialogs.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace {
// Takes the oldest queued answer. When none is left it fails the running test without throwing,
// naming the prompt, and returns fallback so the caller goes on.
template <class T> T take(std::deque<T> &queue, const QString &what, T fallback) {
    if (queue.empty()) {
        ADD_FAILURE() << "no scripted answer for " << what.toStdString();
        return fallback;
    }
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}
} // namespace

Dialogs::Answer ScriptedDialogs::messageBox(const QString &caption, const QString &text, Icon icon,
                                            Buttons buttons) {
    record({QStringLiteral("message"), caption, text, icon, buttons});
    // A box with only OK or only Yes has just one possible answer, so an empty queue is not a
    // failure here; a queued answer still takes precedence.
    if (buttons == Buttons::Ok && answers.empty())
        return Answer::Ok;
    if (buttons == Buttons::Yes && answers.empty())
        return Answer::Yes;
    // The fallback when nothing is queued is No for a Yes/No question and Cancel for any other
    // buttons.
    return take(answers, text, buttons == Buttons::YesNo ? Answer::No : Answer::Cancel);
}

Dialogs::Answer ScriptedDialogs::askWithButtons(const QString &caption, const QString &text,
                                                const QString &yesText, const QString &noText) {
    Call call{QStringLiteral("message"), caption, text, Icon::Question, Buttons::YesNo};
    call.buttonTexts = {yesText, noText};
    record(std::move(call));
    return take(answers, text, Answer::No);
}

std::optional<QString> ScriptedDialogs::inputBox(const QString &caption, const QString &prompt,
                                                 const QString &) {
    record({QStringLiteral("input"), caption, prompt});
    if (inputs.empty()) {
        ADD_FAILURE() << "no scripted answer for " << prompt.toStdString();
        return std::nullopt;
    }
    // A queued nullopt means the user cancelled the box. The value is read before pop_front
    // removes it.
    const bool accepted = inputs.front().has_value();
    const QString text = inputs.front().value_or(QString());
    inputs.pop_front();
    if (!accepted)
        return std::nullopt;
    return text;
}

QStringList ScriptedDialogs::openFiles(const QString &title, const QString &filter, bool) {
    record({QStringLiteral("open"), title, filter});
    return take(files, title, QStringList());
}

QString ScriptedDialogs::saveFile(const QString &title, const QString &filter, const QString &) {
    record({QStringLiteral("save"), title, filter});
    return take(savedNames, title, QString());
}

QString ScriptedDialogs::chooseDirectory(const QString &prompt) {
    record({QStringLiteral("directory"), {}, prompt});
    return take(directories, prompt, QString());
}

int ScriptedDialogs::execModal(QDialog &dialog) {
    record({QStringLiteral("modal"), dialog.windowTitle(), dialog.objectName()});
    // The fallback is an empty std::function, so a form with no script counts as rejected.
    auto script = take(modals, dialog.objectName(), std::function<int(QDialog &)>());
    return script ? script(dialog) : QDialog::Rejected;
}

void ScriptedDialogs::openInBrowser(const QUrl &address, const QString &whenNothingOpens) {
    record({QStringLiteral("browser"), QString(), address.toString(QUrl::FullyEncoded)});
    if (nothingOpens)
        showWarning(whenNothingOpens);
}

void ScriptedDialogs::openDocument(const QString &path, const QString &whenNothingOpens) {
    record({QStringLiteral("document"), QString(), path});
    if (nothingOpens)
        showWarning(whenNothingOpens);
}

QStringList ScriptedDialogs::messages() const {
    QStringList texts;
    for (const Call &call : calls)
        if (call.kind == QLatin1String("message"))
            texts << call.text;
    return texts;
}

ScriptedDialogsScope::ScriptedDialogsScope() {
    auto dialogs = std::make_unique<ScriptedDialogs>();
    dialogs_ = dialogs.get();
    // dialogs_ is taken before the move because the unique_ptr is empty afterwards. install hands
    // back the dialogs it replaced, which are kept for the destructor.
    previous_ = Dialogs::install(std::move(dialogs));
}

ScriptedDialogsScope::~ScriptedDialogsScope() {
    Dialogs::install(std::move(previous_));
}

void ScriptedDialogs::record(Call call) {
    const QCursor *cursor = QGuiApplication::overrideCursor();
    // Only the wait shape counts: no override cursor, or any other shape, records false.
    call.waitCursor = cursor && cursor->shape() == Qt::WaitCursor;
    calls.push_back(std::move(call));
}
