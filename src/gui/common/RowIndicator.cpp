#include "RowIndicator.h"

#include <QHeaderView>
#include <QTableWidget>

// Turns a table's vertical header into a 12-pixel marker column. Rows get blank header items
// instead of numbers, and the current row's header shows an arrow that follows the current cell.
void showRowIndicator(QTableWidget *grid) {
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setFixedWidth(12);
    // New rows get blank headers rather than their numbers.
    QObject::connect(grid->model(), &QAbstractItemModel::rowsInserted, grid,
                     [grid](const QModelIndex &, int first, int last) {
                         for (int row = first; row <= last; ++row)
                             if (!grid->verticalHeaderItem(row))
                                 grid->setVerticalHeaderItem(row, new QTableWidgetItem);
                     });
    QObject::connect(grid, &QTableWidget::currentCellChanged, grid, [grid](int row, int, int previous) {
        // previous is -1 for the first current cell, which has no header item, so nothing is
        // cleared then.
        if (QTableWidgetItem *old = grid->verticalHeaderItem(previous))
            old->setText(QString());
        if (row < 0)
            return;
        if (!grid->verticalHeaderItem(row))
            grid->setVerticalHeaderItem(row, new QTableWidgetItem);
        grid->verticalHeaderItem(row)->setText(QStringLiteral("▸"));
    });
}
