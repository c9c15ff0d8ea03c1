// The process-wide objects of the graphical client, one slot each, filled
// during start-up and read everywhere.
#pragma once

enum : int {
  SOUP_APPLICATION = 0,  // DZqvApplication, made and deleted by main
  SOUP_APP_STATE = 1,    // DcgAppState, made by the start-up, deleted by the shut-down
  SOUP_CURSOR = 2,       // DCursor, the busy cursor; the same lifetime
  SOUP_TRACE = 3,        // DcgTraceController; made while the options are read
  SOUP_HELP = 4,         // the help object; never deleted
  SOUP_SLOTS = 5
};

extern void* gSoup[SOUP_SLOTS];

class DcgAppState;
class DZqvApplication;

inline DZqvApplication* soupApplication() { return static_cast<DZqvApplication*>(gSoup[SOUP_APPLICATION]); }
inline DcgAppState* soupAppState() { return static_cast<DcgAppState*>(gSoup[SOUP_APP_STATE]); }

class MotifApplication;

// Slot 0 as the toolkit's application; null before the program made it.
inline MotifApplication* ciSoupApplication() { return static_cast<MotifApplication*>(gSoup[SOUP_APPLICATION]); }
