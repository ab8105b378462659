// The browser turning through the list of scores it was opened on: the page-turn keys at the end
// or the top of a picture, half pages, and the caption that says where the player is.
#include "FullScreenBrowser.h"

#include "AnnotationOverlay.h"
#include "BrowserRules.h"
#include "HandlerGuard.h"
#include "ObjectNames.h"
#include "PictureControl.h"
#include "ViewSettings.h"

#include <QAction>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace {
constexpr int captionMs = 2500;
} // namespace

void TForm3::createTurningParts() {
    NextImage = named(new TImage(Image1->parentWidget()), "NextImage");
    NextImage->setAccessibleName(QStringLiteral("下一首曲谱"));
    NextImage->setVisible(false);

    // Over the picture, apart from the canvas, so that it stays in sight while the picture scrolls.
    TurnCaption = named(new QLabel(this), "TurnCaption");
    TurnCaption->setAlignment(Qt::AlignCenter);
    TurnCaption->setStyleSheet(
        QStringLiteral("QLabel#TurnCaption { background: rgba(0, 0, 0, 170); color: white; "
                       "border-radius: 6px; padding: 8px 18px; font-size: 20px; }"));
    TurnCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    TurnCaption->setVisible(false);
    CaptionTimer = named(new QTimer(this), "CaptionTimer");
    CaptionTimer->setSingleShot(true);
    CaptionTimer->setInterval(captionMs);
    connect(CaptionTimer, &QTimer::timeout, this, guardedSlot(this, &TForm3::CaptionTimerTimer));
}

void TForm3::turnThrough(ScoreList scores, const QString &name) {
    scores_ = std::move(scores);
    shownName_ = name;
    if (scores_.count() > 0)
        showPlaceCaption();
}

bool TForm3::halfPageTurning() const {
    return HalfPageItem->isChecked();
}

void TForm3::HalfPageItemClick() {
    storeHalfPageTurning(HalfPageItem->isChecked());
}

void TForm3::turnPage(bool forward) {
    const QScrollBar *bar = ScrollBox1->verticalScrollBar();
    const bool atEdge = forward ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum();
    const TurnStep step = turnStep(forward, atEdge, onHalfPage(), halfPageTurning());
    switch (step) {
    case TurnStep::Scroll:
        scrollScreens(forward ? 1 : -1);
        return;
    case TurnStep::LaterAtTop:
        showScore(*std::exchange(halfPageLater_, std::nullopt), false);
        return;
    case TurnStep::EarlierAtBottom:
        leaveHalfPage();
        placePicture();
        ScrollBox1->verticalScrollBar()->setValue(ScrollBox1->verticalScrollBar()->maximum());
        showPlaceCaption();
        return;
    case TurnStep::NextAtTop:
    case TurnStep::PreviousAtBottom:
    case TurnStep::HalfToNext:
    case TurnStep::HalfToPrevious:
        break;
    }
    std::optional<std::pair<int, TurnedScore>> other = scores_.neighbour(forward ? 1 : -1);
    if (!other) {
        showEndCaption(forward);
        return;
    }
    std::pair<int, TurnedScore> shown{scores_.current(),
                                      TurnedScore{Image1->picture(), shownName_, markedId_}};
    switch (step) {
    case TurnStep::NextAtTop:
        showScore(std::move(*other), false);
        break;
    case TurnStep::PreviousAtBottom:
        showScore(std::move(*other), true);
        break;
    case TurnStep::HalfToNext:
        showHalfPage(std::move(shown), std::move(*other));
        break;
    default:
        showHalfPage(std::move(*other), std::move(shown));
        break;
    }
}

void TForm3::scrollOnOrTurn(int step) {
    QScrollBar *bar = ScrollBox1->verticalScrollBar();
    if (bar->value() < bar->maximum() || step <= 0) {
        bar->setValue(bar->value() + step);
        pastEnd_ = 0;
        return;
    }
    // The player reads the last screen at the pace of the scrolling before the page turns.
    pastEnd_ += step;
    if (pastEnd_ < ScrollBox1->viewport()->height() * 9 / 10)
        return;
    pastEnd_ = 0;
    if (onHalfPage()) {
        showScore(*std::exchange(halfPageLater_, std::nullopt), false);
        return;
    }
    if (std::optional<std::pair<int, TurnedScore>> next = scores_.neighbour(1)) {
        showScore(std::move(*next), false);
        return;
    }
    // Without a list there is nothing to turn to, and the picture stays at its end as it always did.
    if (scores_.count() == 0)
        return;
    SpeedButton5->setChecked(false);
    showEndCaption(true);
}

void TForm3::showEndCaption(bool forward) {
    // The first or the last score stays; the caption says so when there is a list.
    if (scores_.count() > 0)
        showCaption(QStringLiteral("%1  %2").arg(forward ? QStringLiteral("已是最后一首")
                                                         : QStringLiteral("已是第一首"),
                                                 scorePlace(scores_.current(), scores_.count())));
}

void TForm3::showScore(std::pair<int, TurnedScore> score, bool atBottom) {
    leaveHalfPage();
    scores_.setCurrent(score.first);
    shownName_ = score.second.name;
    Image1->setPicture(std::move(score.second.picture));
    showMarksOn(*MarkOverlay, score.second.nodeId);
    // A new score comes at its own size unless a fitting mode sizes it.
    if (viewMode_ == ViewMode::Natural || viewMode_ == ViewMode::Free)
        showNaturalSize(*Image1, zoomLimits_);
    updateHint();
    placePicture();
    QScrollBar *bar = ScrollBox1->verticalScrollBar();
    bar->setValue(atBottom ? bar->maximum() : bar->minimum());
    ScrollBox1->horizontalScrollBar()->setValue(0);
    showPlaceCaption();
}

void TForm3::showHalfPage(std::pair<int, TurnedScore> earlier, std::pair<int, TurnedScore> later) {
    const bool forward = earlier.first == scores_.current();
    if (!forward) {
        scores_.setCurrent(earlier.first);
        shownName_ = earlier.second.name;
        Image1->setPicture(std::move(earlier.second.picture));
        showMarksOn(*MarkOverlay, earlier.second.nodeId);
        if (viewMode_ == ViewMode::Natural || viewMode_ == ViewMode::Free)
            showNaturalSize(*Image1, zoomLimits_);
        updateHint();
    }
    NextImage->setPicture(later.second.picture);
    NextImage->setVisible(true);
    showMarksOn(*NextMarkOverlay, later.second.nodeId);
    const QString laterName = later.second.name;
    const int laterIndex = later.first;
    halfPageLater_ = std::move(later);
    placePicture();
    QScrollBar *bar = ScrollBox1->verticalScrollBar();
    bar->setValue(bar->maximum());
    // The caption names the score coming into sight.
    if (forward)
        showCaption(QStringLiteral("%1  %2").arg(laterName, scorePlace(laterIndex, scores_.count())));
    else
        showPlaceCaption();
}

void TForm3::leaveHalfPage() {
    halfPageLater_.reset();
    NextImage->clearPicture();
    NextImage->setVisible(false);
    NextMarkOverlay->clearLayer();
}

void TForm3::showPlaceCaption() {
    showCaption(QStringLiteral("%1  %2").arg(shownName_, scorePlace(scores_.current(), scores_.count())));
}

void TForm3::showCaption(const QString &text) {
    TurnCaption->setText(text.trimmed());
    TurnCaption->adjustSize();
    placeCaption();
    TurnCaption->raise();
    TurnCaption->setVisible(true);
    CaptionTimer->start();
}

// Centred on the window, not on the picture's box: the first caption comes before the window has
// grown to the screen and its layout has caught up.
void TForm3::placeCaption() {
    if (!TurnCaption)
        return;
    TurnCaption->move((width() - TurnCaption->width()) / 2, ScrollBox1->y() + 24);
}

void TForm3::CaptionTimerTimer() {
    TurnCaption->setVisible(false);
}

void TForm3::updateHint() {
    setToolTip(browserHint(Image1->picture().width(), Image1->picture().height()));
    Image1->setToolTip(toolTip());
}
