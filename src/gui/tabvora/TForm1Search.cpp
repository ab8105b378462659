// Searching the catalogue by name.
#include "TForm1.h"

#include "NodeItem.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Only the letters A to Z fold; every other character must match exactly.
QString foldAsciiLetters(QString text) {
    for (QChar &c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return text;
}

} // namespace

void TForm1::Button1Click() {
    if (Edit1->text().isEmpty())
        return;
    Button1->setEnabled(false);
    TreeView3->clear();
    const QString wanted = foldAsciiLetters(Edit1->text());
    QList<QTreeWidgetItem *> results;
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
        const NodeItem *node = asNode(*it);
        if (node && !node->isFolder() && foldAsciiLetters(node->text(0)).contains(wanted))
            results.append(new NodeItem(node->record(), node->kind(), false));
    }
    TreeView3->addTopLevelItems(results);
    Button1->setEnabled(true);
}
