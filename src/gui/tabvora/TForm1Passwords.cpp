// The program password asked at start, setting it, and folder passwords.
#include "TForm1.h"

#include "Dialogs.h"
#include "NodeItem.h"
#include "PasswordDialogs.h"
#include "PasswordHash.h"
#include "TextBytes.h"

#include <QLineEdit>
#include <QTreeWidget>

namespace {

// What was typed, as far as the 20-byte limit of passwords reaches.
QString typedPassword(const QLineEdit *edit) {
    return cutToBytes(edit->text(), passwordBytes);
}

} // namespace

bool TForm1::CheckProgramPassword() {
    const QString stored = ADOConnection1.programPassword();
    if (stored.isEmpty())
        return true;
    return askPassword(QStringLiteral("登陆"), stored);
}

void TForm1::PassMenuClick() {
    if (!ADOConnection1.isOpen())
        return;
    TPassForm form(this);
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
    ADOConnection1.storeProgramPassword(typedPassword(form.Edit2));
    showInformation(QStringLiteral("密码修改成功!"));
}

void TForm1::SetPassMenuClick() {
    showCataloguePage();
    NodeItem *selected = selectedNode(TreeView1);
    if (!selected || !selected->isFolder())
        return;
    TPassForm form(this);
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
