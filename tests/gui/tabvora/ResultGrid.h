#pragma once

#include <QAbstractItemModel>
#include <QStringList>
#include <QTableView>
#include <QTest>

// The online result grid as a user reads and clicks it.

// The names its rows show, in order.
inline QStringList gridNames(const QTableView *grid) {
    QStringList names;
    const QAbstractItemModel *rows = grid->model();
    for (int row = 0; row < rows->rowCount(); ++row)
        names << rows->index(row, 0).data().toString();
    return names;
}

// The name cell of the first row showing that name; invalid when none does.
inline QModelIndex gridCell(const QTableView *grid, const QString &name) {
    const QModelIndexList found =
        grid->model()->match(grid->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
    return found.value(0);
}

// A click, then a double-click, on the cell, scrolled into view first as a user would.
inline void doubleClickCell(QTableView *grid, const QModelIndex &cell) {
    grid->scrollTo(cell);
    const QPoint at = grid->visualRect(cell).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}
