// Opening the GTP favourites from the main window.
#include "TForm1.h"

#include "Dialogs.h"
#include "GtpFavourites.h"

void TForm1::BitBtn9Click() {
    TMediaForm favourites(this);
    Dialogs::current().execModal(favourites);
}
