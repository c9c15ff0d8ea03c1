// The login callback of this test program: nothing is ever asked here.
#include "login.h"

extern "C" int gsLoginCallback(unsigned, loginStruct_t*) { return 137; }
