#pragma once

#include "AnnotationStore.h"

#include <QString>

#include <functional>

// How a window other than the main one reads and stores the marks of library pictures: through
// the main window, which holds the library and the one writer of marks.
struct MarkAccess {
    // The picture's layer, newest first (a change on its way to the library counts).
    std::function<annotations::StoredLayer(int nodeId)> read;
    std::function<void(int nodeId, const annotations::Layer &layer)> store;
    // The text said when a picture's record is damaged.
    std::function<QString(int nodeId)> damagedText;
    explicit operator bool() const { return bool(read); }
};
