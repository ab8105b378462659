/*
 * Converts view modes to and from their config names, and computes a picture's shown size and
 * centred position in whole pixels.
 */
#include "ViewMode.h"

#include <algorithm>

namespace {

int scaled(int length, int to, int from) {
    // Scales in 64 bits, takes from as at least 1 and keeps the result at least 1: scaled(3000,
    // 800, 2000) is 1200.
    return std::max(1, int(qint64(length) * to / std::max(1, from)));
}

} // namespace

QString viewModeKey(ViewMode mode) {
    switch (mode) {
    case ViewMode::FitWidth:
        return QStringLiteral("width");
    case ViewMode::FitPage:
        return QStringLiteral("page");
    case ViewMode::Natural:
    case ViewMode::Free:
        break;
    }
    return QStringLiteral("natural");
}

ViewMode viewModeFromKey(const QString &key) {
    const QString name = key.trimmed().toLower();
    if (name == QLatin1String("width"))
        return ViewMode::FitWidth;
    if (name == QLatin1String("page"))
        return ViewMode::FitPage;
    return ViewMode::Natural;
}

QSize shownPictureSize(QSize picture, QSize area, int scrollBarExtent, ViewMode mode) {
    // An empty picture or area comes back as the picture, unscaled.
    if (picture.isEmpty() || area.isEmpty())
        return picture;
    switch (mode) {
    case ViewMode::FitWidth: {
        int width = area.width();
        // A full-width picture taller than the area will bring the scroll bar, so the width is
        // narrowed by it: 2000 x 3000 in 1000 x 800 with a 17-pixel bar gives 983 x 1474.
        if (scaled(picture.height(), width, picture.width()) > area.height())
            width = std::max(1, width - scrollBarExtent);
        return {width, scaled(picture.height(), width, picture.width())};
    }
    case ViewMode::FitPage:
        // The side that reaches the area first decides; the other follows the proportions.
        if (qint64(area.width()) * picture.height() <= qint64(area.height()) * picture.width())
            return {area.width(), scaled(picture.height(), area.width(), picture.width())};
        return {scaled(picture.width(), area.height(), picture.height()), area.height()};
    case ViewMode::Natural:
    case ViewMode::Free:
        break;
    }
    return picture;
}

QPoint centredPosition(QSize shown, QSize visible) {
    // Integer halves of the spare room, never negative: 400 wide in 1000 sits at 300, and a wider
    // picture at 0.
    return {std::max(0, (visible.width() - shown.width()) / 2),
            std::max(0, (visible.height() - shown.height()) / 2)};
}
