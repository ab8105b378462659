#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

// How pictures are sized, in the main window and the browser alike. Free is what the zoom steps
// leave: the picture keeps the size they gave it, and the next picture comes at its own size.
enum class ViewMode { Natural, FitWidth, FitPage, Free };

// The mode's name in config.ini: "natural", "width" or "page". Free is never stored: the last mode
// chosen is.
QString viewModeKey(ViewMode mode);
// The stored mode; Natural for a missing or unknown name.
ViewMode viewModeFromKey(const QString &key);

// The size a picture is shown at. area is the visible area without scroll bars; a fitted picture
// taller than it needs the vertical scroll bar, which takes scrollBarExtent of its width.
// FitWidth: the area's width (less the bar when the picture is then taller than the area);
// FitPage: the largest size that shows it whole. Both keep the picture's proportions and are at
// least 1 x 1. Natural and Free: the picture's own size.
QSize shownPictureSize(QSize picture, QSize area, int scrollBarExtent, ViewMode mode);

// Where a picture of that size sits in the visible area: centred along each side where it is
// smaller, at the start where it is not.
QPoint centredPosition(QSize shown, QSize visible);
