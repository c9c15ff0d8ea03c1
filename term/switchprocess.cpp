// The command-line programs' cooperative yield: nothing waits for it.
#include "switchprocess.h"

extern "C" void SwitchProcess(int) {}
