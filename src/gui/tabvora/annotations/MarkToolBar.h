#pragma once

#include "MarkTool.h"

#include <QToolBar>

class QAction;
class QActionGroup;

// The marking mode's tool bar: pen (three widths, six colours), highlighter, eraser, text, the
// fingering stamps, undo, redo and "完成". It only says what was chosen; the window applies it.
class MarkToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit MarkToolBar(QWidget *parent = nullptr);

    MarkTool tool() const;

    QAction *PenTool, *HighlighterTool, *EraserTool, *TextTool;
    QAction *UndoMark, *RedoMark, *DoneMarking;

signals:
    void toolChanged(const MarkTool &tool);

private:
    QActionGroup *tools_, *widths_, *colours_;
};
