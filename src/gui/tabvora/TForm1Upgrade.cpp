// Checking the server for a newer version of the program.
#include "TForm1.h"

void TForm1::BitBtn12Click() {}
