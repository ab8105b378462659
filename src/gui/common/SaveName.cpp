#include "SaveName.h"

#include "Dialogs.h"
#include "WaitCursor.h"

#include <QDir>
#include <QFileInfo>

QString askSaveName(const QString &title, const QString &filter, const QString &extension) {
    const WaitCursorPause userChooses;
    const QString chosen = Dialogs::current().saveFile(title, filter, QString());
    if (chosen.isEmpty())
        return {};
    // The dialog only saw the name without the extension, so it could not ask about this one.
    const QString name = chosen + extension;
    if (QFileInfo::exists(name) &&
        Dialogs::current().messageBox(
            title, QStringLiteral("%1 已存在。\n要替换它吗?").arg(QDir::toNativeSeparators(name)),
            Dialogs::Icon::Warning, Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
        return {};
    return name;
}
