// Checking the server for a newer version of the program: the signed information file, the
// question, the download with its progress, the files replaced and the program started again.
#include "TForm1.h"

#include "ApplicationTitle.h"
#include "BusyState.h"
#include "Dialogs.h"
#include "HandlerGuard.h"
#include "ProgramFolder.h"
#include "ProgramRestart.h"
#include "ServerAddress.h"
#include "Upgrade.h"
#include "UpgradeSigning.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QtConcurrent>

namespace {

void tell(const QString &text, Dialogs::Icon icon) {
    Dialogs::current().messageBox(applicationTitle(), text, icon, Dialogs::Buttons::Ok);
}

// What the user is told when the check or the installation ends without a new version in place.
void tellFailure(UpgradeOutcome outcome, const QString &file, const QString &reason = {}) {
    using Icon = Dialogs::Icon;
    const QString unchanged = QStringLiteral("未做任何更改。");
    switch (outcome) {
    case UpgradeOutcome::NoUpdate:
        return tell(QStringLiteral("当前已是最新版本。"), Icon::Information);
    case UpgradeOutcome::HostUnreachable:
        return tell(QStringLiteral("无法连接升级服务器，请稍候再试。"), Icon::Warning);
    case UpgradeOutcome::NoInfoFile:
        return tell(QStringLiteral("服务器上没有升级信息文件。"), Icon::Warning);
    case UpgradeOutcome::ConnectionLost:
        return tell(QStringLiteral("与升级服务器的连接中断，") + unchanged, Icon::Warning);
    case UpgradeOutcome::TooSlow:
        return tell(QStringLiteral("升级文件下载速度过慢，已停止下载，") + unchanged, Icon::Warning);
    case UpgradeOutcome::LostFile:
        return tell(QStringLiteral("升级文件缺失：%1\n").arg(file) + unchanged, Icon::Warning);
    case UpgradeOutcome::BadSignature:
        return tell(file.isEmpty() ? QStringLiteral("升级信息文件签名无效，") + unchanged
                                   : QStringLiteral("升级文件签名无效：%1\n").arg(file) + unchanged,
                    Icon::Error);
    case UpgradeOutcome::WrongSize:
        return tell(QStringLiteral("升级文件大小不符：%1\n").arg(file) + unchanged, Icon::Error);
    case UpgradeOutcome::BadName:
        return tell(QStringLiteral("升级文件名无效：%1\n").arg(file) + unchanged, Icon::Error);
    case UpgradeOutcome::BadInfoFile:
        return tell(QStringLiteral("升级信息文件无法读取，") + unchanged, Icon::Error);
    case UpgradeOutcome::WriteFailed:
        return tell(QStringLiteral("无法写入升级文件：%1\n%2\n").arg(file, reason) + unchanged, Icon::Error);
    case UpgradeOutcome::ReplaceFailed:
        return tell(QStringLiteral("无法替换文件：%1\n%2\n升级未完成，请重新检查更新。").arg(file, reason),
                    Icon::Error);
    case UpgradeOutcome::Available:
    case UpgradeOutcome::Cancelled:
    case UpgradeOutcome::Installed:
        break;
    }
}

QString upgradeQuestion(const UpgradeInfo &info) {
    QString text = QStringLiteral("发现新版本（版本号 %1").arg(info.version);
    if (!info.date.isEmpty())
        text += QStringLiteral("，") + info.date;
    text += QStringLiteral("）。");
    if (!info.message.isEmpty())
        text += QStringLiteral("\n\n") + info.message;
    return text + QStringLiteral("\n\n是否立即升级？");
}

QString progressText(const UpgradeProgress &step) {
    return QStringLiteral("正在下载 %1（第 %2/%3 个文件）\n%4 / %5 KB")
        .arg(step.name)
        .arg(step.index + 1)
        .arg(step.count)
        .arg((step.received + 1023) / 1024)
        .arg((step.expected + 1023) / 1024);
}

// The label moves at most this often, so that a fast transfer does not flood the window.
constexpr qint64 progressIntervalMs = 100;

} // namespace

void TForm1::BitBtn12Click() {
    if (upgradeChecking)
        return;
    upgradeChecking = true;
    const QString server = serverAddress();
    const QByteArray key = upgradePublicKey();
    // The information file is fetched in the background, as the upgrade component always did: the
    // window's commands stay as they are while the server is asked. The answer comes back through
    // the application, which outlives every request still on its way; the window is looked for on
    // its own thread. What follows asks and may download, so it never starts inside a long operation.
    QtConcurrent::run([server, key] { return checkForUpgrade(server, programVersionNumber, key); })
        .then(QCoreApplication::instance(),
              [window = QPointer<TForm1>(this), server, key](const UpgradeCheck &check) {
                  if (window)
                      window->busy().whenIdle([form = window.get(), server, key, check] {
                          runGuarded([&] { form->upgradeChecked(server, key, check); });
                      });
              });
}

void TForm1::upgradeChecked(const QString &server, const QByteArray &key, const UpgradeCheck &check) {
    const QScopeGuard ended([this] { upgradeChecking = false; });
    if (check.outcome != UpgradeOutcome::Available) {
        tellFailure(check.outcome, check.file);
        return;
    }
    // An installed copy's files belong to the system's package manager: replacing them here would
    // put the new files in the user's folder, where nothing runs them.
    if (!programFolders().portable) {
        tell(QStringLiteral(
                 "发现新版本（版本号 %1）。\n\n本程序由系统的软件包管理器安装，请用软件包管理器升级。")
                 .arg(check.info.version),
             Dialogs::Icon::Information);
        return;
    }
    if (Dialogs::current().askWithButtons(applicationTitle(), upgradeQuestion(check.info),
                                          QStringLiteral("立即升级"),
                                          QStringLiteral("以后再说")) != Dialogs::Answer::Yes)
        return;
    installUpgradeFrom(server, key, check.info);
}

void TForm1::installUpgradeFrom(const QString &server, const QByteArray &key, const UpgradeInfo &info) {
    // Named now: once the file has been replaced the system names the running one as deleted.
    const QString executable = QCoreApplication::applicationFilePath();
    const QString folder = programFolder();
    busy().run(
        this, {.caption = QStringLiteral("正在下载升级文件,请等待..."), .heldBack = commandSurfaces()},
        [server, key, info, folder](BusyWork &work) {
            // The progress dialog's label follows the transfer, and its cancel button stops it.
            auto progress = [&work, shown = QElapsedTimer(),
                             lastIndex = -1](const UpgradeProgress &step) mutable {
                const bool done = step.received >= step.expected;
                if (shown.isValid() && step.index == lastIndex && !done &&
                    shown.elapsed() < progressIntervalMs)
                    return;
                shown.start();
                lastIndex = step.index;
                work.showFileName(progressText(step));
            };
            return installUpgrade(server, info, key, folder, progress, &work.cancelFlag());
        },
        [this, executable](BusyOutcome<UpgradeInstall> outcome) {
            const UpgradeInstall &install = outcome.get();
            if (install.outcome == UpgradeOutcome::Cancelled)
                return;
            if (install.outcome != UpgradeOutcome::Installed) {
                tellFailure(install.outcome, install.file, install.reason);
                return;
            }
            tell(QStringLiteral("升级完成，程序将重新启动。"), Dialogs::Icon::Information);
            // The library is let go first, so the new program finds it free.
            FormDestroy();
            restartProgram(executable);
        });
}
