/*
 * Percent-encodes text for a query value, one UTF-8 byte at a time.
 */
#include "UrlEncoding.h"

namespace {

bool keptAsIs(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           QByteArrayView("*@._-$!'()").contains(c);
}

} // namespace

QByteArray urlEncoded(const QString &text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray encoded;
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (keptAsIs(c)) {
            encoded += c;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            // The high four bits come first: 'é' is the bytes C3 A9 and becomes "%C3%A9".
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xF];
        }
    }
    return encoded;
}
