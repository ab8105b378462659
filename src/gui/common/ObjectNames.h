#pragma once

#include <QLatin1String>

// Gives a new control its object name, the name the program and its style sheets know it by.
template <class Object> Object *named(Object *object, const char *name) {
    object->setObjectName(QLatin1String(name));
    return object;
}
