// Opening the guitar toolbox from the main window.
#include "TForm1.h"

#include "Dialogs.h"
#include "GuitarToolbox.h"

void TForm1::BitBtn10Click() {
    TForm4 toolbox(this);
    Dialogs::current().execModal(toolbox);
}
