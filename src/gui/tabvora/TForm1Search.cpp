// Searching the catalogue by name.
#include "TForm1.h"

#include "NodeItem.h"

#include "HandlerGuard.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

void TForm1::Button1Click() {
    if (Edit1->text().isEmpty())
        return;
    Button1->setEnabled(false);
    TreeView3->clear();
    QList<QTreeWidgetItem *> results;
    for (const CatalogueNode *node : searchCatalogue(catalogue_, Edit1->text()))
        results.append(new NodeItem(node->record(), node->kind(), false));
    TreeView3->addTopLevelItems(results);
    Button1->setEnabled(true);
}

void TForm1::keyPressEvent(QKeyEvent *event) {
    // Enter that no control used itself reaches the window: on the search page it searches, as
    // pressing the search button does.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && PageControl2->currentWidget() == SearchTab) {
        event->accept();
        runGuarded([this] { Button1Click(); });
        return;
    }
    QMainWindow::keyPressEvent(event);
}
