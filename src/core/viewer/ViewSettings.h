#pragma once

#include "ViewMode.h"

// The view settings kept in config.ini, section "view": the mode chosen last (key "mode") and
// half-page turning in the browser (key "halfpage", 1 or 0). A failed write throws with the text
// "写 <path> 失败".
ViewMode storedViewMode();
// Free stores nothing: the mode chosen before it stays the one kept.
void storeViewMode(ViewMode mode);
bool storedHalfPageTurning();
void storeHalfPageTurning(bool on);
