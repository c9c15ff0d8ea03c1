// The program's signals. SIGINT, SIGQUIT and SIGTERM end the program with
// status -1 after the shut-down sequence; SIGPIPE, SIGUSR1 and SIGXFSZ are
// ignored. The handler only records the signal and wakes the event loop
// through a pipe: the shut-down (session sign-off, heap, files) runs on
// the main path, from the event loop or from SwitchProcess.
#pragma once

#include <X11/Intrinsic.h>

// Installs handler for the three ending signals, ignores the other three,
// and makes the wake-up pipe; 0.
int unxPreInitialize(int* argc, char*** argv, void (*handler)(int));
// The signal routine: records the first signal. Async-signal-safe.
void CleanUp(int signal);
// Lets the event loop notice a recorded signal at once.
void unxWatchSignals(XtAppContext context);
// The recorded signal, 0 when none.
int unxPendingSignal(void);
// On the main path: a recorded signal runs the shut-down sequence and ends
// the process with -1; nothing while the shut-down is already running.
void unxCheckSignal(void);
