// The enabled states of the pop-up menus, set at every opening of a menu, whether the mouse, the
// Menu key or Shift+F10 opened it.
#include "TForm1.h"

#include "EventHook.h"
#include "HandlerGuard.h"
#include "NodeItem.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTreeWidget>

#include <memory>

namespace {

// Whether the bookmark or search menu about to open acts on an entry: the one under the mouse when
// the mouse asked for it, the selected one when the keyboard (or anything else) did.
class ListMenuOpening {
public:
    void noteRequest(const QTreeWidget *list, QObject *receiver, const QContextMenuEvent &request) {
        list_ = list;
        if (request.reason() == QContextMenuEvent::Mouse) {
            const QPoint at =
                receiver == list->viewport() ? request.pos() : list->viewport()->mapFrom(list, request.pos());
            onEntry_ = list->itemAt(at) != nullptr;
        } else {
            onEntry_ = selectedNode(list) != nullptr;
        }
    }

    bool actsOnEntry(const QTreeWidget *list) {
        const bool onEntry = list_ == list ? onEntry_ : selectedNode(list) != nullptr;
        list_ = nullptr;
        return onEntry;
    }

private:
    const QTreeWidget *list_ = nullptr;
    bool onEntry_ = false;
};

} // namespace

void TForm1::connectPopupMenuStates() {
    connect(TreePopupMenu, &QMenu::aboutToShow, this, guardedSlot(this, &TForm1::TreePopupMenuPopup));
    connect(ImagePopupMenu, &QMenu::aboutToShow, this, guardedSlot(this, &TForm1::ImagePopupMenuPopup));

    auto opening = std::make_shared<ListMenuOpening>();
    for (QTreeWidget *list : {TreeView2, TreeView3}) {
        // The mouse asks on the list's viewport, the keyboard on the list itself.
        for (QObject *receiver : {static_cast<QObject *>(list), static_cast<QObject *>(list->viewport())})
            installEventHook(receiver, this, [list, opening](QObject *watched, QEvent *event) {
                if (event->type() == QEvent::ContextMenu)
                    opening->noteRequest(list, watched, *static_cast<QContextMenuEvent *>(event));
                return false;
            });
    }
    connect(BMarkPopupMenj, &QMenu::aboutToShow, this, [this, opening] {
        const bool onEntry = opening->actsOnEntry(TreeView2);
        DelPMenu->setEnabled(onEntry);
        ToTreeTabPMenu->setEnabled(onEntry);
        AllDelPMenu->setEnabled(true);
    });
    connect(SearchPopupMenu, &QMenu::aboutToShow, this, [this, opening] {
        const bool onEntry = opening->actsOnEntry(TreeView3);
        SearchToTreeTabPMenu->setEnabled(onEntry);
        SearchToBMpmenu->setEnabled(onEntry);
    });
}
