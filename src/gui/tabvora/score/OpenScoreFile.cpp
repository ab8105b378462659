/*
 * Asks the current dialogs for a score file and opens the first one chosen in a score view.
 */
#include "OpenScoreFile.h"

#include "Dialogs.h"
#include "ScoreView.h"

#include <QStringList>

const QString scoreFileFilter =
    QStringLiteral("吉他谱文件 (*.gp;*.gpx;*.gp5;*.gp4;*.gp3;*.xml;*.musicxml;*.mxl)|"
                   "*.gp;*.gpx;*.gp5;*.gp4;*.gp3;*.xml;*.musicxml;*.mxl;|所有文件 (*.*)|*.*");

void openScoreFile(QWidget *window) {
    const QStringList chosen =
        Dialogs::current().openFiles(QStringLiteral("打开吉他谱文件"), scoreFileFilter, false);
    // An empty choice opens nothing.
    if (!chosen.isEmpty())
        ScoreView::open(window, chosen.first());
}
