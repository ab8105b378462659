#pragma once

class QTableWidget;

// The row indicator of a database grid: a narrow header before each row that marks the current row
// and numbers none.
void showRowIndicator(QTableWidget *grid);
