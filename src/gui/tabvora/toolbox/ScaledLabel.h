#pragma once

class QLabel;
class QWidget;

// A centred label whose font is the page's scaled by `pointScale`, for the big readings of the
// toolbox's pages (a note, a chord). Its accessible name and value carry the reading shown.
QLabel *scaledLabel(QWidget *parent, const char *name, double pointScale, bool bold);
