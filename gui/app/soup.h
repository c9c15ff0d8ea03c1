// The graphical client's process-wide objects, read everywhere:
//   0 the application object, 1 the application state, 2 the busy cursor,
//   3 the trace controller, 4 the help object.
// The program fills the slots at start-up and empties them at shut-down.
#pragma once

class MotifApplication;

extern void* gSoup[5];

// Slot 0 as the toolkit's application; null before the program made it.
inline MotifApplication* ciSoupApplication() { return static_cast<MotifApplication*>(gSoup[0]); }
