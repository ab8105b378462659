/*
 * Defines a dialog of on-frame drawing settings that forwards caption text, placement and
 * transparency, a shape rectangle and inverted colours to TCaptureEngine as each control changes.
 * The picture-copy box and scale slider, and the undo box, go to the engine not at all; they emit
 * pictureChanged and strokesUndone instead. Shape1->bounds keeps the rectangle the four shape
 * fields edit, and applyShape sends it whole. FormCreate runs once all handlers are connected, and
 * enableFor switches the caption and shape controls together.
 */
#include "TForm_DrawOverFrames.h"

#include "FieldNumber.h"
#include "HandlerGuard.h"
#include "OverlayTypes.h"
#include "Placement.h"
#include "TCaptureEngine.h"
#include "TForm_MainDemo.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>

namespace {

// The caption's design text: the variables the engine expands, one per line.
const char *const captionLines[] = {"可用变量：",
                                    "当前日期: %now_MMDDYY%",
                                    "or 当前日期: %now_DDMMYY%",
                                    "当前时间: %now_24H%",
                                    "or 当前时间: %now_AMPM%",
                                    "时间码: %time_code%",
                                    "帧数: %frame_count%",
                                    "时间 (完整): %time_full%",
                                    "时间 (秒): %time_sec%",
                                    "时间 (毫秒): %time_ns%"};

// The picture shipped with the dialog, 93 × 88: a framed sun over a horizon, easy to spot on a frame.
QImage shippedPicture() {
    // 93 × 88 sky, with ground from row 58 down, a sun of radius 18 centred at (46, 34), and a
    // white frame.
    QImage picture(93, 88, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 200));
    QPainter painter(&picture);
    painter.fillRect(0, 58, 93, 30, QColor(30, 150, 60));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 210, 40));
    painter.drawEllipse(QPoint(46, 34), 18, 18);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    // A 91 × 86 rectangle at (1, 1) keeps the 2-pixel pen inside the 93 × 88 picture.
    painter.drawRect(1, 1, 91, 86);
    return picture;
}

QLineEdit *field(QWidget *parent, const char *name, const QString &text, int left, int top, int width) {
    // Every field is 21 pixels high.
    return place(new QLineEdit(text, parent), name, left, top, width, 21);
}

QCheckBox *box(QWidget *parent, const char *name, const QString &caption, int left, int top, int width = 60) {
    // Check boxes are 17 high and 60 wide unless a width is given.
    return place(new QCheckBox(caption, parent), name, left, top, width, 17);
}

} // namespace

TShape::TShape(QWidget *parent) : QWidget(parent) {}

void TShape::paintEvent(QPaintEvent *) {
    // A default-constructed TShapeOnFrame supplies the pen and brush, the same defaults applyShape
    // sends for frames.
    const TShapeOnFrame look;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(look.pen);
    painter.setBrush(look.brush);
    // A half-pixel inset keeps the outline from being cut at the widget's edge. Corner radii are
    // an eighth of each side: about 9 × 6 for the 73 × 49 sample.
    const QRectF inside = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(inside, inside.width() / 8, inside.height() / 8);
}

TForm_DrawOverFrames::TForm_DrawOverFrames(TCaptureEngine *engine, QWidget *parent)
    : QDialog(parent), engine_(engine), picture_(shippedPicture()) {
    // The same font as the owner, as a separate window does not take it on its own.
    setFont(parent->font());
    setObjectName(QStringLiteral("Form_DrawOverFrames"));
    setWindowTitle(QStringLiteral("录制帧"));
    setFixedSize(672, 292);

    auto *text = place(new QGroupBox(QStringLiteral("字幕"), this), "GroupBox1", 8, 8, 300, 276);
    CheckBox6 = box(text, "CheckBox6", QStringLiteral("启用"), 10, 20);
    CheckBox10 = box(text, "CheckBox10", QStringLiteral("透明"), 80, 20);
    RadioGroup2 =
        new TRadioGroup(QStringLiteral("位置"),
                        {QStringLiteral("左边"), QStringLiteral("居中"), QStringLiteral("右边")}, 3, text);
    place(RadioGroup2, "RadioGroup2", 10, 42, 280, 42);
    // Item order must match TTextOnFrameAlign, since RadioGroup2Click casts the index straight to
    // it.
    RadioGroup2->setItemIndex(0);
    Memo2 = place(new QPlainTextEdit(text), "Memo2", 10, 90, 280, 148);
    QStringList lines;
    for (const char *line : captionLines)
        lines << QString::fromUtf8(line);
    // Set before Memo2 is connected, so this fill writes nothing; FormCreate sends it instead.
    Memo2->setPlainText(lines.join(QLatin1Char('\n')));
    placeCaption(text, QStringLiteral("左端 "), 10, 248);
    Edit7 = field(text, "Edit7", QStringLiteral("5"), 42, 245, 40);
    placeCaption(text, QStringLiteral("顶端 "), 90, 248);
    Edit14 = field(text, "Edit14", QStringLiteral("5"), 122, 245, 40);
    placeCaption(text, QStringLiteral("宽度"), 170, 248);
    Edit15 = field(text, "Edit15", QStringLiteral("2000"), 202, 245, 50);

    auto *shape = place(new QGroupBox(QStringLiteral("形状绘图"), this), "GroupBox2", 316, 8, 190, 132);
    CheckBox11 = box(shape, "CheckBox11", QStringLiteral("启用"), 10, 20);
    Shape1 = place(new TShape(shape), "Shape1", 100, 16, 73, 49);
    placeCaption(shape, QStringLiteral("左       上        宽       高     "), 10, 76);
    Edit19 = field(shape, "Edit19", QStringLiteral("10"), 10, 96, 38);
    Edit18 = field(shape, "Edit18", QStringLiteral("10"), 52, 96, 38);
    Edit16 = field(shape, "Edit16", QStringLiteral("60"), 94, 96, 38);
    Edit17 = field(shape, "Edit17", QStringLiteral("40"), 136, 96, 38);
    // Matches the four fields' starting text, set directly because their change handlers are not
    // connected yet.
    Shape1->bounds = QRect(10, 10, 60, 40);

    auto *copy = place(new QGroupBox(QStringLiteral("拷贝位图"), this), "GroupBox3", 514, 8, 150, 196);
    // The label is exactly the picture's size.
    Image1 = place(new QLabel(copy), "Image1", 8, 20, picture_.width(), picture_.height());
    Image1->setPixmap(QPixmap::fromImage(picture_));
    CheckBox1 = box(copy, "CheckBox1", QStringLiteral("允许"), 8, 114);
    placeCaption(copy, QStringLiteral("大小:"), 8, 140);
    TrackBar1 = place(new QSlider(Qt::Vertical, copy), "TrackBar1", 112, 16, 26, 150);
    // The scale is in percent, 0 to 300, with 100 as the picture's own size; Edit11 shows it
    // read-only.
    TrackBar1->setRange(0, 300);
    TrackBar1->setValue(100);
    Edit11 = field(copy, "Edit11", QStringLiteral("100%"), 8, 164, 46);
    Edit11->setReadOnly(true);
    Button18 = place(new QPushButton(QStringLiteral("rst"), copy), "Button18", 60, 163, 36, 23);

    auto *mouse = place(new QGroupBox(QStringLiteral("鼠标绘图"), this), "GroupBox4", 316, 148, 190, 70);
    CheckBox2 = box(mouse, "CheckBox2", QStringLiteral("启用"), 10, 22);
    CheckBox3 = box(mouse, "CheckBox3", QStringLiteral("撒消绘图"), 10, 44, 120);

    auto *mono = place(new QGroupBox(QStringLiteral("黑白"), this), "GroupBox5", 316, 226, 190, 56);
    CheckBox4 = box(mono, "CheckBox4", QStringLiteral("启用"), 10, 24);

    // Small helpers that route a box's clicks or a field's edits through guardedSlot to a member
    // handler.
    auto clicked = [this](QCheckBox *check, void (TForm_DrawOverFrames::*handler)()) {
        connect(check, &QCheckBox::clicked, this, guardedSlot(this, handler));
    };
    auto edited = [this](QLineEdit *edit, void (TForm_DrawOverFrames::*handler)()) {
        connect(edit, &QLineEdit::textChanged, this, guardedSlot(this, handler));
    };
    clicked(CheckBox4, &TForm_DrawOverFrames::CheckBox4Click);
    clicked(CheckBox6, &TForm_DrawOverFrames::CheckBox6Click);
    clicked(CheckBox10, &TForm_DrawOverFrames::CheckBox10Click);
    clicked(CheckBox11, &TForm_DrawOverFrames::CheckBox11Click);
    clicked(CheckBox3, &TForm_DrawOverFrames::CheckBox3Click);
    // The main window reads the box when it draws; its drawing changes with it.
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm_DrawOverFrames::pictureChanged);
    connect(RadioGroup2, &TRadioGroup::clicked, this,
            guardedSlot(this, &TForm_DrawOverFrames::RadioGroup2Click));
    connect(Memo2, &QPlainTextEdit::textChanged, this, guardedSlot(this, &TForm_DrawOverFrames::Memo2Change));
    edited(Edit7, &TForm_DrawOverFrames::Edit7Change);
    edited(Edit14, &TForm_DrawOverFrames::Edit14Change);
    edited(Edit15, &TForm_DrawOverFrames::Edit15Change);
    edited(Edit19, &TForm_DrawOverFrames::Edit19Change);
    edited(Edit18, &TForm_DrawOverFrames::Edit18Change);
    edited(Edit16, &TForm_DrawOverFrames::Edit16Change);
    edited(Edit17, &TForm_DrawOverFrames::Edit17Change);
    connect(TrackBar1, &QSlider::valueChanged, this,
            guardedSlot(this, &TForm_DrawOverFrames::TrackBar1Change));
    connect(Button18, &QPushButton::clicked, this, guardedSlot(this, &TForm_DrawOverFrames::Button18Click));
    // Runs last: its setChecked calls raise no clicked signal, so it changes no engine state
    // beyond the two calls it makes itself.
    FormCreate();
}

namespace {
// The memo's text as the engine takes a caption: each line ended by CR LF.
QString captionText(const QPlainTextEdit *memo) {
    QString text;
    // Every line, the last included, ends in CR LF: "a\nb" becomes "a\r\nb\r\n", and an empty memo
    // becomes "\r\n".
    for (const QString &line : memo->toPlainText().split(QLatin1Char('\n')))
        text += line + QStringLiteral("\r\n");
    return text;
}
} // namespace

void TForm_DrawOverFrames::FormCreate() {
    // The boxes take the engine's current flags, then the memo's caption is pushed and the enabled
    // flag re-sent.
    CheckBox4->setChecked(engine_->InvertedColors);
    CheckBox6->setChecked(engine_->TextOnFrameEnabled);
    CheckBox10->setChecked(engine_->TextOnFrameTransparent);
    engine_->setTextOnFrameString(captionText(Memo2));
    engine_->setTextOnFrameEnabled(CheckBox6->isChecked());
}

void TForm_DrawOverFrames::CheckBox4Click() {
    engine_->setInvertedColors(CheckBox4->isChecked());
}

void TForm_DrawOverFrames::CheckBox6Click() {
    // The text is sent again before enabling, so the engine draws the memo as it stands.
    engine_->setTextOnFrameString(captionText(Memo2));
    engine_->setTextOnFrameEnabled(CheckBox6->isChecked());
}

void TForm_DrawOverFrames::CheckBox10Click() {
    engine_->setTextOnFrameTransparent(CheckBox10->isChecked());
}

void TForm_DrawOverFrames::RadioGroup2Click() {
    engine_->setTextOnFrameAlign(static_cast<TTextOnFrameAlign>(RadioGroup2->itemIndex()));
}

void TForm_DrawOverFrames::Memo2Change() {
    engine_->setTextOnFrameString(captionText(Memo2));
}

void TForm_DrawOverFrames::Edit7Change() {
    // Runs on every keystroke. Text that is not a whole number, such as "" or "5a", sends 0.
    engine_->setTextOnFrame_Left(fieldNumber(Edit7, 0));
}

void TForm_DrawOverFrames::Edit14Change() {
    engine_->setTextOnFrame_Top(fieldNumber(Edit14, 0));
}

void TForm_DrawOverFrames::Edit15Change() {
    // Labelled "宽度", but it has always set the caption's right edge.
    engine_->setTextOnFrame_Right(fieldNumber(Edit15, 0));
}

void TForm_DrawOverFrames::CheckBox11Click() {
    // The fields move the shape over the frames, not within the dialog.
    Shape1->hide();
    engine_->setShapeOnFrameEnabled(CheckBox11->isChecked());
    // Each call sends the whole shape, so the engine gets it four times, the last with all four
    // fields applied.
    Edit19Change();
    Edit18Change();
    Edit16Change();
    Edit17Change();
}

void TForm_DrawOverFrames::Edit19Change() {
    // moveLeft keeps the width. With bounds (10, 10, 60, 40), typing 25 gives left 25, width still
    // 60.
    Shape1->bounds.moveLeft(fieldNumber(Edit19, 0));
    applyShape();
}

void TForm_DrawOverFrames::Edit18Change() {
    Shape1->bounds.moveTop(fieldNumber(Edit18, 0));
    applyShape();
}

void TForm_DrawOverFrames::Edit16Change() {
    // setWidth keeps the left edge and changes only the right.
    Shape1->bounds.setWidth(fieldNumber(Edit16, 0));
    applyShape();
}

void TForm_DrawOverFrames::Edit17Change() {
    Shape1->bounds.setHeight(fieldNumber(Edit17, 0));
    applyShape();
}

void TForm_DrawOverFrames::applyShape() {
    // Only the bounds come from the dialog; the pen and brush stay at TShapeOnFrame's defaults.
    TShapeOnFrame shape;
    shape.bounds = Shape1->bounds;
    engine_->setShapeOnFrame(shape);
}

void TForm_DrawOverFrames::TrackBar1Change() {
    // For example, a slider at 150 shows "150%".
    Edit11->setText(QString::number(TrackBar1->value()) + QLatin1Char('%'));
    emit pictureChanged();
}

void TForm_DrawOverFrames::Button18Click() {
    // Raises valueChanged, and so TrackBar1Change, only when the slider is not already at 100.
    TrackBar1->setValue(100);
}

void TForm_DrawOverFrames::CheckBox3Click() {
    emit strokesUndone();
}

void TForm_DrawOverFrames::enableFor(bool frameGrabberOn) {
    // The picture-copy, mouse-drawing and black-and-white controls are left as they are.
    for (QWidget *control :
         std::initializer_list<QWidget *>{CheckBox6, CheckBox10, RadioGroup2, Memo2, Edit7, Edit14, Edit15,
                                          CheckBox11, Edit19, Edit18, Edit16, Edit17})
        control->setEnabled(frameGrabberOn);
}
