// The file space delete controller: the tree of the node's file spaces for
// the dialog, and the deletion of the marked ones.
//
//   3600 show the dialog over the node's file spaces
//   3601 delete the marked file spaces, asking for each
#include "filespacedeletecontroller.h"

#include <cstdio>

#include "clientoptions.h"
#include "corrstable.h"
#include "cursor.h"
#include "filespaceverbs.h"
#include "identity.h"
#include "informcodes.h"
#include "memalloc.h"
#include "messagebox.h"
#include "nls.h"
#include "objectname.h"
#include "optobject.h"
#include "rcmap.h"
#include "restoreverbs.h"
#include "serverfilesystemtree.h"
#include "sesscheck.h"
#include "session.h"
#include "soup.h"
#include "windowmakers.h"

namespace {

enum : unsigned short {
  kMsgNothingSelected = 5130,
  kMsgStopped = 5132,
  kMsgDeleted = 5133,
  kMsgServerDenies = 5134,
  kMsgAskDelete = 5142,
  kMsgNotAuthorised = 5157,
};

// The server's reason when the node may not delete its file spaces.
constexpr int kRcDeleteNotAllowed = 27;
constexpr int kTextRoom = 2048;

void spin(zqBool_t on) {
  if (auto* c = static_cast<DCursor*>(gSoup[SOUP_CURSOR])) c->ciSpinCursor(on);
}

void mappedBox(int rc) { msgAlertBoxNLS(static_cast<unsigned short>(DpsRCMap::ciMap(rc)), MSG_STYLE_WARNING, nullptr); }

// A message with the file space's name in a box of style.
int namedBox(unsigned short msgNo, const char* name, int style) {
  char text[kTextRoom];
  nlsnprintf(text, sizeof text, msgNo, name ? name : "");
  return msgAlertBoxString(text, style, nullptr);
}

// Only a process that may use the stored password file, or one that works
// under a node name of its own options, may delete the node's file spaces.
bool mayDelete() {
  if (psGetpswdA()) return true;
  clientOptions* o = optionObjectP ? optGetOptionP(optionObjectP) : nullptr;
  return o && o->virtualMachine == 1;
}

struct SpecGuard {
  fileSpec_t* spec;
  ~SpecGuard() {
    if (spec) fmDeleteFileSpec(spec);
  }
};

}  // namespace

DcgFilespaceDeleteController::DcgFilespaceDeleteController(DcgBaseController* parent, MotifComponent* app,
                                                           MotifComponent* view, Sess_o* s)
    : DcgBaseController(parent), application(app), mainView(view), session(s) {}

DcgFilespaceDeleteController::~DcgFilespaceDeleteController() { delete tree; }

int DcgFilespaceDeleteController::cgListenToInforms(unsigned short code, void*) {
  switch (code) {
    case INF_SHOW: cgDoFilespaceDelete(); return 0;
    case INF_PERFORM: cgPerformDelete(); return 0;
    default: return 0;
  }
}

void DcgFilespaceDeleteController::cgDoFilespaceDelete() {
  spin(1);
  int rc = session ? CheckSession(session, 0) : RC_COMM_NOT_AVAILABLE;
  if (rc != 0) {
    spin(0);
    mappedBox(rc);
    return;
  }
  delete tree;
  tree = new ("DcgFilespaceDeleteController", "DcgServerFileSystemTree", "tree")
      DcgServerFileSystemTree(session, cliFilespaceDelete);
  if (!tree) {
    spin(0);
    mappedBox(RC_NO_MEMORY);
    return;
  }
  tree->cgSetController(this);
  // The node itself: its own file spaces, not those of a node acted for.
  char node[256] = "";
  const char* name = session->sessGetString(session, sfNodeName);
  std::snprintf(node, sizeof node, "%s", name ? name : "");
  if (void* root = tree->cgInsSibling(nullptr, tree->cgCreateMachineNode(node, zqSelNone))) {
    tree->cgLoadNode(root, 0, 0);
    tree->cgSetExpand(root, 1);
    // A file space is deleted whole: it is never opened into its directories.
    for (void* fs = tree->cgGetChild(root); fs; fs = tree->cgGetSibling(fs)) tree->cgSetCollapsable(fs, 0);
  }
  spin(0);
  cgWinFilespaceDelete(this, tree, application, mainView);
}

void DcgFilespaceDeleteController::cgPerformDelete() {
  if (!mayDelete()) {
    msgAlertBoxNLS(kMsgNotAuthorised, MSG_STYLE_WARNING, nullptr);
    return;
  }
  spin(1);
  int rc = session ? CheckSession(session, 0) : RC_COMM_NOT_AVAILABLE;
  spin(0);
  if (rc != 0) {
    mappedBox(rc);
    return;
  }
  SpecGuard spec{fmNewFileSpec("", "", "")};
  if (!spec.spec) {
    mappedBox(RC_NO_MEMORY);
    return;
  }
  if (!tree) return;
  corrSTable_t* table = tree->cgGetCorrTable();
  if (!table) {
    mappedBox(RC_NO_MEMORY);
    return;
  }
  if ((rc = tree->cgPrepareNodesForOperation()) != 0) {
    mappedBox(rc);
    return;
  }
  void* node = nullptr;
  int found = tree->cgGetNextSelection(&node, 0);
  if (found == 1 && tree->cgGetNodeType(node) == NODE_MACHINE) found = tree->cgGetNextSelection(&node, 0);
  if (found == 0) {
    msgAlertBoxNLS(kMsgNothingSelected, MSG_STYLE_WARNING, nullptr);
    return;
  }
  for (; found == 1; found = tree->cgGetNextSelection(&node, 0)) {
    unsigned char type = 0;
    void* entry = nullptr;
    if (tree->cgGetAsFileSpec(node, spec.spec, &type, &entry) != 0 || !entry) continue;
    auto* e = static_cast<_CorrSInfo*>(entry);
    uint32_t fsID = table->ctGetfsID(table, e);
    const char* fsName = table->ctGetFilespaceName(table, e);
    if (namedBox(kMsgAskDelete, fsName, MSG_STYLE_QUESTION) != 1) {
      // The rest stay on the server.
      msgAlertBoxNLS(kMsgStopped, MSG_STYLE_WARNING, nullptr);
      return;
    }
    spin(1);
    rc = cuFSDel(session, fsID, CU_COPY_ALL);
    spin(0);
    if (rc == 0) namedBox(kMsgDeleted, fsName, MSG_STYLE_INFORMATION);
    else if (rc == kRcDeleteNotAllowed) msgAlertBoxNLS(kMsgServerDenies, MSG_STYLE_WARNING, nullptr);
    else mappedBox(rc);
  }
}
