// Marking up scores in the main window: the marks drawn over the picture, "显示标注" and the
// marking mode with its tool bar; each change is stored off the window's thread.
#include "TForm1.h"

#include "AnnotationOverlay.h"
#include "AnnotationSaver.h"
#include "AnnotationStore.h"
#include "Dialogs.h"
#include "HandlerGuard.h"
#include "MarkToolBar.h"
#include "PictureControl.h"
#include "TStatusBar.h"
#include "ViewSettings.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

// Builds the overlay on Image1, the saver, the hidden tool bar and the two pairs of checkable menu
// entries, then wires them so that every edit on the overlay is handed to the saver; the stored
// show setting is applied last, once all parts exist.
void TForm1::createMarkParts() {
    MarkOverlay = new AnnotationOverlay(Image1);
    markSaver = new AnnotationSaver(this);
    // A failed save is told in the first status panel; a picture no longer in the catalogue gives
    // an empty name in the text.
    connect(markSaver, &AnnotationSaver::failed, this, [this](int id, const QString &message) {
        const CatalogueNode *node = catalogue_.find(id);
        StatusBar1->setPanelText(
            0, QStringLiteral("曲谱「%1」的标注未能保存: %2").arg(node ? node->text() : QString(), message));
    });
    MarkTools = new MarkToolBar(this);
    addToolBar(Qt::TopToolBarArea, MarkTools);
    // Stays hidden until setMarking turns marking on.
    MarkTools->hide();

    // Each entry carries its hint both as status tip and tool tip, and is checkable so that its
    // check mark can mirror the overlay's state.
    auto item = [this](QMenu *menu, const char *name, const QString &caption, const QString &hint) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setStatusTip(hint);
        action->setToolTip(hint);
        action->setCheckable(true);
        return action;
    };
    E1->addSeparator();
    ShowMarksItem =
        item(E1, "ShowMarksItem", QStringLiteral("显示标注"), QStringLiteral("显示/隐藏曲谱上的标注"));
    MarkModeItem = item(E1, "MarkModeItem", QStringLiteral("标注"), QStringLiteral("在曲谱上书写标注"));
    ImagePopupMenu->addSeparator();
    ShowMarksPMenu = item(ImagePopupMenu, "ShowMarksPMenu", QStringLiteral("显示标注"),
                          QStringLiteral("显示/隐藏曲谱上的标注"));
    MarkModePMenu =
        item(ImagePopupMenu, "MarkModePMenu", QStringLiteral("标注"), QStringLiteral("在曲谱上书写标注"));
    // One key sequence for both marking entries; only the popup entry shows it.
    const QKeySequence markKeys(Qt::CTRL | Qt::Key_E);
    MarkModeItem->setShortcut(markKeys);
    MarkModePMenu->setShortcut(markKeys);
    MarkModePMenu->setShortcutVisibleInContextMenu(true);

    // Both entries of a pair call one handler, which works from the overlay's state, so a menu
    // entry and its popup twin cannot drift apart.
    for (QAction *entry : {ShowMarksItem, ShowMarksPMenu})
        connect(entry, &QAction::triggered, this, guardedSlot(this, &TForm1::ShowMarksMenuClick));
    for (QAction *entry : {MarkModeItem, MarkModePMenu})
        connect(entry, &QAction::triggered, this, guardedSlot(this, &TForm1::MarkModeMenuClick));
    connect(MarkTools, &MarkToolBar::toolChanged, MarkOverlay, &AnnotationOverlay::setTool);
    connect(MarkTools->UndoMark, &QAction::triggered, this, [this] { MarkOverlay->undo(); });
    connect(MarkTools->RedoMark, &QAction::triggered, this, [this] { MarkOverlay->redo(); });
    connect(MarkTools->DoneMarking, &QAction::triggered, this,
            [this] { runGuarded([this] { setMarking(false); }); });
    // Every edit stores the whole shown layer for the picture in markedNodeId_.
    connect(MarkOverlay, &AnnotationOverlay::edited, this,
            [this] { runGuarded([this] { storeShownMarks(); }); });
    // Applies the setting without storing it again.
    showMarks(storedMarksShown());
}

// Stores nothing itself; ShowMarksMenuClick and setMarking store the setting after calling it.
void TForm1::showMarks(bool shown) {
    MarkOverlay->setMarksShown(shown);
    for (QAction *entry : {ShowMarksItem, ShowMarksPMenu})
        entry->setChecked(shown);
    // Marks are written where they are seen.
    if (!shown && MarkOverlay->marking())
        setMarking(false);
}

void TForm1::ShowMarksMenuClick() {
    const bool shown = !MarkOverlay->marksShown();
    showMarks(shown);
    storeMarksShown(shown);
}

void TForm1::MarkModeMenuClick() {
    setMarking(!MarkOverlay->marking());
}

// Both the refusal and the normal path reset the check marks, because triggering a checkable entry
// has already flipped it. Turning marking on also makes the marks shown and stores that setting,
// and the tool bar's current tool is set on the overlay before marking starts.
void TForm1::setMarking(bool on) {
    if (on && markedNodeId_ == 0) {
        for (QAction *entry : {MarkModeItem, MarkModePMenu})
            entry->setChecked(false);
        showMessage(QStringLiteral("请先选择曲谱库中的一个曲谱, 再在上面标注。"));
        return;
    }
    if (on && !MarkOverlay->marksShown()) {
        showMarks(true);
        storeMarksShown(true);
    }
    MarkOverlay->setTool(MarkTools->tool());
    MarkOverlay->setMarking(on);
    MarkTools->setVisible(on);
    for (QAction *entry : {MarkModeItem, MarkModePMenu})
        entry->setChecked(on);
}

// Returns the saver's pending layer first; otherwise reads the library, and any exception gives an
// empty layer flagged as damaged.
annotations::StoredLayer TForm1::readMarks(int id) {
    // A change still on its way to the library is newer than what the library holds.
    if (const std::shared_ptr<const annotations::Layer> unsaved = markSaver->unsaved(id))
        return {*unsaved, false, {}};
    try {
        return annotations::readLayer(ADOConnection1.connection(), id);
    } catch (const std::exception &) {
        // The picture is shown all the same; what cannot be read is said, as a damaged record is.
        return {{}, true, {}};
    }
}

// Falls back to Edit5's text when the ID is not in the catalogue.
QString TForm1::damagedMarksText(int id) const {
    const CatalogueNode *node = catalogue_.find(id);
    return QStringLiteral("曲谱「%1」的标注已损坏，未能显示。").arg(node ? node->text() : Edit5->text());
}

// The ID is kept before reading, so later edits are stored under this picture.
void TForm1::showMarksOf(int id) {
    markedNodeId_ = id;
    annotations::StoredLayer stored = readMarks(id);
    MarkOverlay->showLayer(std::move(stored.layer));
    // The picture stays; the marks that cannot be read are left out, and said so.
    if (stored.damaged)
        StatusBar1->setPanelText(0, damagedMarksText(id));
}

// The store callback does nothing while the library is closed and points the saver at the current
// library before every save.
MarkAccess TForm1::markAccess() {
    MarkAccess access;
    access.read = [this](int id) { return readMarks(id); };
    access.store = [this](int id, const annotations::Layer &layer) {
        if (!ADOConnection1.isOpen())
            return;
        markSaver->setLibrary(ADOConnection1.path(), ADOConnection1.key());
        markSaver->save(id, layer);
    };
    access.damagedText = [this](int id) { return damagedMarksText(id); };
    return access;
}

// With the ID at 0, storeShownMarks stores nothing and setMarking refuses to turn marking on.
void TForm1::clearMarks() {
    markedNodeId_ = 0;
    MarkOverlay->clearLayer();
    if (MarkOverlay->marking())
        setMarking(false);
}

void TForm1::storeShownMarks() {
    if (markedNodeId_ == 0 || !ADOConnection1.isOpen())
        return;
    // The library's path and key are set again before every save, so the write goes to whichever
    // library is open now.
    markSaver->setLibrary(ADOConnection1.path(), ADOConnection1.key());
    markSaver->save(markedNodeId_, MarkOverlay->layer());
}

// Callable before createMarkParts has made the saver.
void TForm1::finishMarkWrites() {
    if (markSaver)
        markSaver->finish();
}
