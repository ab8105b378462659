/*
 * Each setting is read or written through a fresh IniFile on the program folder's config.ini.
 */
#include "ViewSettings.h"

#include "IniFile.h"
#include "ProgramFolder.h"

namespace {

IniFile config() {
    return IniFile(programFolder() + QStringLiteral("config.ini"));
}

const QString section = QStringLiteral("view");

} // namespace

ViewMode storedViewMode() {
    return viewModeFromKey(config().readString(section, QStringLiteral("mode")));
}

void storeViewMode(ViewMode mode) {
    if (mode != ViewMode::Free)
        config().writeString(section, QStringLiteral("mode"), viewModeKey(mode));
}

bool storedHalfPageTurning() {
    // Only a stored 1 turns half-page turning on; a missing key or other text means off.
    return config().readString(section, QStringLiteral("halfpage")).trimmed() == QLatin1String("1");
}

void storeHalfPageTurning(bool on) {
    config().writeString(section, QStringLiteral("halfpage"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool storedMarksShown() {
    // Anything but a stored 0, including a missing key, shows the marks.
    return config().readString(section, QStringLiteral("marks")).trimmed() != QLatin1String("0");
}

void storeMarksShown(bool on) {
    config().writeString(section, QStringLiteral("marks"), on ? QStringLiteral("1") : QStringLiteral("0"));
}
