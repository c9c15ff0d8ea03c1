// The application state and the soup of process-wide objects.
#include "appstate.h"

#include <cstdio>
#include <cstring>

#include "heap.h"
#include "soup.h"

static const char trSrcFile[] = "appstate.cpp";

void* gSoup[SOUP_SLOTS] = {};

namespace {

char* copyOf(const char* text) { return text ? ZQV_STRDUP(text) : nullptr; }

void release(char*& text) {
  if (text) ZQV_FREE(text);
  text = nullptr;
}

void copyOut(char* out, const char* text) {
  std::snprintf(out, DcgAppState::kNameBuffer, "%s", text ? text : "");
}

// Exact comparison; a field never set never matches. The owner may be
// empty on both sides: the super-user signs on with an empty owner, and
// is still acting for itself.
bool sameName(const char* mine, const char* theirs) {
  return mine && theirs && std::strcmp(mine, theirs) == 0;
}

}  // namespace

DcgAppState::~DcgAppState() {
  release(fromNode);
  release(fromOwner);
}

void DcgAppState::cgSetFromNodeOwner(const char* node, const char* owner) {
  // Copied before the old ones go: a caller may pass our own texts back.
  char* n = copyOf(node);
  char* o = copyOf(owner);
  release(fromNode);
  release(fromOwner);
  fromNode = n;
  fromOwner = o;
}

void DcgAppState::cgGetFromNodeOwner(char* node, char* owner) {
  if (node) copyOut(node, fromNode);
  if (owner) copyOut(owner, fromOwner);
}

zqBool_t DcgAppState::cgGetDeleteState(deleteState_t kind) {
  Sess_o* s = currentSession;
  if (!s || !s->sessIsSignedOn(s)) return 0;
  if (!fromNode || !fromNode[0]) return 0;
  if (!sameName(fromNode, s->sessGetString(s, sfNodeName)) || !sameName(fromOwner, s->sessGetString(s, sfOwner)))
    return 0;
  bool archive = s->sessGetUint8(s, sfArchDelete) == 1;
  bool backup = s->sessGetUint8(s, sfBackDelete) == 1;
  switch (kind) {
    case DELETE_ARCHIVE: return archive;
    case DELETE_BACKUP: return backup;
    case DELETE_EITHER: return archive || backup;
  }
  return 0;
}

zqBool_t DcgAppState::cgGetRestartableState() {
  Sess_o* s = currentSession;
  if (!s || s->sessIsUninit(s)) return 0;
  return s->sessTestFuncMap(s, FM_ENHANCED) == 1;
}
