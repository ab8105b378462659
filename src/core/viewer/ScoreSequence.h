#pragma once

#include <QList>
#include <QString>

// An ordered list of scores the full-screen browser turns through: a folder's pictures in tree
// order, the bookmark or search list, or a set list.
struct ScoreSequence {
    QString name; // what the browser's caption calls the list
    QList<int> nodeIds;
};
