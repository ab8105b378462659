// Handlers of features that are not built yet. Their controls are already bound so the window is
// complete; each handler moves to its own feature file (TForm1<Feature>.cpp) when it is built.
#include "TForm1.h"

void TForm1::BitBtn10Click() {}
