// The login callback of this test program: every program that links the
// session layer supplies its own. These tests never sign on, so it answers
// nothing.
#include "login.h"

extern "C" int gsLoginCallback(unsigned, loginStruct_t*) { return 0; }
