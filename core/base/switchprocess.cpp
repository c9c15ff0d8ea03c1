// Default cooperative yield: returns at once. A program that must keep
// windows alive defines its own SwitchProcess, which takes precedence.
#include "switchprocess.h"

extern "C" __attribute__((weak)) void SwitchProcess(int) {}
