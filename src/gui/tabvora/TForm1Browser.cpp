// Opening the full-screen browser from the main window.
#include "TForm1.h"

#include "BrowserRules.h"
#include "BusyState.h"
#include "Dialogs.h"
#include "FullScreenBrowser.h"
#include "PictureControl.h"

void TForm1::Image1Click() {
    // The browser's modal loop would hold back the end of running work, its message and picture.
    if (busy_->running())
        return;
    if (!Image1->hasPicture()) {
        showMessage(QStringLiteral("请选择一个有效的曲谱"));
        return;
    }
    // Bitmaps open nothing; JPEG and GIF pictures open in the browser.
    if (!browsableFormat(shownPictureBytes))
        return;
    TForm3 browser(Image1->picture(), this);
    browser.setToolTip(browserHint(browser.Image1->width(), browser.Image1->height()));
    browser.Image1->setToolTip(browser.toolTip());
    Dialogs::current().execModal(browser);
}

void TForm1::openBrowserOn(const ScoreSequence &sequence, int index) {
    if (index < 0 || index >= sequence.nodeIds.size())
        return;
    ShowNode(sequence.nodeIds.at(index));
    Image1Click();
}
