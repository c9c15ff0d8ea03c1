// The helpers of the runs begun from a server-tree selection window.
#include "runwindowlife.h"

#include "clientoptions.h"
#include "cursor.h"
#include "messagebox.h"
#include "motifapplication.h"
#include "optobject.h"
#include "rcmap.h"
#include "soup.h"

namespace runlife {

// Finds the event loop, options and busy cursor anew at each call; where one does not exist, the
// answer is null or 0, or nothing happens.
XtAppContext appContext() {
  MotifApplication* app = ciSoupApplication();
  return app ? app->appContext : nullptr;
}

int treeViewAfterRun() {
  const clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  return o && o->guiTreeViewAfterBackup == 1 ? 1 : 0;
}

void spin(zqBool_t on) {
  if (auto* c = static_cast<DCursor*>(gSoup[SOUP_CURSOR])) c->ciSpinCursor(on);
}

// The mapped code serves as the message number, so it must fit an unsigned short.
void alertRc(int rc) { msgAlertBoxNLS(static_cast<unsigned short>(DpsRCMap::ciMap(rc)), MSG_STYLE_WARNING, nullptr); }

}  // namespace runlife
