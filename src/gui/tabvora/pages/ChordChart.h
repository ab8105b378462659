#pragma once

#include "ChordData.h"
#include "PluckedString.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QScrollArea;

// One voicing drawn as a chord diagram: six strings (low E at the left), the frets from the base
// fret down, a dot with the finger's number where a finger presses, a bar for a barre, "o" and "x"
// above the nut for open and muted strings, the base fret's number beside the first fret when it is
// not 1, and a thick nut when it is. A button: a click, Space or Enter plays it.
class ChordDiagram : public QAbstractButton {
    Q_OBJECT
public:
    ChordDiagram(const QString &chordName, const ChordVoicing &voicing, QWidget *parent = nullptr);

    const ChordVoicing &voicing() const { return voicing_; }
    QSize sizeHint() const override;

    // Where the drawing puts things, in the widget's coordinates. Frets are counted like the
    // voicing's: 1 is the base fret.
    int fretsShown() const;
    QPointF dotCentre(int string, int fret) const;
    qreal dotRadius() const;
    // The centre of the "o" or "x" above a string.
    QPointF markerCentre(int string) const;
    // The line at the top of the grid: the nut, or a plain fret line when the base fret is not 1.
    QRectF nutRect() const;
    // Where the base fret's number is written.
    QRectF baseFretRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    qreal stringX(int string) const;
    qreal fretLineY(int line) const;

    QString chordName_;
    ChordVoicing voicing_;
};

// The chord chart: choose a key and a chord type, see every voicing the chord data holds, click one
// to hear it strummed.
class ChordChart : public QWidget {
    Q_OBJECT
public:
    // The chord file of the program folder.
    static QString defaultDataPath();

    // Reads the chord file when it is first shown.
    explicit ChordChart(const QString &dataPath, QWidget *parent = nullptr);

    QComboBox *KeyBox;
    QComboBox *TypeBox;
    // Why there is nothing to show, when there is not.
    QLabel *Message;
    // The shown chord's diagrams, in the data's order.
    const QList<ChordDiagram *> &diagrams() const { return diagrams_; }

    // Plays a voicing as a down stroke through the program's audio service.
    void strum(const ChordVoicing &voicing);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void load(const QString &path);
    void keyChosen();
    void showChord();

    QString dataPath_;
    bool loaded_ = false;
    std::optional<ChordData> data_;
    PluckedString string_;
    QScrollArea *scrollArea_;
    QWidget *diagramRow_;
    QHBoxLayout *diagramLayout_;
    QList<ChordDiagram *> diagrams_;
};
