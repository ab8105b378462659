/*
 * Builds the two password dialogs from shared helpers. Each dialog gets the same drawn key
 * picture, masked fields that stop at 20 characters, and a button row whose default first button
 * accepts and whose second rejects. TLogonForm puts one field beside its label and keeps a prompt
 * line hidden until setPrompt gives it text. TPassForm stacks the old, new and confirmation fields
 * in a form beside the picture. Neither dialog checks what is typed: the result code only says
 * which button closed it.
 */
#include "PasswordDialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int maximumTypedLength = 20;
// With CustomizeWindowHint only the listed title-bar parts appear, so the dialogs get a title, a
// system menu and a minimize button but no close button.
constexpr Qt::WindowFlags dialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint;

// A key, drawn for the dialogs' picture.
QPixmap keyPicture() {
    // Each call paints a new picture on a transparent ground; its size matches the fixed size of
    // the label that shows it.
    QPixmap picture(48, 48);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x8a, 0x6a, 0x10), 2));
    painter.setBrush(QColor(0xf0, 0xc8, 0x40));
    painter.drawEllipse(QRectF(6, 6, 18, 18));
    painter.drawRect(QRectF(22, 13, 20, 5));
    painter.drawRect(QRectF(34, 18, 4, 7));
    painter.drawRect(QRectF(28, 18, 3, 5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(11, 11, 7, 7));
    return picture;
}

// Each field hides what is typed and refuses characters past maximumTypedLength; the accessible
// name stands in for the label a screen reader would otherwise lack.
QLineEdit *passwordEdit(QWidget *parent, const char *name, const QString &accessibleName) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(maximumTypedLength);
    edit->setAccessibleName(accessibleName);
    return edit;
}

QLabel *picture(QWidget *parent) {
    auto *label = new QLabel(parent);
    // Both dialogs name their picture Image1, so each has one child by that name.
    label->setObjectName(QStringLiteral("Image1"));
    label->setPixmap(keyPicture());
    label->setFixedSize(48, 48);
    return label;
}

// Connects the pair to accept and reject and right-aligns them on a new row appended to into; each
// constructor calls it after its other rows, so the buttons come last.
void addButtons(QDialog *dialog, QPushButton *ok, QPushButton *cancel, QBoxLayout *into) {
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    cancel->setObjectName(QStringLiteral("Button2"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    into->addLayout(row);
}

} // namespace

TLogonForm::TLogonForm(QWidget *parent)
    : QDialog(parent, dialogFlags), Image1(picture(this)), Label2(new QLabel(this)),
      Label1(new QLabel(QStringLiteral("密码:"), this)),
      Edit1(passwordEdit(this, "Edit1", QStringLiteral("密码"))),
      Button1(new QPushButton(QStringLiteral("确定"), this)),
      Button2(new QPushButton(QStringLiteral("取消"), this)) {
    setObjectName(QStringLiteral("LogonForm"));
    setMinimumSize(202, 88);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont labelFont = Label1->font();
    labelFont.setPixelSize(15);
    Label1->setFont(labelFont);
    Label1->setBuddy(Edit1);
    auto *row = new QHBoxLayout;
    row->addWidget(Image1);
    row->addWidget(Label1);
    row->addWidget(Edit1, 1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    // Hidden until setPrompt supplies text, so a dialog without a prompt gives the line no room.
    Label2->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addLayout(row);
    addButtons(this, Button1, Button2, layout);
    Edit1->setFocus();
}

void TLogonForm::setPrompt(const QString &text) {
    Label2->setText(text);
    // An empty text hides the line again: setPrompt with an empty string after a prompt removes it
    // from the layout.
    Label2->setVisible(!text.isEmpty());
    // The field is named by what it opens, for a screen reader as for the eye.
    Edit1->setAccessibleDescription(text);
}

TPassForm::TPassForm(QWidget *parent)
    : QDialog(parent, dialogFlags), Image1(picture(this)),
      Edit1(passwordEdit(this, "Edit1", QStringLiteral("旧密码"))),
      Edit2(passwordEdit(this, "Edit2", QStringLiteral("新密码"))),
      Edit3(passwordEdit(this, "Edit3", QStringLiteral("确认密码"))),
      Button1(new QPushButton(QStringLiteral("确定"), this)),
      Button2(new QPushButton(QStringLiteral("取消"), this)) {
    setObjectName(QStringLiteral("PassForm"));
    setWindowTitle(QStringLiteral("密码设定"));
    setMinimumSize(263, 110);
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("旧密码:"), Edit1);
    fields->addRow(QStringLiteral("新密码:"), Edit2);
    fields->addRow(QStringLiteral("确认密码:"), Edit3);
    auto *row = new QHBoxLayout;
    // The picture keeps to the top of the row while the three-field form takes the extra width.
    row->addWidget(Image1, 0, Qt::AlignTop);
    row->addLayout(fields, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    addButtons(this, Button1, Button2, layout);
    // The old password is asked for first, so the focus starts there.
    Edit1->setFocus();
}
