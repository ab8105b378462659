// Searching the catalogue by name.
#include "TForm1.h"

#include "NodeItem.h"

#include <QLineEdit>
#include <QPushButton>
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
