#pragma once

#include <QByteArray>
#include <QString>

// Writes the bytes as the file's whole content: they go to a temporary file beside it, which takes
// the name only once everything is written, so a full disk or an end part-way never leaves a
// truncated file under that name. Throws with the reason when the file cannot be written.
void writeWholeFile(const QString &path, const QByteArray &bytes);
