// Handlers of features that are not built yet. Their controls are already bound so the window is
// complete; each handler moves to its own feature file (TForm1<Feature>.cpp) when it is built.
#include "TForm1.h"

void TForm1::PrintMenuClick() {}

void TForm1::Timer2Timer() {}
void TForm1::Timer4Timer() {}
void TForm1::BitBtn8Click() {}
void TForm1::BitBtn10Click() {}
void TForm1::BitBtn11Click() {}
void TForm1::BitBtn12Click() {}
void TForm1::BitBtn13Click() {}
void TForm1::BitBtn15Click() {}
void TForm1::BitBtn16Click() {}
void TForm1::Button4Click() {}
void TForm1::ToolButton22Click() {}
void TForm1::N51Click() {}
void TForm1::N52Click() {}
void TForm1::N53Click() {}
void TForm1::N54Click() {}
void TForm1::HelpMenuClick() {}
void TForm1::N41Click() {}
