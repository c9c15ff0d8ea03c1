// The sleep callback the scheduler hands to its timed waits: the waiting
// notice and the time left on the console, Q to stop waiting.
#pragma once

#include "timer.h"

extern "C" {

// type as zqvSleep gives it; argument is the control block. 140 to go on,
// 101 when Q was typed at a poll. The notices show only when standard
// output is not redirected and the control block is verbose; type 5
// sleeps one second in every case.
int clcSleepCallbackFunc(int type, zqTimer_t* timer, void* argument);

}
