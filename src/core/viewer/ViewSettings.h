#pragma once

#include "ViewMode.h"

// The view settings kept in config.ini, section "view": the mode chosen last (key "mode") and
// half-page turning in the browser (key "halfpage", 1 or 0). A failed write throws with the text
// "写 <path> 失败". Whether annotations are shown over the pictures: key "marks", 1 or 0, shown
// when it is missing.
ViewMode storedViewMode();
// Free stores nothing: the mode chosen before it stays the one kept.
void storeViewMode(ViewMode mode);
bool storedHalfPageTurning();
void storeHalfPageTurning(bool on);
bool storedMarksShown();
void storeMarksShown(bool on);
