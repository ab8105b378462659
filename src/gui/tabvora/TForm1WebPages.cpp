// The main window's other pages (chords, drum kit, video search) and the tip window's check.
#include "TForm1.h"

void TForm1::BitBtn14Click() {}
void TForm1::BitBtn15Click() {}
void TForm1::BitBtn16Click() {}
void TForm1::BitBtn17Click() {}
void TForm1::BitBtn18Click() {}
void TForm1::Button4Click() {}
void TForm1::HelpMenuClick() {}
void TForm1::Timer2Timer() {}
