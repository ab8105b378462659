#include "WholeFile.h"

#include <QSaveFile>

#include <stdexcept>

void writeWholeFile(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    // Unbuffered: a small file's bytes reach the system in write(), where a full disk is reported;
    // buffered, they would only be flushed at commit, whose failure to flush goes unnoticed.
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    // A short write says nothing of its cause; the next one fails with the system's reason (a full
    // disk, say).
    for (qint64 done = 0; written && done < bytes.size();) {
        const qint64 step = file.write(bytes.constData() + done, bytes.size() - done);
        written = step > 0;
        done += std::max<qint64>(step, 0);
    }
    if (!written || !file.commit())
        throw std::runtime_error(
            QStringLiteral("无法写入文件 \"%1\": %2").arg(path, file.errorString()).toStdString());
}
