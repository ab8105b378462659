#pragma once

#include <QStringList>

// Qt's own Chinese translations (Debian's qt6-translations-l10n), so that standard buttons, file
// dialogs and the web pages' menus speak Chinese whatever the user's locale. Installed into the
// running application, which keeps them; answers the catalogues loaded (none when the package is
// missing, and then Qt's English stays).
QStringList loadQtTranslations();
