// The program password asked at start, setting it, and folder passwords.
#include "TForm1.h"

#include "ApplicationTitle.h"
#include "BusyState.h"
#include "Dialogs.h"
#include "LibraryKey.h"
#include "NodeItem.h"
#include "PasswordDialogs.h"
#include "PasswordHash.h"
#include "TextBytes.h"

#include <QLineEdit>
#include <QTreeWidget>

namespace {

// What was typed, as far as the 20-byte limit of passwords reaches.
QString typedPassword(const QLineEdit *edit) {
    // Cuts by bytes rather than characters, through cutToBytes. Every typed password that this
    // file compares or stores passes through here, so they all agree on the same cut.
    return cutToBytes(edit->text(), passwordBytes);
}

// Shown only when a non-empty password would re-key the library. Answering No leaves both the key
// and the stored password as they were.
const QString forgottenPasswordWarning = QStringLiteral(
    "曲谱库将用这个密码加密。\n忘记密码后，曲谱库将无法再打开，任何人都无法恢复。\n\n是否继续？");

} // namespace

// Returns true when no program password is stored. Otherwise the password typed at unlock is
// checked first, so a user who already unlocked is not asked again; only without it does a dialog
// ask.
bool TForm1::CheckProgramPassword() {
    const QString stored = ADOConnection1.programPassword();
    if (stored.isEmpty())
        return true;
    if (passwordTypedAtStart_)
        return passwordMatches(*passwordTypedAtStart_, stored);
    return askPassword(QStringLiteral("登陆"), stored);
}

// Then gets nullopt when the dialog is cancelled, otherwise whatever unlockLibrary derives from
// the typed text.
void TForm1::unlockWithTypedPassword(const QString &libraryPath,
                                     std::function<void(std::optional<QByteArray> key)> then) {
    TLogonForm logon(promptParent(this));
    logon.setWindowTitle(QStringLiteral("登陆"));
    if (Dialogs::current().execModal(logon) != QDialog::Accepted) {
        then(std::nullopt);
        return;
    }
    const QString typed = typedPassword(logon.Edit1);
    // Kept before unlocking, whatever the result, for CheckProgramPassword to compare later.
    passwordTypedAtStart_ = typed;
    // Deriving the key takes a moment by design; the window stays alive meanwhile.
    busy().run(
        this, {.heldBack = commandSurfaces()},
        [libraryPath, typed](BusyWork &) { return unlockLibrary(libraryPath, typed); },
        [then = std::move(then)](BusyOutcome<std::optional<QByteArray>> key) { then(key.get()); });
}

void TForm1::PassMenuClick() {
    if (!ADOConnection1.isOpen())
        return;
    // A new password encrypts the library anew; a backup under way would keep the old key.
    if (backup_) {
        showInformation(QStringLiteral("曲谱库正在备份, 请等备份完成后再设定或修改密码。"));
        return;
    }
    TPassForm form(promptParent(this));
    if (Dialogs::current().execModal(form) != QDialog::Accepted)
        return;
    if (form.Edit2->text() != form.Edit3->text()) {
        showWarning(QStringLiteral("新密码不匹配!"));
        return;
    }
    if (!passwordMatches(typedPassword(form.Edit1), ADOConnection1.programPassword())) {
        showError(QStringLiteral("密码不正确!"));
        return;
    }
    const QString newPassword = typedPassword(form.Edit2);
    // When the new password does not change the key, only the stored password is replaced and
    // nothing is re-encrypted. Otherwise the change runs through changeLibraryKey on a worker.
    if (!ADOConnection1.passwordChangesKey(newPassword)) {
        ADOConnection1.storeProgramPassword(newPassword);
        showInformation(QStringLiteral("密码修改成功!"));
        return;
    }
    // The library is encrypted with the password from now on (or with the shared key again when it
    // is taken away): a forgotten password cannot be got round.
    if (!newPassword.isEmpty() &&
        Dialogs::current().messageBox(applicationTitle(), forgottenPasswordWarning, Dialogs::Icon::Warning,
                                      Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
        return;
    // The callback only reports success, because changeLibraryKey already reports a failure
    // itself.
    changeLibraryKey(newPassword, [](bool changed) {
        if (changed)
            showInformation(QStringLiteral("密码修改成功!"));
    });
}

// Only a selected folder node takes a password. The new value goes to the database, the cached
// record, the tree item and catalogue_, so all four agree. An empty stored value makes the node a
// plain folder again; any other value makes it a locked one.
void TForm1::SetPassMenuClick() {
    showCataloguePage();
    NodeItem *selected = selectedNode(TreeView1);
    if (!selected || !selected->isFolder())
        return;
    TPassForm form(promptParent(this));
    if (Dialogs::current().execModal(form) != QDialog::Accepted)
        return;
    if (!passwordMatches(typedPassword(form.Edit1), selected->record()->Pass)) {
        showError(QStringLiteral("密码不正确!"));
        return;
    }
    if (form.Edit2->text() != form.Edit3->text()) {
        showWarning(QStringLiteral("新密码不匹配!"));
        return;
    }
    const QString stored = hashPassword(typedPassword(form.Edit2));
    ADOConnection1.storeFolderPassword(selected->nodeId(), stored);
    selected->record()->Pass = stored;
    const int kind = stored.isEmpty() ? FolderNode : LockedFolderNode;
    selected->setKind(kind);
    catalogue_.setKind(selected->nodeId(), kind);
}

// Pending mark writes are finished first, so they land before the password change begins.
// fileBeingWritten_ stays set until the outcome comes back, whether it succeeded or failed.
void TForm1::changeLibraryKey(const QString &newPassword, std::function<void(bool changed)> then) {
    finishMarkWrites();
    fileBeingWritten_ = true;
    busy().run(
        this,
        {.caption = QStringLiteral("正在加密曲谱库,请等待..."),
         .showsFileName = false,
         .cancellable = false,
         .heldBack = commandSurfaces()},
        [this, newPassword](BusyWork &) {
            // The lease spans the whole change on the worker.
            const LibrarySession::Lease lease(ADOConnection1);
            ADOConnection1.changeProgramPassword(newPassword);
        },
        [this, then = std::move(then)](BusyOutcome<void> outcome) {
            fileBeingWritten_ = false;
            try {
                // get rethrows what the worker threw, so its text reaches the error message and
                // then receives false.
                outcome.get();
            } catch (const std::exception &error) {
                showError(QStringLiteral("密码修改失败，曲谱库和密码都未改变。\n\n") +
                          QString::fromUtf8(error.what()));
                then(false);
                return;
            }
            then(true);
        });
}
