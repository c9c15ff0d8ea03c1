/*
 * Starts or ends the application's waiting cursor only when the flag spun changes; the flag flips
 * even when there is no application.
 */
#include "cursor.h"

#include "motifapplication.h"
#include "soup.h"

void DCursor::ciSpinCursor(zqBool_t on) {
  MotifApplication* app = ciSoupApplication();
  if (on == 1 && !spun) {
    if (app) app->StartWaitingCursor(app);
    spun = 1;
  } else if (on == 0 && spun) {
    if (app) app->EndWaitingCursor(app);
    spun = 0;
  }
}

void DCursor::ciSetCursorState(zqBool_t on) {
  if (on != spun) ciSpinCursor(on);
}

void DCursor::ciSpinCursorIfSpun() { ciSpinCursor(spun); }
