#include "AnnotationLayer.h"

#include <QtEndian>

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace annotations {

namespace {

// "TbAn", then a 16-bit version and the number of marks. Each mark: kind (8 bits), colour (32),
// width, x, y and size (float32 each), the text's UTF-8 length (32) and bytes, the number of points
// (32), whether pressures follow (8), the points as float32 pairs and then the pressures as float32.
constexpr char magic[4] = {'T', 'b', 'A', 'n'};
constexpr quint16 version = 1;
constexpr int headerBytes = 4 + 2 + 4;
constexpr int markFixedBytes = 1 + 4 + 4 * 4 + 4 + 4 + 1;
// Far beyond what a hand writes on one page; a count above these is damage, not a score.
constexpr quint32 maxMarks = 1'000'000;
constexpr quint32 maxPoints = 1'000'000;
constexpr quint32 maxTextBytes = 64 * 1024;

class Writer {
public:
    explicit Writer(qsizetype reserve) { bytes_.reserve(reserve); }

    void raw(const void *data, qsizetype size) { bytes_.append(static_cast<const char *>(data), size); }
    void u8(quint8 value) { bytes_.append(static_cast<char>(value)); }
    void u16(quint16 value) {
        const quint16 le = qToLittleEndian(value);
        raw(&le, sizeof le);
    }
    void u32(quint32 value) {
        const quint32 le = qToLittleEndian(value);
        raw(&le, sizeof le);
    }
    void f32(double value) {
        const auto single = static_cast<float>(value);
        quint32 bits;
        std::memcpy(&bits, &single, sizeof bits);
        u32(bits);
    }
    QByteArray take() { return std::move(bytes_); }

private:
    QByteArray bytes_;
};

class Reader {
public:
    explicit Reader(const QByteArray &bytes)
        : at_(reinterpret_cast<const uchar *>(bytes.constData())), end_(at_ + bytes.size()) {}

    qsizetype left() const { return end_ - at_; }
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == end_; }

    bool take(qsizetype size) {
        if (!ok_ || left() < size)
            return ok_ = false;
        return true;
    }
    const uchar *bytes(qsizetype size) {
        if (!take(size))
            return nullptr;
        const uchar *from = at_;
        at_ += size;
        return from;
    }
    quint8 u8() { return take(1) ? *at_++ : 0; }
    quint16 u16() {
        if (!take(2))
            return 0;
        const quint16 value = qFromLittleEndian<quint16>(at_);
        at_ += 2;
        return value;
    }
    quint32 u32() {
        if (!take(4))
            return 0;
        const quint32 value = qFromLittleEndian<quint32>(at_);
        at_ += 4;
        return value;
    }
    // A finite float; anything else marks the record damaged.
    float f32() {
        const quint32 bits = u32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            ok_ = false;
        return ok_ ? value : 0.0f;
    }
    void fail() { ok_ = false; }

private:
    const uchar *at_;
    const uchar *end_;
    bool ok_ = true;
};

bool knownKind(quint8 kind) {
    return kind >= quint8(MarkKind::Pen) && kind <= quint8(MarkKind::Stamp);
}

bool hasPressures(const Mark &mark) {
    return !mark.pressures.empty() && mark.pressures.size() == mark.points.size();
}

// What writing keeps of a number: a float, and 0 for what a float cannot hold. A write never makes
// a record that a read would refuse.
float storable(double value, bool positive = false) {
    const auto single = static_cast<float>(value);
    if (!std::isfinite(single) || (positive && single < 0))
        return 0.0f;
    return single;
}

bool storablePoint(const QPointF &point) {
    return std::isfinite(static_cast<float>(point.x())) && std::isfinite(static_cast<float>(point.y()));
}

// The text's UTF-8, cut at a character's start when it is longer than a record holds.
QByteArray storableText(const QString &text) {
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() > qsizetype(maxTextBytes)) {
        qsizetype end = maxTextBytes;
        while (end > 0 && (quint8(utf8.at(end)) & 0xc0) == 0x80)
            --end;
        utf8.truncate(end);
    }
    return utf8;
}

} // namespace

QByteArray encodeLayer(const Layer &layer) {
    const size_t marks = std::min(layer.marks.size(), size_t(maxMarks));
    qsizetype size = headerBytes;
    for (size_t index = 0; index < marks; ++index)
        size += markFixedBytes + layer.marks[index].text.size() * 3 +
                qsizetype(layer.marks[index].points.size()) * 12;
    Writer out(size);
    out.raw(magic, sizeof magic);
    out.u16(version);
    out.u32(quint32(marks));
    for (size_t index = 0; index < marks; ++index) {
        const Mark &mark = layer.marks[index];
        out.u8(quint8(mark.kind));
        out.u32(mark.colour);
        out.f32(storable(mark.width, true));
        out.f32(storable(mark.position.x()));
        out.f32(storable(mark.position.y()));
        out.f32(storable(mark.size, true));
        const QByteArray text = storableText(mark.text);
        out.u32(quint32(text.size()));
        out.raw(text.constData(), text.size());
        // Points a float cannot hold are left out, with their pressures.
        std::vector<size_t> kept;
        kept.reserve(mark.points.size());
        for (size_t point = 0; point < mark.points.size() && kept.size() < maxPoints; ++point)
            if (storablePoint(mark.points[point]))
                kept.push_back(point);
        out.u32(quint32(kept.size()));
        // Pressures that do not match the points one for one are not a pressure curve.
        const bool pressures = hasPressures(mark);
        out.u8(pressures ? 1 : 0);
        for (const size_t point : kept) {
            out.f32(mark.points[point].x());
            out.f32(mark.points[point].y());
        }
        if (pressures)
            for (const size_t point : kept)
                out.f32(std::isfinite(mark.pressures[point]) ? std::clamp(mark.pressures[point], 0.0f, 1.0f)
                                                             : 1.0f);
    }
    return out.take();
}

std::optional<Layer> decodeLayer(const QByteArray &bytes) {
    Reader in(bytes);
    const uchar *head = in.bytes(sizeof magic);
    if (!head || std::memcmp(head, magic, sizeof magic) != 0 || in.u16() != version)
        return std::nullopt;
    const quint32 count = in.u32();
    if (!in.ok() || count > maxMarks || qsizetype(count) * markFixedBytes > in.left())
        return std::nullopt;
    Layer layer;
    layer.marks.reserve(count);
    for (quint32 index = 0; index < count; ++index) {
        Mark mark;
        const quint8 kind = in.u8();
        if (!knownKind(kind))
            return std::nullopt;
        mark.kind = MarkKind(kind);
        mark.colour = in.u32();
        mark.width = in.f32();
        const float x = in.f32();
        const float y = in.f32();
        mark.position = QPointF(x, y);
        mark.size = in.f32();
        const quint32 textBytes = in.u32();
        if (!in.ok() || textBytes > maxTextBytes || mark.width < 0 || mark.size < 0)
            return std::nullopt;
        const uchar *text = in.bytes(textBytes);
        if (!text)
            return std::nullopt;
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        mark.text = utf8(QByteArrayView(text, textBytes));
        if (utf8.hasError())
            return std::nullopt;
        const quint32 points = in.u32();
        const quint8 pressures = in.u8();
        if (!in.ok() || points > maxPoints || pressures > 1 ||
            qsizetype(points) * (pressures ? 12 : 8) > in.left())
            return std::nullopt;
        mark.points.reserve(points);
        for (quint32 point = 0; point < points; ++point) {
            const float px = in.f32();
            const float py = in.f32();
            mark.points.emplace_back(px, py);
        }
        if (pressures) {
            mark.pressures.reserve(points);
            for (quint32 point = 0; point < points; ++point)
                mark.pressures.push_back(in.f32());
        }
        if (!in.ok())
            return std::nullopt;
        layer.marks.push_back(std::move(mark));
    }
    if (!in.atEnd())
        return std::nullopt;
    return layer;
}

void roundToStored(Mark &mark) {
    // Through the stored form itself, so that what is kept is exactly what a read gives. (Rounding
    // each coordinate through a float by hand is also miscompiled to nothing by GCC 12's vectorizer.)
    Layer one;
    one.marks.push_back(mark);
    if (std::optional<Layer> back = decodeLayer(encodeLayer(one)))
        mark = std::move(back->marks.front());
}

QRectF markBounds(const Mark &mark) {
    if (mark.kind == MarkKind::Pen || mark.kind == MarkKind::Highlighter) {
        if (mark.points.empty())
            return {};
        double left = mark.points.front().x(), right = left;
        double top = mark.points.front().y(), bottom = top;
        for (const QPointF &point : mark.points) {
            left = std::min(left, point.x());
            right = std::max(right, point.x());
            top = std::min(top, point.y());
            bottom = std::max(bottom, point.y());
        }
        // A pressure never widens the line beyond its width; half of it lies each side of the path.
        const double half = std::max(0.5, double(mark.width) / 2);
        return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-half, -half, half, half);
    }
    if (mark.kind == MarkKind::Stamp)
        return QRectF(mark.position, QSizeF(mark.size, mark.size));
    // A text's lines are size high; a character is at most about as wide as it is high.
    const QStringList lines = mark.text.split(QLatin1Char('\n'));
    qsizetype longest = 1;
    for (const QString &line : lines)
        longest = std::max(longest, line.size());
    return QRectF(mark.position,
                  QSizeF(double(mark.size) * double(longest), double(mark.size) * lines.size()));
}

} // namespace annotations
