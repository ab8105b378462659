#include "ServerAddress.h"

#include "IniFile.h"
#include "ProgramFolder.h"

#include <QUrl>

namespace {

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

QString webSearchId() {
    return serverSetting(QStringLiteral("search_id"));
}

QString scoreDownloadAddress(const QString &storedAddress) {
    return QUrl(serverAddress() + QStringLiteral("/gtso/") + storedAddress, QUrl::TolerantMode)
        .toString(QUrl::FullyEncoded);
}
