#pragma once

#include <QString>

class QWidget;

// The files the score view reads, as the file dialogs offer them.
extern const QString scoreFileFilter;

// Asks for a score file and shows it in a new score view beside the window, without storing it.
void openScoreFile(QWidget *window);
