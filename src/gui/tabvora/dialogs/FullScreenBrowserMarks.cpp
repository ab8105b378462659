// Marks in the full-screen browser: drawn over the score (and over the later one of a half page),
// written in the marking mode (the key E or the picture's menu), stored through the main window.
#include "FullScreenBrowser.h"

#include "AnnotationOverlay.h"
#include "HandlerGuard.h"
#include "MarkToolBar.h"
#include "ObjectNames.h"
#include "PictureControl.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

void TForm3::createMarkParts() {
    MarkOverlay = new AnnotationOverlay(Image1);
    NextMarkOverlay = new AnnotationOverlay(NextImage);
    NextMarkOverlay->setObjectName(QStringLiteral("NextMarkOverlay"));
    MarkTools = new MarkToolBar(this);
    MarkTools->hide();
    // As wide as the window, whatever it holds: the tool bar folds what does not fit behind its
    // extension button instead of widening the window.
    MarkTools->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    if (auto *column = qobject_cast<QVBoxLayout *>(layout()))
        column->insertWidget(0, MarkTools);

    BrowserPopupMenu->addSeparator();
    MarkModeItem = named(new QAction(QStringLiteral("标注"), this), "MarkModeItem");
    MarkModeItem->setCheckable(true);
    MarkModeItem->setStatusTip(QStringLiteral("在曲谱上书写标注"));
    // The key is the browser's own (FormKeyDown), shown here.
    MarkModeItem->setShortcut(QKeySequence(Qt::Key_E));
    MarkModeItem->setShortcutVisibleInContextMenu(true);
    BrowserPopupMenu->addAction(MarkModeItem);
    MarkModeItem->setEnabled(false);

    connect(MarkModeItem, &QAction::triggered, this, [this] { runGuarded([this] { MarkModeClick(); }); });
    connect(MarkTools, &MarkToolBar::toolChanged, MarkOverlay, &AnnotationOverlay::setTool);
    connect(MarkTools->UndoMark, &QAction::triggered, this, [this] { MarkOverlay->undo(); });
    connect(MarkTools->RedoMark, &QAction::triggered, this, [this] { MarkOverlay->redo(); });
    connect(MarkTools->DoneMarking, &QAction::triggered, this,
            [this] { runGuarded([this] { setMarking(false); }); });
    connect(MarkOverlay, &AnnotationOverlay::edited, this, [this] {
        runGuarded([this] {
            if (marks_ && markedId_ != 0)
                marks_.store(markedId_, MarkOverlay->layer());
        });
    });
}

void TForm3::showMarks(MarkAccess access, int nodeId, bool shown) {
    marks_ = std::move(access);
    MarkModeItem->setEnabled(bool(marks_));
    for (AnnotationOverlay *overlay : {MarkOverlay, NextMarkOverlay})
        overlay->setMarksShown(shown);
    showMarksOn(*MarkOverlay, nodeId);
}

void TForm3::showMarksOn(AnnotationOverlay &overlay, int nodeId) {
    if (&overlay == MarkOverlay)
        markedId_ = nodeId;
    if (!marks_ || nodeId == 0) {
        overlay.clearLayer();
        return;
    }
    const annotations::StoredLayer stored = marks_.read(nodeId);
    overlay.showLayer(stored.layer);
    if (stored.damaged)
        showCaption(marks_.damagedText(nodeId));
}

void TForm3::MarkModeClick() {
    setMarking(!MarkOverlay->marking());
}

void TForm3::setMarking(bool on) {
    if (on && (!marks_ || markedId_ == 0)) {
        MarkModeItem->setChecked(false);
        showCaption(QStringLiteral("这个曲谱不在曲谱库中, 不能标注"));
        return;
    }
    if (on)
        for (AnnotationOverlay *overlay : {MarkOverlay, NextMarkOverlay})
            overlay->setMarksShown(true);
    MarkOverlay->setTool(MarkTools->tool());
    MarkOverlay->setMarking(on);
    MarkTools->setVisible(on);
    MarkModeItem->setChecked(on);
    // Dragging the picture is the pen's in the mode.
    Image1->setCursor(on ? Qt::CrossCursor : Qt::OpenHandCursor);
    dragging_ = false;
}
