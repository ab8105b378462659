// The program password asked at start, setting it, folder passwords and asking for them when a
// locked folder opens.
#include "TForm1.h"

#include "Dialogs.h"
#include "HandlerGuard.h"
#include "NodeItem.h"
#include "PasswordDialogs.h"
#include "PasswordHash.h"
#include "ProgramPassword.h"
#include "TextBytes.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace {

// What was typed, as far as the 20-byte limit of passwords reaches.
QString typedPassword(const QLineEdit *edit) { return cutToBytes(edit->text(), passwordBytes); }

bool askPassword(QWidget *parent, const QString &caption, const QString &stored) {
    TLogonForm logon(parent);
    logon.setWindowTitle(caption);
    return Dialogs::current().execModal(logon) == QDialog::Accepted && passwordMatches(typedPassword(logon.Edit1), stored);
}

} // namespace

bool TForm1::CheckProgramPassword() {
    const QString stored = readProgramPassword(openedLibrary());
    if (stored.isEmpty())
        return true;
    return askPassword(this, QStringLiteral("登陆"), stored);
}

void TForm1::StoreProgramPassword(const QString &typed) { storeProgramPassword(openedLibrary(), typed); }

void TForm1::PassMenuClick() {
    if (!library())
        return;
    TPassForm form(this);
    if (Dialogs::current().execModal(form) != QDialog::Accepted)
        return;
    if (form.Edit2->text() != form.Edit3->text()) {
        showWarning(QStringLiteral("新密码不匹配!"));
        return;
    }
    if (!passwordMatches(typedPassword(form.Edit1), readProgramPassword(openedLibrary()))) {
        showError(QStringLiteral("密码不正确!"));
        return;
    }
    StoreProgramPassword(typedPassword(form.Edit2));
    showInformation(QStringLiteral("密码修改成功!"));
}

void TForm1::StoreFolderPassword(int id, const QString &storedPassword) {
    storeFolderPassword(openedLibrary(), id, storedPassword);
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
    StoreFolderPassword(selected->nodeId(), stored);
    selected->record()->Pass = stored;
    selected->setKind(stored.isEmpty() ? FolderNode : LockedFolderNode);
}

bool TForm1::TreeView1Expanding(QTreeWidgetItem *entry) {
    const NodeItem *node = asNode(entry);
    // Nothing to hide in an empty folder.
    if (!node || node->kind() != LockedFolderNode || entry->childCount() == 0)
        return true;
    return askPassword(this, QStringLiteral("访问"), node->record()->Pass);
}

void TForm1::expandEntry(QTreeWidgetItem *entry) {
    const QSignalBlocker quiet(TreeView1);
    entry->setExpanded(true);
}

void TForm1::ExpandWholeTree() {
    // Folders open in tree order; a locked folder that stays shut keeps everything below it shut.
    std::function<void(QTreeWidgetItem *)> expandBelow = [&](QTreeWidgetItem *parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem *entry = parent->child(i);
            if (entry->childCount() == 0)
                continue;
            if (!entry->isExpanded()) {
                if (!TreeView1Expanding(entry))
                    continue;
                expandEntry(entry);
            }
            expandBelow(entry);
        }
    };
    expandBelow(TreeView1->invisibleRootItem());
}

void TForm1::expandToShow(QTreeWidgetItem *entry) {
    QList<QTreeWidgetItem *> above;
    for (QTreeWidgetItem *parent = entry->parent(); parent; parent = parent->parent())
        above.prepend(parent);
    for (QTreeWidgetItem *folder : above) {
        if (folder->isExpanded())
            continue;
        if (!TreeView1Expanding(folder))
            return;
        expandEntry(folder);
    }
}

void TForm1::connectPasswordHandlers() {
    // The user opened a folder (its button, the keyboard): a locked one asks first and shuts again
    // when the password is not given.
    connect(TreeView1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *entry) {
        runGuarded([&] {
            if (!TreeView1Expanding(entry)) {
                const QSignalBlocker quiet(TreeView1);
                entry->setExpanded(false);
            }
        });
    });
}
