#include "ChordChart.h"
#include "AudioService.h"
#include "MainWindowFixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace {

class ChordChartTest : public MainWindowFixture {
protected:
    ChordChart *chart() const {
        return form->TabSheet4->findChild<ChordChart *>(QStringLiteral("ChordChart1"));
    }
};

// The share of an annulus around a point whose pixels are ink (dark on the light paper).
double inkShare(const QImage &image, QPointF centre, qreal inner, qreal outer) {
    int ink = 0, all = 0;
    for (int y = int(centre.y() - outer); y <= int(centre.y() + outer) + 1; ++y)
        for (int x = int(centre.x() - outer); x <= int(centre.x() + outer) + 1; ++x) {
            const qreal distance = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
            if (distance < inner || distance > outer)
                continue;
            ++all;
            ink += qGray(image.pixel(x, y)) < 128;
        }
    return all ? double(ink) / all : 0;
}

TEST_F(ChordChartTest, OpenCMajorIsDrawnAndPlayedByMouseAndKeys) {
    QFile data(QStringLiteral(CHORD_DATA_FILE));
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    folder.writeFile(QStringLiteral("chords/guitar.json"), data.readAll());
    TForm1 &window = openWindow();
    ASSERT_NE(chart(), nullptr);
    EXPECT_EQ(window.BitBtn14->parentWidget(), window.TabSheet4);
    window.PageControl1->setCurrentWidget(window.TabSheet4);
    window.show();

    // Away from C major and back through the two boxes, as the keyboard does it.
    QComboBox *keys = chart()->KeyBox, *types = chart()->TypeBox;
    QTest::keyClick(keys, Qt::Key_End);
    ASSERT_EQ(keys->currentText(), QStringLiteral("B"));
    EXPECT_TRUE(chart()->diagrams().value(0)->accessibleName().startsWith(QStringLiteral("B major 1: ")));
    QTest::keyClick(keys, Qt::Key_Home);
    QTest::keyClick(types, Qt::Key_Down);
    ASSERT_EQ(types->currentText(), QStringLiteral("minor"));
    EXPECT_EQ(chart()->diagrams().value(0)->accessibleName(), QStringLiteral("C minor 1: x31013"));
    QTest::keyClick(types, Qt::Key_Home);
    ASSERT_EQ(keys->currentText(), QStringLiteral("C"));
    ASSERT_EQ(types->currentText(), QStringLiteral("major"));
    EXPECT_TRUE(chart()->Message->isHidden());

    ASSERT_EQ(chart()->diagrams().size(), 4);
    ChordDiagram *open = chart()->diagrams()[0];
    // What a screen reader is told: a button with the chord and its frets.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(open);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::Button);
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("C major 1: x32010"));
    EXPECT_EQ(open->focusPolicy(), Qt::StrongFocus);

    // The drawing: dots where x32010 presses, nothing on the other crossings, "x" over the low E,
    // "o" over the open strings, no marker over the pressed ones, the nut thick.
    const QImage image = open->grab().toImage();
    ASSERT_EQ(image.size(), open->size());
    const qreal r = open->dotRadius();
    const std::array<int, 6> frets{-1, 3, 2, 0, 1, 0};
    for (int string = 0; string < 6; ++string) {
        for (int fret = 1; fret <= open->fretsShown(); ++fret) {
            const double share = inkShare(image, open->dotCentre(string, fret), 0.65 * r, 0.9 * r);
            if (fret == frets[string])
                EXPECT_GT(share, 0.9) << "no dot on string " << string << " fret " << fret;
            else
                EXPECT_LT(share, 0.35) << "a dot on string " << string << " fret " << fret;
        }
        if (frets[string] > 0) { // the finger's number in paper colour inside the dot
            EXPECT_LT(inkShare(image, open->dotCentre(string, frets[string]), 0, 0.45 * r), 0.9) << string;
        }
        const QPointF marker = open->markerCentre(string);
        const double centre = inkShare(image, marker, 0, 1.5), ring = inkShare(image, marker, 3, 5);
        if (frets[string] < 0) {
            EXPECT_GT(centre, 0.5) << "no x over string " << string;
        } else if (frets[string] == 0) {
            EXPECT_LT(centre, 0.2) << string;
            EXPECT_GT(ring, 0.4) << "no o over string " << string;
        } else {
            EXPECT_EQ(centre + ring, 0) << "a marker over string " << string;
        }
    }
    const QRectF nut = open->nutRect();
    EXPECT_GE(nut.height(), 3);
    for (const qreal y : {nut.top() + 0.5, nut.center().y(), nut.bottom() - 0.5})
        EXPECT_LT(qGray(image.pixel(int(nut.center().x()), int(y))), 128) << y;
    EXPECT_EQ(inkShare(image, open->baseFretRect().center(), 0, 6), 0);

    // Further up the neck: the base fret's number is written and the top line is a plain fret.
    ChordDiagram *third = chart()->diagrams()[1];
    const QImage upTheNeck = third->grab().toImage();
    EXPECT_EQ(third->voicing().baseFret, 3);
    EXPECT_GT(inkShare(upTheNeck, third->baseFretRect().center(), 0, 6), 0);
    EXPECT_GT(qGray(upTheNeck.pixel((third->nutRect().topLeft() + QPointF(20, -2)).toPoint())), 128);

    // A click strums it through the audio service; Space and Enter do the same once Tab reaches it.
    QSignalSpy started(&audioService(), &AudioService::clipStarted);
    QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
    ASSERT_TRUE(started.wait(5000));
    types->setFocus();
    QTest::keyClick(types, Qt::Key_Tab);
    ASSERT_EQ(window.focusWidget(), open);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        started.clear();
        QTest::keyClick(open, key);
        EXPECT_TRUE(started.wait(5000)) << key;
    }
    EXPECT_TRUE(dialogs->calls.empty());
}

TEST_F(ChordChartTest, AMissingChordFileIsSaidOnThePage) {
    TForm1 &window = openWindow();
    ASSERT_NE(chart(), nullptr);
    window.PageControl1->setCurrentWidget(window.TabSheet4);
    window.show();
    EXPECT_FALSE(chart()->Message->isHidden());
    EXPECT_EQ(chart()->Message->text(),
              QStringLiteral("找不到和弦数据文件：") + folder.file(QStringLiteral("chords/guitar.json")));
    EXPECT_TRUE(chart()->diagrams().isEmpty());
    EXPECT_FALSE(chart()->KeyBox->isEnabled());
    EXPECT_TRUE(window.BitBtn14->isVisible());
}

} // namespace
