// The test programs' cooperative yield: nothing to do.
#include "switchprocess.h"

extern "C" void SwitchProcess(int) {}
