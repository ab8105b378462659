/*
 * Tests the encoding and decoding of annotation layers. A round trip is checked for each kind of
 * mark. Record builds the stored byte layout by hand, so the format is checked without going
 * through the writer. A list of damaged records, and every truncation of a valid one, must be
 * refused. Values the format cannot hold must be dropped or cut on writing. roundToStored must
 * make a layer equal to what is read back, and markBounds is checked on pens and text boxes.
 */
#include "AnnotationLayer.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace annotations;

namespace {

Mark pen(std::vector<QPointF> points, std::vector<float> pressures = {}) {
    Mark mark;
    mark.kind = MarkKind::Pen;
    mark.colour = 0xffcc2200;
    mark.width = 4.5f;
    mark.points = std::move(points);
    mark.pressures = std::move(pressures);
    return mark;
}

Mark textMark(MarkKind kind, const QString &text, QPointF position, float size) {
    Mark mark;
    mark.kind = kind;
    mark.colour = 0xff0000ff;
    mark.position = position;
    mark.size = size;
    mark.text = text;
    return mark;
}

// A record written by hand as the stored form lays it out, field by field, so that the tests do not
// read the format through the code that writes it.
class Record {
public:
    // Every helper appends to the same buffer and returns *this, so a record is written as one
    // chain of calls.
    Record &raw(const QByteArray &bytes) {
        bytes_ += bytes;
        return *this;
    }
    Record &u8(quint8 value) { return raw(QByteArray(1, char(value))); }
    Record &u16(quint16 value) {
        char le[2];
        qToLittleEndian(value, le);
        return raw(QByteArray(le, 2));
    }
    Record &u32(quint32 value) {
        char le[4];
        qToLittleEndian(value, le);
        return raw(QByteArray(le, 4));
    }
    Record &f32(float value) {
        quint32 bits;
        std::memcpy(&bits, &value, 4);
        return u32(bits);
    }
    // The header is the four magic bytes, a u16 version and a u32 mark count, 10 bytes in all,
    // which is why cases below take good.mid(10) as the marks alone.
    Record &header(quint32 marks, quint16 version = 1) { return raw("TbAn").u16(version).u32(marks); }
    // A mark's fields up to its text, which follows.
    Record &markStart(quint8 kind, float width = 2, float size = 0, QPointF at = {}) {
        // The fields come in this order: kind u8, colour u32, then width, x, y and size as f32, 21
        // bytes in all.
        return u8(kind).u32(0xff112233).f32(width).f32(float(at.x())).f32(float(at.y())).f32(size);
    }
    Record &text(const QByteArray &utf8) { return u32(quint32(utf8.size())).raw(utf8); }
    Record &points(const std::vector<QPointF> &points, const std::vector<float> &pressures = {}) {
        // The point count is followed by a pressure flag of 0 or 1, then all the x,y pairs, then
        // all the pressures.
        u32(quint32(points.size())).u8(pressures.empty() ? 0 : 1);
        for (const QPointF &point : points)
            f32(float(point.x())).f32(float(point.y()));
        for (const float pressure : pressures)
            f32(pressure);
        return *this;
    }
    QByteArray bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

QByteArray onePen(float width, QPointF point) {
    // One pen mark with empty text, two points (the given one and (2,2)) and no pressures. That is
    // 10 + 21 + 4 + 21 = 56 bytes.
    return Record().header(1).markStart(1, width).text({}).points({point, {2, 2}}).bytes();
}

TEST(AnnotationLayerTest, EveryKindOfMarkComesBackAsItWasStored) {
    Mark highlighter = pen({{10, 20}, {300.25, 20}});
    highlighter.kind = MarkKind::Highlighter;
    highlighter.colour = 0x80ffff00;
    highlighter.width = 18;
    // The layers cover an empty layer, a one-point pen, a pen with pressures, a highlighter, and
    // text with a newline and non-Latin characters. The coordinates, such as 1.5, 50.5 and 300.25,
    // are exact in float, so a round trip can compare equal.
    const std::vector<Layer> layers = {
        {},
        {{pen({{1.5, 2.5}})}},
        {{pen({{0, 0}, {100, 50.5}, {4000, 6000}}, {0.25f, 1.0f, 0.5f}), highlighter}},
        {{textMark(MarkKind::Text, QStringLiteral("渐强 ×2\n第二行"), {120, 64}, 28),
          textMark(MarkKind::Stamp, QStringLiteral("p"), {33, 44}, 20), pen({{5, 5}, {6, 7}})}},
    };
    for (const Layer &layer : layers) {
        const std::optional<Layer> back = decodeLayer(encodeLayer(layer));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, layer);
    }
}

// The stored form is the one laid out here: a change to it needs a new version, not a silent one.
TEST(AnnotationLayerTest, AHandWrittenRecordReadsAsTheLayerItDescribes) {
    // Two marks: kind 1 (read back as a pen) with width 3, two points and two pressures, then kind
    // 4 (a stamp) with size 24 at (7,8), text "a" and no points.
    const QByteArray bytes = Record()
                                 .header(2)
                                 .markStart(1, 3)
                                 .text({})
                                 .points({{1, 2}, {3, 4}}, {0.5f, 1})
                                 .markStart(4, 2, 24, {7, 8})
                                 .text("a")
                                 .points({})
                                 .bytes();
    const std::optional<Layer> layer = decodeLayer(bytes);
    ASSERT_TRUE(layer.has_value());
    ASSERT_EQ(layer->marks.size(), 2u);
    Mark first = pen({{1, 2}, {3, 4}}, {0.5f, 1});
    first.colour = 0xff112233;
    first.width = 3;
    Mark second = textMark(MarkKind::Stamp, QStringLiteral("a"), {7, 8}, 24);
    second.colour = 0xff112233;
    second.width = 2;
    EXPECT_EQ(layer->marks[0], first);
    EXPECT_EQ(layer->marks[1], second);
    // Encoding again must give the same bytes, which fixes the writer's layout as well as the
    // reader's.
    EXPECT_EQ(encodeLayer(*layer), bytes);
}

TEST(AnnotationLayerTest, DamagedOrUnknownRecordsAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const QByteArray good = onePen(2, {1, 1});
    ASSERT_TRUE(decodeLayer(good).has_value());
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"nothing", {}},
        {"another magic", Record().raw("TbAm").u16(1).u32(0).bytes()},
        {"a later version", Record().header(0, 2).bytes()},
        {"version 0", Record().header(0, 0).bytes()},
        {"more marks than bytes", Record().header(3).raw(good.mid(10)).bytes()},
        {"a huge mark count", Record().header(0xffffffff).raw(good.mid(10)).bytes()},
        {"kind 0", Record().header(1).markStart(0).text({}).points({}).bytes()},
        {"kind 5", Record().header(1).markStart(5).text({}).points({}).bytes()},
        {"a NaN width", onePen(nan, {1, 1})},
        {"an infinite point", onePen(2, {infinity, 1})},
        {"a NaN point", onePen(2, {1, nan})},
        {"a negative width", onePen(-1, {1, 1})},
        {"a negative size", Record().header(1).markStart(3, 2, -5).text("x").points({}).bytes()},
        {"a NaN pressure", Record().header(1).markStart(1).text({}).points({{1, 1}}, {nan}).bytes()},
        {"a pressure flag of 2",
         Record().header(1).markStart(1).text({}).u32(1).u8(2).f32(1).f32(1).f32(1).bytes()},
        {"a huge point count", Record().header(1).markStart(1).text({}).u32(0xfffffff0).u8(0).bytes()},
        {"a huge text length", Record().header(1).markStart(3).u32(0x7fffffff).raw("x").points({}).bytes()},
        {"text that is not UTF-8", Record().header(1).markStart(3, 2, 9).text("\xff\xfe").points({}).bytes()},
        {"junk after the marks", good + QByteArray(1, '\0')},
    };
    for (const auto &damage : cases)
        EXPECT_FALSE(decodeLayer(damage.bytes).has_value()) << damage.what;
    // Every strict prefix of the 56-byte record, from 0 to 55 bytes, must be refused.
    for (qsizetype length = 0; length < good.size(); ++length)
        EXPECT_FALSE(decodeLayer(good.left(length)).has_value()) << "cut to " << length << " bytes";
}

// A write never makes a record that a read refuses: what a record cannot hold is left out or cut.
TEST(AnnotationLayerTest, WhatARecordCannotHoldIsLeftOutNotTheLayer) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN point and the 1e300 point (infinite once narrowed to float) are dropped along with
    // their pressures 0.6 and 0.7. The out-of-range pressure 2.0 comes back as 1.0, and the width
    // of -3 comes back as 0.
    Mark bad = pen({{1, 2}, {nan, 3}, {1e300, 4}, {5, 6}}, {0.5f, 0.6f, 0.7f, 2.0f});
    bad.width = -3;
    Mark longText = textMark(MarkKind::Text, QString(30000, QChar(0x8C31)), {nan, 1},
                             std::numeric_limits<float>::infinity());
    const std::optional<Layer> back = decodeLayer(encodeLayer(Layer{{bad, longText}}));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->marks[0].points, (std::vector<QPointF>{{1, 2}, {5, 6}}));
    EXPECT_EQ(back->marks[0].pressures, (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(back->marks[0].width, 0.0f);
    // 30000 characters of 3 UTF-8 bytes each make 90000 bytes, cut to 64 KiB: 65536 / 3 = 21845
    // whole characters.
    EXPECT_EQ(back->marks[1].text, QString(64 * 1024 / 3, QChar(0x8C31)));
    EXPECT_EQ(back->marks[1].position, QPointF(0, 1));
    EXPECT_EQ(back->marks[1].size, 0.0f);
}

TEST(AnnotationLayerTest, RoundingToTheStoredFormMakesTheLayerEqualToWhatIsReadBack) {
    Layer layer{{pen({{0.1, 1.0 / 3}, {1e4 / 7, 2.2}}, {0.5f}),
                 textMark(MarkKind::Text, QStringLiteral("x"), {0.3, 0.7}, 12)}};
    // Values such as 0.1 and 1/3 lose precision as f32, so the first read-back differs from the
    // layer.
    EXPECT_NE(*decodeLayer(encodeLayer(layer)), layer);
    for (Mark &mark : layer.marks)
        roundToStored(mark);
    EXPECT_TRUE(layer.marks[0].pressures.empty()); // one pressure for two points is no curve
    EXPECT_EQ(*decodeLayer(encodeLayer(layer)), layer);
}

TEST(AnnotationLayerTest, BoundsCoverTheLineWidthAndTheTextBox) {
    const struct {
        Mark mark;
        QRectF bounds;
    } cases[] = {
        {pen({{10, 20}, {30, 5}}), QRectF(QPointF(7.75, 2.75), QPointF(32.25, 22.25))},
        {pen({}), QRectF()},
        {textMark(MarkKind::Stamp, QStringLiteral("3"), {40, 50}, 24), QRectF(40, 50, 24, 24)},
        {textMark(MarkKind::Text, QStringLiteral("rit.\n×2"), {5, 6}, 20), QRectF(5, 6, 80, 40)},
    };
    for (const auto &each : cases)
        EXPECT_EQ(markBounds(each.mark), each.bounds) << each.bounds.x();
}

} // namespace
