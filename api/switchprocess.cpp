// The interface library's cooperative yield: the library has no loop of
// its own, and the program's events are the program's.
#include "switchprocess.h"

extern "C" void SwitchProcess(int) {}
