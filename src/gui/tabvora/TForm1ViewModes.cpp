// The view modes of the picture area: fit width, fit page and natural size, in the view menu and
// the picture's menu, kept in config.ini, and followed as the picture area changes its size.
#include "TForm1.h"

#include "EventHook.h"
#include "HandlerGuard.h"
#include "PictureControl.h"
#include "ViewSettings.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>

void TForm1::createViewModeItems() {
    auto modeItem = [this](QMenu *menu, QAction *before, const char *name, const QString &caption,
                           const QString &hint, const QKeySequence &keys) {
        auto *action = new QAction(caption, menu);
        action->setObjectName(QLatin1String(name));
        action->setStatusTip(hint);
        action->setToolTip(hint);
        action->setCheckable(true);
        action->setShortcut(keys);
        action->setShortcutVisibleInContextMenu(true);
        menu->insertAction(before, action);
        return action;
    };
    const QKeySequence widthKeys(Qt::CTRL | Qt::Key_1), pageKeys(Qt::CTRL | Qt::Key_2);
    FitWidthItem = modeItem(E1, NaturalSizeItem, "FitWidthItem", QStringLiteral("适合宽度(&W)"),
                            QStringLiteral("曲谱适合窗口宽度"), widthKeys);
    FitPageItem = modeItem(E1, NaturalSizeItem, "FitPageItem", QStringLiteral("适合页面(&P)"),
                           QStringLiteral("整页显示曲谱"), pageKeys);
    NaturalSizeItem->setCheckable(true);

    // The picture's menu: its natural-size entry is shown now, beside the two fitting ones. The
    // keys are shown there; the view menu's entries answer them.
    ImagePopupMenu->insertSeparator(N36);
    FitWidthPMenu = modeItem(ImagePopupMenu, N36, "FitWidthPMenu", QStringLiteral("适合宽度"),
                             QStringLiteral("曲谱适合窗口宽度"), widthKeys);
    FitPagePMenu = modeItem(ImagePopupMenu, N36, "FitPagePMenu", QStringLiteral("适合页面"),
                            QStringLiteral("整页显示曲谱"), pageKeys);
    N36->setVisible(true);
    N36->setCheckable(true);
    N36->setShortcut(NaturalSizeItem->shortcut());
    N36->setShortcutVisibleInContextMenu(true);

    for (QAction *item : {FitWidthItem, FitWidthPMenu})
        connect(item, &QAction::triggered, this, guardedSlot(this, &TForm1::FitWidthMenuClick));
    for (QAction *item : {FitPageItem, FitPagePMenu})
        connect(item, &QAction::triggered, this, guardedSlot(this, &TForm1::FitPageMenuClick));

    // A fitted picture follows the picture area's size: the window, the splitters, the note pane.
    installEventHook(ScrollBox1, this, [this](QObject *, QEvent *event) {
        if (event->type() == QEvent::Resize)
            runGuarded([this] { fitShownPicture(); });
        return false;
    });
    setViewMode(storedViewMode());
}

void TForm1::FitWidthMenuClick() {
    chooseViewMode(ViewMode::FitWidth);
}

void TForm1::FitPageMenuClick() {
    chooseViewMode(ViewMode::FitPage);
}

void TForm1::chooseViewMode(ViewMode mode) {
    setViewMode(mode);
    storeViewMode(mode);
}

void TForm1::setViewMode(ViewMode mode) {
    viewMode_ = mode;
    // The marks are set here, whatever a trigger did to them: Free shows none.
    for (QAction *item : {FitWidthItem, FitWidthPMenu})
        item->setChecked(mode == ViewMode::FitWidth);
    for (QAction *item : {FitPageItem, FitPagePMenu})
        item->setChecked(mode == ViewMode::FitPage);
    for (QAction *item : {NaturalSizeItem, N36})
        item->setChecked(mode == ViewMode::Natural);
    if (mode == ViewMode::Natural && Image1->hasPicture()) {
        showNaturalSize(*Image1, zoomLimits);
        BitBtn1->setEnabled(true);
        BitBtn2->setEnabled(true);
    }
    fitShownPicture();
}

void TForm1::fitShownPicture() {
    if (!fitPicture(*Image1, *ScrollBox1, viewMode_, zoomLimits))
        return;
    BitBtn1->setEnabled(true);
    BitBtn2->setEnabled(true);
}
