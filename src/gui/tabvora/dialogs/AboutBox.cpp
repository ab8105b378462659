#include "AboutBox.h"

#include "Dialogs.h"
#include "HandlerGuard.h"
#include "ObjectNames.h"
#include "ProgramPicture.h"
#include "ServerAddress.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
QLabel *textLabel(QWidget *parent, const QString &text) {
    auto *label = new QLabel(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
} // namespace

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral(" 关于"));
    setFixedSize(298, 213);
    QFont boxFont(QStringLiteral("宋体"));
    boxFont.setPixelSize(13);
    setFont(boxFont);

    // A raised bevel with a lowered one inside, around everything but the button.
    auto *outer = named(new QFrame(this), "Panel1");
    outer->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto *inner = new QFrame(outer);
    inner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    (new QVBoxLayout(outer))->addWidget(inner);

    ProgramIcon = named(new QLabel(inner), "ProgramIcon");
    ProgramIcon->setFixedSize(65, 65);
    ProgramIcon->setPixmap(QPixmap::fromImage(programPicture(65)));
    ProgramIcon->setAccessibleName(QStringLiteral("Tabvora"));

    ProductName = named(textLabel(inner, QStringLiteral("TabvoraV4.0")), "ProductName");
    QFont titleFont(QStringLiteral("黑体"));
    titleFont.setPixelSize(24);
    titleFont.setBold(true);
    ProductName->setFont(titleFont);
    Version = named(textLabel(inner, QStringLiteral("版本：Version 4.0")), "Version");

    auto *heading = new QHBoxLayout;
    heading->addWidget(ProgramIcon);
    auto *names = new QVBoxLayout;
    names->addWidget(ProductName);
    names->addWidget(Version);
    heading->addLayout(names, 1);

    const QString homePage = serverAddress() + QLatin1Char('/');
    // A link-looking button: it opens with the mouse and with the keyboard alike.
    Label3 = named(new QPushButton(homePage, inner), "Label3");
    Label3->setFlat(true);
    Label3->setStyleSheet(QStringLiteral("QPushButton { color: blue; text-decoration: underline; border: "
                                         "none; padding: 0; text-align: left; }"));
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->setAccessibleName(QStringLiteral("Fretmoor网站"));
    Label3->setAccessibleDescription(homePage);
    connect(Label3, &QPushButton::clicked, this, guardedSlot(this, &TAboutBox::Label3Click));

    auto *site = new QHBoxLayout;
    site->addWidget(textLabel(inner, QStringLiteral("Fretmoor网站")));
    site->addWidget(Label3, 1);

    auto *text = new QVBoxLayout(inner);
    text->addLayout(heading);
    text->addWidget(textLabel(inner, QStringLiteral("作者：Tabvora 开发小组")));
    text->addWidget(textLabel(inner, QStringLiteral("用户交流群：请在官方主页上加入")));
    text->addWidget(textLabel(inner, QStringLiteral("意见与建议：请在官方主页上留言")));
    text->addLayout(site);

    OKButton = named(new QPushButton(QStringLiteral("确 定"), this), "OKButton");
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(outer, 1);
    layout->addLayout(buttons);
}

void TAboutBox::Label3Click() {
    Dialogs::current().openInBrowser(QUrl(Label3->text()));
}
