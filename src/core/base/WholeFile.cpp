#include "WholeFile.h"

#include <QSaveFile>

#include <stdexcept>

void writeWholeFile(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("无法写入文件 \"%1\": %2").arg(path, file.errorString()).toStdString());
}
