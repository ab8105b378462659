#include "FullScreenBrowser.h"
#include "LibraryBuilder.h"
#include "MainWindowFixture.h"
#include "PictureControl.h"

#include "AudioService.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

namespace {

class BrowserTest : public MainWindowFixture {
protected:
    std::unique_ptr<TForm3> openBrowser(QSize size = {300, 2000}) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::white);
        auto browser = std::make_unique<TForm3>(picture);
        browser->resize(400, 300);
        browser->show();
        QCoreApplication::processEvents();
        return browser;
    }
};

TEST_F(BrowserTest, OpensOnlyForJpegAndGifPictures) {
    LibraryBuilder library(folder.libraryPath());
    const int bitmap =
        library.picture(0, QStringLiteral("bmp"), QStringLiteral(".bmp"), encodedPicture({4, 3}, "BMP"));
    const int jpeg =
        library.picture(0, QStringLiteral("jpg"), QStringLiteral(".jpg"), encodedPicture({40, 30}, "JPG"));
    TForm1 &window = openWindow();

    window.Image1Click();
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("请选择一个有效的曲谱")});

    window.ShowNode(bitmap);
    window.Button3->click();
    EXPECT_EQ(dialogs->calls.size(), 1u);

    QString caption, hint;
    QSize shown;
    dialogs->modals.push_back([&](QDialog &dialog) {
        auto &browser = static_cast<TForm3 &>(dialog);
        caption = browser.windowTitle();
        hint = browser.Image1->toolTip();
        shown = browser.Image1->size();
        return int(QDialog::Rejected);
    });
    window.ShowNode(jpeg);
    window.Button3->click();
    EXPECT_EQ(caption, QStringLiteral("浏览曲谱"));
    EXPECT_EQ(hint, QStringLiteral("曲谱图片大小：40 X 30     单击关闭"));
    EXPECT_EQ(shown, QSize(40, 30));
}

TEST_F(BrowserTest, RefusedSpeedsShowTheMessageAndSoundNothing) {
    auto browser = openBrowser();
    for (const char *speed : {"1", "220", "0", "-3", ""}) {
        dialogs->calls.clear();
        browser->Edit1->setText(QString::fromUtf8(speed));
        browser->SpeedButton4->setChecked(true);
        browser->SpeedButton4Click();
        EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("请输入一个有效的数值，在1到220之间")})
            << speed;
        EXPECT_FALSE(browser->Timer2->isActive()) << speed;
        EXPECT_TRUE(browser->SpeedButton4->isChecked()) << speed;
        browser->SpeedButton4->setChecked(false);
    }
}

TEST_F(BrowserTest, MetronomeStartsWithTheIntervalAndStopsWhenReleased) {
    auto browser = openBrowser();
    browser->Edit1->setText(QStringLiteral("160"));
    browser->SpeedButton4->click();
    EXPECT_EQ(browser->Label1->text(), QStringLiteral("375"));
    EXPECT_EQ(browser->Timer2->interval(), 375);
    EXPECT_TRUE(browser->Timer2->isActive());

    // A new speed waits for the switch to be pressed again.
    browser->Edit1->setText(QStringLiteral("60"));
    browser->Timer2Timer();
    EXPECT_EQ(browser->Timer2->interval(), 375);

    browser->SpeedButton4->click();
    EXPECT_FALSE(browser->Timer2->isActive());
}

TEST_F(BrowserTest, MetronomeTickPlaysTheChosenSound) {
    auto browser = openBrowser();
    QSignalSpy started(&audioService(), &AudioService::clipStarted);
    browser->SpeedButton4->setChecked(true);
    browser->Timer2Timer();
    ASSERT_TRUE(started.wait(5000));
}

TEST_F(BrowserTest, TheTwoSwitchesExcludeEachOther) {
    auto browser = openBrowser();
    browser->SpeedButton4->click();
    EXPECT_TRUE(browser->Timer2->isActive());
    browser->SpeedButton5->click();
    EXPECT_FALSE(browser->SpeedButton4->isChecked());
    EXPECT_TRUE(browser->Timer1->isActive());
    // The metronome falls silent at its next tick.
    browser->Timer2Timer();
    EXPECT_FALSE(browser->Timer2->isActive());

    browser->SpeedButton4->click();
    EXPECT_FALSE(browser->SpeedButton5->isChecked());
    const int before = browser->ScrollBox1->verticalScrollBar()->value();
    browser->Timer1Timer();
    EXPECT_EQ(browser->ScrollBox1->verticalScrollBar()->value(), before);
}

TEST_F(BrowserTest, ScrollingAddsTheSliderPositionEachTick) {
    auto browser = openBrowser();
    QScrollBar *bar = browser->ScrollBox1->verticalScrollBar();
    browser->SpeedButton5->click();
    const struct {
        int speed;
        int expected;
    } steps[] = {{0, 0}, {10, 10}, {10, 20}, {2, 22}};
    for (const auto &step : steps) {
        browser->TrackBar1->setValue(step.speed);
        browser->Timer1Timer();
        EXPECT_EQ(bar->value(), step.expected) << step.speed;
    }
    bar->setValue(bar->maximum());
    browser->Timer1Timer();
    EXPECT_EQ(bar->value(), bar->maximum());

    auto small = openBrowser({50, 50});
    small->SpeedButton5->click();
    small->TrackBar1->setValue(10);
    small->Timer1Timer();
    EXPECT_EQ(small->ScrollBox1->verticalScrollBar()->value(), 0);
}

TEST_F(BrowserTest, WheelZoomAndDragging) {
    auto browser = openBrowser({300, 2000});
    browser->FormMouseWheel(-120);
    EXPECT_EQ(browser->ScrollBox1->verticalScrollBar()->value(), 8);
    browser->FormMouseWheel(120);
    EXPECT_EQ(browser->ScrollBox1->verticalScrollBar()->value(), 0);

    browser->SpeedButton1Click();
    EXPECT_EQ(browser->Image1->size(), QSize(375, 2500));
    browser->SpeedButton2Click();
    EXPECT_EQ(browser->Image1->size(), QSize(300, 2000));
    browser->SpeedButton3Click();
    EXPECT_TRUE(browser->Image1->autoSize());

    const QPoint start = browser->Image1->pos();
    browser->Image1DragOver(200, 300);
    EXPECT_EQ(browser->Image1->pos(), start + QPoint(200 - 300 / 2, 300 - 2000 / 12));
}

} // namespace
