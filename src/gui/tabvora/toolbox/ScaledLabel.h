#pragma once

#include "Accessibility.h"

#include <QString>

class QWidget;

// A centred label whose font is the page's scaled by `pointScale`, for the big readings of the
// toolbox's pages (a note, a chord). Its accessible name and value carry what the reading is and
// the reading shown.
ReadingLabel *scaledLabel(QWidget *parent, const char *name, double pointScale, bool bold,
                          const QString &what = {});
