/*
 * Walks the folder's unfinished recordings in name order. Each file that no recorder holds locked
 * is repaired as an AVI, deleted when it holds only headers, or given its final name without ever
 * replacing a file.
 */
#include "RecordingRecovery.h"

#include "AviRepair.h"
#include "RecordingFile.h"

#include <QDir>
#include <QFile>

QStringList recoverUnfinishedRecordings(const QString &folder, const std::function<QString()> &freshName) {
    QStringList report;
    const QDir dir(folder);
    const QStringList unfinished =
        dir.entryList({QLatin1Char('*') + RecordingFile::kUnfinishedSuffix}, QDir::Files, QDir::Name);
    for (const QString &name : unfinished) {
        const QString path = dir.filePath(name);
        // A locked file is skipped without a report line.
        if (RecordingFile::isInUse(path))
            continue;
        const AviRepairResult repair = repairUnfinishedAvi(path);
        if (!repair.ok && repair.nothingRecorded) {
            // Only headers: a recording killed before its first frame.
            QFile::remove(path);
            continue;
        }
        if (!repair.ok) {
            report << name + QStringLiteral(" could not be recovered: ") + repair.error;
            continue;
        }
        // Example: clip.avi.recording becomes clip.avi. freshName is asked only when that name is
        // taken. If a file takes the chosen name before the rename, the rename refuses and the
        // failure is reported.
        QString target = dir.filePath(name.chopped(RecordingFile::kUnfinishedSuffix.size()));
        if (QFile::exists(target))
            target = dir.filePath(freshName());
        if (!RecordingFile::renameWithoutReplacing(path, target)) {
            report << name + QStringLiteral(" could not be renamed to ") + target;
            continue;
        }
        report << QStringLiteral("recovered the unfinished recording ") + target;
    }
    return report;
}
