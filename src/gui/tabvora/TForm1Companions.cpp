// Skins, companion programs, the user guide and the about box.
#include "TForm1.h"

void TForm1::N51Click() {}
void TForm1::N52Click() {}
void TForm1::N53Click() {}
void TForm1::N54Click() {}
void TForm1::BitBtn8Click() {}
void TForm1::BitBtn11Click() {}
void TForm1::ToolButton22Click() {}
void TForm1::N41Click() {}
void TForm1::BitBtn13Click() {}
