/*
 * Serves a read-only, two-column table of found online scores, with a row indicator in the
 * vertical header. setScores replaces every row in one reset and clears the indicator.
 * showAsResultGrid sets up the view and links its current-row changes to setCurrentRow, which
 * repaints only the old and new header sections.
 */
#include "OnlineScoresModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

void OnlineScoresModel::setScores(std::vector<OnlineScore> scores) {
    beginResetModel();
    scores_ = std::move(scores);
    // The old current row may not exist among the new rows, so the indicator starts unset.
    currentRow_ = -1;
    endResetModel();
}

const OnlineScore *OnlineScoresModel::scoreAt(int row) const {
    return row >= 0 && size_t(row) < scores_.size() ? &scores_[size_t(row)] : nullptr;
}

void OnlineScoresModel::setCurrentRow(int row) {
    if (row == currentRow_)
        return;
    const int previous = currentRow_;
    currentRow_ = row;
    // previous may be -1 or lie past the rows. Only a real section is announced, so going from row
    // 3 to row 5 refreshes headers 3 and 5 alone.
    if (previous >= 0 && previous < rowCount())
        emit headerDataChanged(Qt::Vertical, previous, previous);
    if (row >= 0 && row < rowCount())
        emit headerDataChanged(Qt::Vertical, row, row);
}

int OnlineScoresModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(scores_.size());
}

int OnlineScoresModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant OnlineScoresModel::data(const QModelIndex &index, int role) const {
    const OnlineScore *score = scoreAt(index.row());
    // scoreAt already rejects rows out of range, and an invalid index has row -1, so this returns
    // an empty value either way.
    if (!score || !index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
        return index.column() == 0 ? score->name : score->format;
    if (role == Qt::UserRole && index.column() == 0)
        return score->address;
    return {};
}

QVariant OnlineScoresModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section == 0 ? QStringLiteral("歌名") : QStringLiteral("格式");
    // Only the current row's header shows the marker, and the others stay blank. While currentRow_
    // is -1, no section matches.
    return section == currentRow_ ? QStringLiteral("▸") : QString();
}

void showAsResultGrid(QTableView *view, OnlineScoresModel *model) {
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setColumnWidth(0, 117);
    view->setColumnWidth(1, 52);
    view->setWordWrap(false);
    QHeaderView *rows = view->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is six pixels taller than the font, and fixed mode means no row is measured on its
    // own.
    rows->setDefaultSectionSize(view->fontMetrics().height() + 6);
    rows->setFixedWidth(12);
    // current.row() is -1 when the view's current index is cleared, which takes the marker off
    // every row.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, model,
                     [model](const QModelIndex &current) { model->setCurrentRow(current.row()); });
}
