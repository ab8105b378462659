/*
 * Turns file-name bytes into text, trying UTF-8 and then GB18030 on each name. Paths are split on
 * '/' so that each component is decoded on its own. decodeFilePath gives up at the first component
 * that neither encoding accepts, while readableFilePath escapes that component with escapedBytes
 * and always yields text.
 */
#include "FileNameText.h"

#include <QList>
#include <QStringDecoder>
#include <QStringList>

std::optional<QString> decodeFileName(const QByteArray &name) {
    // UTF-8 is tried first, so a name valid in both encodings is read as UTF-8; hasError after
    // decoding sends an invalid name on to GB18030.
    for (const char *encoding : {"UTF-8", "GB18030"}) {
        QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
        QString text = decoder(name);
        if (decoder.isValid() && !decoder.hasError())
            return text;
    }
    return std::nullopt;
}

std::optional<QString> decodeFilePath(const QByteArray &path) {
    QStringList components;
    for (const QByteArray &component : path.split('/')) {
        const std::optional<QString> text = decodeFileName(component);
        if (!text)
            return std::nullopt;
        components << *text;
    }
    return components.join(QLatin1Char('/'));
}

QString readableFilePath(const QByteArray &path) {
    QStringList components;
    for (const QByteArray &component : path.split('/'))
        components << decodeFileName(component).value_or(escapedBytes(component));
    return components.join(QLatin1Char('/'));
}

QString escapedBytes(const QByteArray &bytes) {
    QString text;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        // The backslash is escaped too, so a literal '\' cannot be read as the start of an escape;
        // e.g. byte 0x5C becomes \x5C.
        if (value >= 0x20 && value < 0x7f && value != '\\')
            text += QLatin1Char(byte);
        else
            text += QStringLiteral("\\x") + QString::number(value, 16).toUpper().rightJustified(2, u'0');
    }
    return text;
}
