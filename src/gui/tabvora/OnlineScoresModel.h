#pragma once

#include "OnlineCatalogue.h"

#include <QAbstractTableModel>

#include <vector>

// The result grid's rows: the catalogue entries a search found, names already cleaned. The entries
// are read on a worker and handed over whole, so that the window only swaps them in, however many
// there are. Column 0 holds the song name (its address under Qt::UserRole), column 1 the format under
// the title "格式"; the row headers are the grid's row indicator, marking the current row only.
class OnlineScoresModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setScores(std::vector<OnlineScore> scores);
    // nullptr outside the rows.
    const OnlineScore *scoreAt(int row) const;
    // The row the indicator marks (-1: none).
    void setCurrentRow(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<OnlineScore> scores_;
    int currentRow_ = -1;
};

class QTableView;
// Makes the view a read-only database grid over the model: whole rows selected one at a time, the
// narrow indicator header, fixed row heights (so that a hundred thousand rows cost nothing to lay
// out).
void showAsResultGrid(QTableView *view, OnlineScoresModel *model);
