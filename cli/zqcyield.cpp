// zqvc's cooperative yield, which the core's long loops and network waits
// call: a signal recorded since the last call ends the program here, on
// the main path, where releasing and signing off are safe.
#include "switchprocess.h"
#include "zqcdriver.h"

extern "C" void SwitchProcess(int) { zqcCheckSignal(); }
