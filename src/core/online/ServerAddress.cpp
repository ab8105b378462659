/*
 * Finds the score server's address from the environment, then config.ini, then the built-in
 * constant, and builds the hint, search identifier and download URLs from it.
 */
#include "ServerAddress.h"

#include "IniFile.h"
#include "ProgramFolder.h"

#include <QUrl>

namespace {

// config.ini is opened anew on every read, and the value is trimmed.
QString serverSetting(const QString &key) {
    return IniFile(programFolder() + QStringLiteral("config.ini"))
        .readString(QStringLiteral("server"), key)
        .trimmed();
}

} // namespace

QString serverAddress() {
    QString address = qEnvironmentVariable("TABVORA_SERVER").trimmed();
    if (address.isEmpty())
        address = serverSetting(QStringLiteral("url"));
    if (address.isEmpty())
        address = QString::fromLatin1(makerServerAddress);
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

QString pictureAreaHint() {
    const QString server = serverAddress();
    if (server == QLatin1String(makerServerAddress))
        return QStringLiteral("Fretmoor 吉他社区 %1/").arg(server);
    return QStringLiteral("曲谱服务器 %1/").arg(server);
}

QString webSearchId() {
    return serverSetting(QStringLiteral("search_id"));
}

// The server address is looked up again on each call, and TolerantMode encodes spaces while
// keeping escapes that are already there.
QString scoreDownloadAddress(const QString &storedAddress) {
    return QUrl(serverAddress() + QStringLiteral("/gtso/") + storedAddress, QUrl::TolerantMode)
        .toString(QUrl::FullyEncoded);
}
