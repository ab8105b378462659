/*
 * Shows chord shapes for a chosen root and chord type. ChordChart reads the chord data the first
 * time it is shown and fills the key box. Each change of key refills the type box, and each change
 * of type rebuilds a row of ChordDiagram buttons, one per voicing, inside a scroll area. A
 * ChordDiagram paints its voicing as a fret grid with a nut or a base-fret number, open and muted
 * markers, barres, finger dots and the tab text. A click or Enter on a diagram plays its notes as
 * one strum clip. If the data cannot be read, both boxes are disabled and the error text is shown
 * in their place.
 */
#include "ChordChart.h"

#include "AudioService.h"
#include "HandlerGuard.h"
#include "ObjectNames.h"
#include "ProgramFolder.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The diagram's measures in pixels.
constexpr qreal margin = 6, titleHeight = 22, markerRow = 16, labelWidth = 24;
constexpr qreal stringGap = 20, fretGap = 26, tabHeight = 18;
constexpr qreal radius = 8, markerRadius = 4.5, nutThickness = 5;
// The grid's top-left corner lies below the title and the marker row, and right of the column for
// the base-fret number; with the values above, gridTop is 6 + 22 + 16 = 44.
constexpr qreal gridLeft = margin + labelWidth, gridTop = margin + titleHeight + markerRow;
// The width covers the gaps between strings, so it runs from the first string to the last and no
// further.
constexpr qreal gridWidth = stringGap * (guitarStrings - 1);

// Gives one character per string: x for a negative (muted) fret, otherwise the finger number, so
// an open string shows 0; frets {-1,3,2,0,1,0} with fingers {0,3,2,0,1,0} give "x32010".
QString fingerText(const ChordVoicing &voicing) {
    QString text;
    for (int string = 0; string < guitarStrings; ++string)
        text += voicing.frets[string] < 0 ? QStringLiteral("x") : QString::number(voicing.fingers[string]);
    return text;
}

} // namespace

ChordDiagram::ChordDiagram(const QString &chordName, const ChordVoicing &voicing, QWidget *parent)
    : QAbstractButton(parent), chordName_(chordName), voicing_(voicing) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The size is fixed at the size hint, so the layout never stretches a diagram away from the
    // positions paintEvent computes.
    setFixedSize(sizeHint());
    setToolTip(QStringLiteral("%1  %2\n点击弹奏").arg(chordName, voicing.tabText()));
    QString description = QStringLiteral("起始品 %1，手指 %2").arg(voicing.baseFret).arg(fingerText(voicing));
    // A barre is counted from baseFret, so its fret on the neck is baseFret + barre - 1: a barre
    // of 1 with baseFret 5 is read out as fret 5.
    for (const int barre : voicing.barres)
        description += QStringLiteral("，第 %1 品横按").arg(voicing.baseFret + barre - 1);
    setAccessibleDescription(description);
}

QSize ChordDiagram::sizeHint() const {
    // The width reaches a dot's radius past the last string, plus the margin and 2 pixels. The
    // height runs down to the last fret line, then a margin, the tab text's row and another
    // margin.
    return QSizeF(gridLeft + gridWidth + radius + margin + 2,
                  fretLineY(fretsShown()) + margin + tabHeight + margin)
        .toSize();
}

int ChordDiagram::fretsShown() const {
    // At least four fret rows are drawn, more when the voicing reaches further: a highest fret of
    // 5 gives 5 rows, a highest fret of 2 still gives 4.
    return std::max(4, voicing_.highestFret());
}

qreal ChordDiagram::stringX(int string) const {
    return gridLeft + stringGap * string;
}

qreal ChordDiagram::fretLineY(int line) const {
    return gridTop + fretGap * line;
}

QPointF ChordDiagram::dotCentre(int string, int fret) const {
    // A dot sits halfway between the fret's own line and the line above it: fret 1 is centred at
    // 44 + 26 - 13 = 57.
    return {stringX(string), fretLineY(fret) - fretGap / 2};
}

qreal ChordDiagram::dotRadius() const {
    return radius;
}

QPointF ChordDiagram::markerCentre(int string) const {
    // Markers are centred in the row above the grid, raised one pixel off the top line.
    return {stringX(string), gridTop - markerRow / 2 - 1};
}

QRectF ChordDiagram::nutRect() const {
    // At the first fret the nut is a bar nutThickness pixels tall whose bottom pixel overlaps the
    // top fret line.
    if (voicing_.baseFret == 1)
        return {gridLeft, gridTop - nutThickness + 1, gridWidth, nutThickness};
    return {gridLeft, gridTop, gridWidth, 1};
}

QRectF ChordDiagram::baseFretRect() const {
    const QPointF first = dotCentre(0, 1);
    // The number is centred on the first fret row's dots. Its box is 16 pixels tall and stops
    // short of a dot's reach into the label column: 24 - 8 - 2 = 14 pixels wide.
    return {margin, first.y() - 8, labelWidth - radius - 2, 16};
}

void ChordDiagram::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::Text);
    const QColor paper = palette().color(QPalette::Base);

    // The Midlight fill while the button is held down is the only visual feedback of a press.
    painter.fillRect(rect(), isDown() ? palette().color(QPalette::Midlight) : paper);
    // Focus is shown by a thicker border in the Highlight colour instead of a focus frame.
    painter.setPen(QPen(hasFocus() ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid),
                        hasFocus() ? 2 : 1));
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));

    QFont font = painter.font();
    font.setPixelSize(15);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(0, margin, width(), titleHeight), Qt::AlignCenter, chordName_);

    // The grid: strings down, frets across, the nut thick at the top when the chord starts there.
    const int frets = fretsShown();
    painter.setPen(QPen(ink, 1));
    for (int string = 0; string < guitarStrings; ++string)
        painter.drawLine(QPointF(stringX(string), gridTop), QPointF(stringX(string), fretLineY(frets)));
    for (int line = 0; line <= frets; ++line)
        painter.drawLine(QPointF(gridLeft, fretLineY(line)), QPointF(gridLeft + gridWidth, fretLineY(line)));
    // Only a chord starting at the first fret draws the nut; any other start shows its base-fret
    // number beside the grid instead.
    if (voicing_.baseFret == 1)
        painter.fillRect(nutRect(), ink);

    font.setPixelSize(11);
    font.setBold(false);
    painter.setFont(font);
    if (voicing_.baseFret != 1)
        painter.drawText(baseFretRect(), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(voicing_.baseFret));

    // Open and muted strings above the nut.
    painter.setPen(QPen(ink, 1.5));
    painter.setBrush(Qt::NoBrush);
    for (int string = 0; string < guitarStrings; ++string) {
        const QPointF at = markerCentre(string);
        // Fret 0 is an open string, drawn as a ring.
        if (voicing_.frets[string] == 0) {
            painter.drawEllipse(at, markerRadius, markerRadius);
        } else if (voicing_.frets[string] < 0) {
            // A negative fret is a muted string, drawn as an X of two diagonals crossing at the
            // marker's centre.
            const QPointF corner(markerRadius - 0.5, markerRadius - 0.5);
            const QPointF mirror(corner.x(), -corner.y());
            painter.drawLine(at - corner, at + corner);
            painter.drawLine(at - mirror, at + mirror);
        }
    }

    // Barres under the dots, then a dot with its finger's number on every pressed string.
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    for (const int barre : voicing_.barres) {
        const auto [first, last] = voicing_.barreStrings(barre);
        // A barre whose first string is not before its last string is skipped.
        if (first >= last)
            continue;
        // The bar is centred on the barre fret's row and reaches a radius past both outer strings,
        // so the dots on those strings sit inside its rounded ends.
        const qreal y = dotCentre(first, barre).y();
        painter.drawRoundedRect(QRectF(stringX(first) - radius, y - radius,
                                       stringX(last) - stringX(first) + 2 * radius, 2 * radius),
                                radius, radius);
    }
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    for (int string = 0; string < guitarStrings; ++string) {
        const int fret = voicing_.frets[string];
        // Open and muted strings get no dot; their markers were drawn above the nut.
        if (fret <= 0)
            continue;
        const QPointF at = dotCentre(string, fret);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(at, radius, radius);
        // Finger 0 leaves the dot blank. The number is drawn in the paper colour so it reads on
        // the ink-filled dot.
        if (voicing_.fingers[string] > 0) {
            painter.setPen(paper);
            painter.drawText(QRectF(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius),
                             Qt::AlignCenter, QString::number(voicing_.fingers[string]));
        }
    }

    font.setPixelSize(11);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(ink);
    // The tab text goes in its own row under the last fret line, where sizeHint left room for it.
    painter.drawText(QRectF(0, fretLineY(frets) + margin, width(), tabHeight), Qt::AlignCenter,
                     voicing_.tabText());
}

void ChordDiagram::keyPressEvent(QKeyEvent *event) {
    // Enter plays as Space does, as a button on a page (not in a dialog) would not.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        // click() emits clicked, which ChordChart connects to strum, just as a mouse click does.
        click();
        event->accept();
        return;
    }
    // All other keys, Space among them, keep the button's usual handling.
    QAbstractButton::keyPressEvent(event);
}

QString ChordChart::defaultDataPath() {
    // The data file is looked up among the program's files under the name ChordData gives.
    return findProgramFile(QLatin1String(ChordData::fileName));
}

ChordChart::ChordChart(const QString &dataPath, QWidget *parent) : QWidget(parent), dataPath_(dataPath) {
    KeyBox = named(new QComboBox(this), "KeyBox");
    TypeBox = named(new QComboBox(this), "TypeBox");
    auto *keyLabel = new QLabel(QStringLiteral("根音"), this);
    keyLabel->setBuddy(KeyBox);
    auto *typeLabel = new QLabel(QStringLiteral("和弦类型"), this);
    typeLabel->setBuddy(TypeBox);
    // The type box widens to its longest suffix each time it is refilled.
    TypeBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    Message = named(new QLabel(this), "Message");
    Message->setWordWrap(true);
    Message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Message->hide();

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    // Tab goes from the chord type straight to the first diagram.
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    // Diagrams sit in a left-aligned row that scrolls sideways once more voicings arrive than fit.
    diagramRow_ = new QWidget(scrollArea_);
    diagramLayout_ = new QHBoxLayout(diagramRow_);
    diagramLayout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    diagramLayout_->setSpacing(12);
    scrollArea_->setWidget(diagramRow_);

    auto *choices = new QHBoxLayout;
    choices->addWidget(keyLabel);
    choices->addWidget(KeyBox);
    choices->addSpacing(16);
    choices->addWidget(typeLabel);
    choices->addWidget(TypeBox);
    choices->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(choices);
    layout->addWidget(Message);
    layout->addWidget(scrollArea_, 1);
}

void ChordChart::showEvent(QShowEvent *event) {
    // The file is read when the page is first opened, not while the main window starts.
    if (!std::exchange(loaded_, true))
        runGuarded([this] { load(dataPath_); });
    QWidget::showEvent(event);
}

void ChordChart::load(const QString &path) {
    try {
        // data_ holds a value only after a successful load; every later method that reads it runs
        // only once load has succeeded.
        data_.emplace(ChordData::load(path));
    } catch (const ChordDataError &error) {
        Message->setText(QString::fromStdString(error.what()));
        Message->show();
        KeyBox->setEnabled(false);
        TypeBox->setEnabled(false);
        return;
    }
    // The boxes are filled before the signals are connected, so the first item's selection
    // triggers nothing; keyChosen is then called once by hand.
    KeyBox->addItems(data_->keys());
    connect(KeyBox, &QComboBox::currentIndexChanged, this, [this] { runGuarded([this] { keyChosen(); }); });
    connect(TypeBox, &QComboBox::currentIndexChanged, this, [this] { runGuarded([this] { showChord(); }); });
    keyChosen();
}

void ChordChart::keyChosen() {
    // The chord types the key has; the type chosen before stays chosen when the key has it too.
    const QString chosen = TypeBox->currentData().toString();
    {
        // Signals are blocked so that clearing and refilling the box does not rebuild the diagrams
        // at every intermediate index; showChord runs once, afterwards.
        const QSignalBlocker blocker(TypeBox);
        TypeBox->clear();
        for (const QString &suffix : data_->suffixes(KeyBox->currentText()))
            TypeBox->addItem(suffix, suffix);
        // findData gives -1 when the new key lacks the old type, and max turns that into 0, the
        // key's first type.
        TypeBox->setCurrentIndex(std::max(0, TypeBox->findData(chosen)));
    }
    showChord();
}

void ChordChart::showChord() {
    // The previous diagrams are deleted outright, which also takes them out of the layout.
    qDeleteAll(diagrams_);
    diagrams_.clear();
    const QString key = KeyBox->currentText();
    const QString suffix = TypeBox->currentData().toString();
    const QList<ChordVoicing> voicings = data_->voicings(key, suffix);
    // No voicings for the choice shows the message and leaves the row empty; otherwise the message
    // is hidden and emptied.
    Message->setVisible(voicings.isEmpty());
    Message->setText(voicings.isEmpty() ? QStringLiteral("没有这个和弦的指法。") : QString());
    for (qsizetype i = 0; i < voicings.size(); ++i) {
        auto *diagram = new ChordDiagram(ChordData::chordName(key, suffix), voicings[i], diagramRow_);
        diagram->setObjectName(QStringLiteral("ChordDiagram%1").arg(i + 1));
        diagram->setAccessibleName(
            QStringLiteral("%1 %2 %3: %4").arg(key, suffix).arg(i + 1).arg(voicings[i].tabText()));
        connect(diagram, &QAbstractButton::clicked, this,
                [this, diagram] { runGuarded([this, diagram] { strum(diagram->voicing()); }); });
        diagramLayout_->addWidget(diagram);
        // Diagrams made after the row is already visible stay hidden unless shown explicitly.
        diagram->show();
        diagrams_.append(diagram);
    }
}

void ChordChart::strum(const ChordVoicing &voicing) {
    // The wave that string_ makes from the voicing's MIDI notes is played as one clip through the
    // audio service.
    audioService().playClip(string_.strumWave(voicing.midiNotes()));
}
