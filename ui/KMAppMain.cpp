// The program's entry: the toolkit's entry function with the application
// factory, which checks the toolkit's build signature first.
#include "ui/KMApp.h"

wxIMPLEMENT_APP(km::KMApp);
