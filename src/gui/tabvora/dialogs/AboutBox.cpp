#include "AboutBox.h"

#include "Dialogs.h"
#include "HandlerGuard.h"
#include "ObjectNames.h"
#include "ProgramPicture.h"
#include "ServerAddress.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>

#include <algorithm>

namespace {
// The original box's 213 pixels, and a line of third-party licences below its panel.
constexpr int boxHeight = 270;

QLabel *textLabel(QWidget *parent, const QString &text) {
    auto *label = new QLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
} // namespace

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral(" 关于"));
    setFixedSize(298, boxHeight);
    QFont boxFont(QStringLiteral("宋体"));
    boxFont.setPixelSize(13);
    setFont(boxFont);

    // Laid out by position like the original box, so that it fits its fixed size in every skin.
    outer_ = named(new QFrame(this), "Panel1");
    outer_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    outer_->setGeometry(8, 8, 282, 164);
    auto *inner = new QFrame(outer_);
    inner_ = inner;
    inner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    inner->setGeometry(4, 4, 274, 156);

    ProgramIcon = named(new QLabel(inner), "ProgramIcon");
    ProgramIcon->setGeometry(8, 8, 65, 65);
    ProgramIcon->setPixmap(QPixmap::fromImage(programPicture(65)));
    ProgramIcon->setAccessibleName(QStringLiteral("Tabvora"));

    ProductName = named(textLabel(inner, QStringLiteral("TabvoraV4.0")), "ProductName");
    QFont titleFont(QStringLiteral("黑体"));
    titleFont.setPixelSize(24);
    titleFont.setBold(true);
    ProductName->setFont(titleFont);
    ProductName->setGeometry(84, 10, 184, 32);
    Version = named(textLabel(inner, QStringLiteral("版本：Version 4.0")), "Version");
    Version->setGeometry(84, 48, 184, 18);

    int lineTop = 80;
    for (const QString &line :
         {QStringLiteral("作者：Tabvora 开发小组"), QStringLiteral("用户交流群：请在官方主页上加入"),
          QStringLiteral("意见与建议：请在官方主页上留言")}) {
        textLabel(inner, line)->setGeometry(8, lineTop, 262, 17);
        lineTop += 18;
    }
    auto *siteName = textLabel(inner, QStringLiteral("Fretmoor网站"));
    siteName->setGeometry(8, lineTop, 84, 17);

    const QString homePage = serverAddress() + QLatin1Char('/');
    // A link-looking button: it opens with the mouse and with the keyboard alike.
    Label3 = named(new QPushButton(homePage, inner), "Label3");
    Label3->setFlat(true);
    // Blue through the palette, so that a skin's text colour wins and the link stays readable on a
    // dark skin; the rest of the link's look is its own.
    QPalette blue = Label3->palette();
    blue.setColor(QPalette::ButtonText, QColor(Qt::blue));
    Label3->setPalette(blue);
    Label3->setStyleSheet(QStringLiteral("QPushButton { text-decoration: underline; border: none; "
                                         "padding: 0; text-align: left; background: transparent; }"));
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->setAccessibleName(QStringLiteral("Fretmoor网站"));
    Label3->setAccessibleDescription(homePage);
    Label3->setGeometry(92, lineTop, 178, 17);
    connect(Label3, &QPushButton::clicked, this, guardedSlot(this, &TAboutBox::Label3Click));

    // The score view's renderer, font and sounds come from others, under their own licences (the
    // licence files are installed beside them, in score/alphatab/).
    ThirdParty = named(textLabel(this, QStringLiteral("谱面显示：alphaTab 1.8.4（MPL-2.0）\n"
                                                      "Bravura 字体（SIL OFL 1.1）\n"
                                                      "SONiVOX 音色库（Apache-2.0）")),
                       "ThirdParty");
    ThirdParty->setGeometry(12, 176, 274, 54);
    ThirdParty->setAccessibleName(QStringLiteral("第三方组件及许可证"));

    OKButton = named(new QPushButton(QStringLiteral("确 定"), this), "OKButton");
    OKButton->setDefault(true);
    OKButton->setGeometry(111, boxHeight - 33, 75, 25);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    fitTheLink();
}

void TAboutBox::fitTheLink() {
    constexpr int linkWidth = 178;
    const int lacking = std::max(0, Label3->fontMetrics().horizontalAdvance(Label3->text()) + 4 - linkWidth);
    setFixedSize(298 + lacking, boxHeight);
    outer_->resize(282 + lacking, 164);
    inner_->resize(274 + lacking, 156);
    Label3->resize(linkWidth + lacking, Label3->height());
    OKButton->move((width() - OKButton->width()) / 2, OKButton->y());
}

void TAboutBox::Label3Click() {
    Dialogs::current().openInBrowser(QUrl(Label3->text()), noBrowserText());
}
