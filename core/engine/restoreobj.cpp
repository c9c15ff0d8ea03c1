// The restore object, its restore request and the list of the node's
// restartable restores.
#include "restoreobj.h"

#include <sys/stat.h>

#include <cassert>
#include <cstring>
#include <string>

#include "clientoptions.h"
#include "dirtree.h"
#include "fdutil.h"
#include "hashtable.h"
#include "heap.h"
#include "identity.h"
#include "lzw.h"
#include "operands.h"
#include "optobject.h"
#include "pool.h"
#include "restrelink.h"
#include "resttarget.h"
#include "session.h"
#include "switchprocess.h"
#include "trace.h"
#include "txnverbs.h"

// Sets up and tears down what a restore works with, and turns the server's remembered restores
// back into requests. The object is made first, a request is then filled with defaults, the caller
// sets its switches, and the final step derives selectors from them and stores the tree in the
// object. For a restart, responses become pool-held entries of a list, and a chosen entry refills
// a request in place of those switches. Ownership runs through it all: the object, the request and
// the restart list each have their own delete routine, which copes with half-built state.
static const char trSrcFile[] = "restoreobj.cpp";

// The session may be null or lack the getter; then the global block answers, and the result can
// still be null, so callers test it.
clientOptions* rmOptions(Sess_o* session) {
  clientOptions* o = session && session->sessGetOptions ? session->sessGetOptions(session) : nullptr;
  if (!o && optionObjectP) o = optionObjectP->optP;
  return o;
}

// QUIET stores 0 in the message mode, VERBOSE 4.
bool rmQuiet(Sess_o* session) {
  // Without an option block the client counts as not quiet.
  clientOptions* o = rmOptions(session);
  return o && o->msgMode == 0;
}

namespace {

// Node, owner and operand texts come from our own fields of the same sizes.
void copyText(char* to, size_t size, const char* from) {
  // At most size - 1 characters are looked at and copied, so a 65-byte field takes 64 and its NUL;
  // a longer text is cut without notice and null gives an empty one.
  size_t n = from ? strnlen(from, size - 1) : 0;
  if (n) std::memcpy(to, from, n);
  to[n] = 0;
}

}  // namespace

int rmCallback(RestoreObj_t* obj, int msg, int rc, uint64_t count, double seconds, int stage) {
  // A missing callback must read as consent, or each engine loop that checks the reply would stop.
  if (!obj || !obj->callback) return RC_CONTINUE;
  return obj->callback(msg, obj->cbData, obj->userData, rc, pkSet64(static_cast<uint32_t>(count >> 32), static_cast<uint32_t>(count)), seconds, stage);
}

int rmRefusedCallback(RestoreObj_t* obj, const char* why) {
  if (!obj || !obj->cbData) return RC_CONTINUE;
  // The record only borrows the text, and the pointer is cleared after the call so that a later
  // callback does not show a stale reason.
  obj->cbData->refusal = why;
  int reply = rmCallback(obj, REST_CB_FAILED, RC_PROTOCOL_ERROR);
  obj->cbData->refusal = nullptr;
  return reply;
}

extern "C" {

RestoreObj_t* new_RestoreObj(Sess_o* session, int restType, RestoreStatusCallback callback, void* userData) {
  auto* obj = static_cast<RestoreObj_t*>(ZQV_CALLOC(1, sizeof(RestoreObj_t)));
  if (!obj) return nullptr;
  obj->session = session;
  obj->restType = restType;
  obj->versionState = 1;
  obj->objTypeSel = REST_OBJSEL_ALL;
  obj->callback = callback;
  obj->userData = userData;
  // Set before anything below can fail: delete_RestoreObj destroys any pool numbered 0 or higher,
  // and the zeroed memory would read as pool 0.
  obj->pool = -1;
  obj->cbData = static_cast<rCallBackData*>(ZQV_CALLOC(1, sizeof(rCallBackData)));
  obj->expander = cmNewExpansion();
  bool large = session && session->sessGetBool(session, sfLargeBuffers);
  obj->recvBufSize = large ? REST_RECV_LARGE : REST_RECV_SMALL;
  obj->recvBuf = static_cast<unsigned char*>(ZQV_MALLOC(obj->recvBufSize));
  obj->idCache = new_idObject();
  // The four allocations are checked together; the zeroed object lets delete_RestoreObj tell which
  // ones were made and free just those.
  if (!obj->cbData || !obj->expander || !obj->recvBuf || !obj->idCache) {
    delete_RestoreObj(obj);
    return nullptr;
  }
  clientOptions* o = rmOptions(session);
  // Asking about mounts takes both the tapePrompt option and a client that is not quiet; any other
  // combination, including no options at all, waits.
  obj->mediaMode = o && o->tapePrompt && !rmQuiet(session) ? MEDIA_MODE_ASK : MEDIA_MODE_WAIT;
  return obj;
}

// The list and pick list are arrays of pointers, so only the arrays are freed here; the entries go
// with the pool. The session and userData belong to the caller and are left alone. rlEndRun still
// needs the object, so it has to come before the final free.
void delete_RestoreObj(RestoreObj_t* obj) {
  if (!obj) return;
  if (obj->list) ZQV_FREE(obj->list);
  if (obj->pickList) ZQV_FREE(obj->pickList);
  rmDestroyMemPool(obj);
  if (obj->cbData) ZQV_FREE(obj->cbData);
  if (obj->expander) cmDeleteExpansion(obj->expander);
  if (obj->recvBuf) ZQV_FREE(obj->recvBuf);
  dtDestroy(obj->dirTree);
  if (obj->idCache) delete_idObject(obj->idCache);
  rlEndRun(obj);
  ZQV_FREE(obj);
}

void rmSetrpType(RestoreObj_t* obj, int restType) { obj->restType = restType; }
void rmSetCallback(RestoreObj_t* obj, RestoreStatusCallback callback) { obj->callback = callback; }
void rmSetactiveState(RestoreObj_t* obj, int versionState) { obj->versionState = versionState; }

// Handles are reset as they are released, so a second call, such as the one from delete_RestoreObj
// after a failed append, does nothing harmful. The list array stays allocated; with count 0 its
// old pointers must not be followed.
void rmDestroyMemPool(RestoreObj_t* obj) {
  if (obj->names) hsDestroyTable(obj->names);
  obj->names = nullptr;
  if (obj->pool >= 0) mpDestroy(obj->pool);
  obj->pool = -1;
  // Entries and link groups lived in the pool.
  obj->linkGroups = nullptr;
  obj->count = 0;
  obj->linkCount = 0;
}

int rmInitDefaultSpec(RestoreObj_t* obj, RestSpec* spec, const fileSpec_t* source, const fileSpec_t* dest,
                      int function) {
  // Clears without freeing, so a request already in use must go through rmDestroyRestSpec first or
  // its file name records leak. The zeroed pointers also let that routine clean up after an
  // RC_NO_MEMORY return from here.
  std::memset(spec, 0, sizeof *spec);
  Sess_o* s = obj->session;
  if (s) {
    copyText(spec->node, sizeof spec->node, s->sessGetString(s, sfQueryNode));
    copyText(spec->owner, sizeof spec->owner, s->sessGetString(s, sfQueryOwner));
  }
  spec->function = function;
  spec->reserved1 = 1;
  if (source && !(spec->source = fmFileSpecDup(source))) return RC_NO_MEMORY;
  if (dest && !(spec->dest = fmFileSpecDup(dest))) return RC_NO_MEMORY;
  uint32_t env = 0;
  // Only running out of memory in fmParseUncName fails the request; any other result from it is
  // accepted, and a failed environment query just skips the step.
  if (spec->source && optionObjectP && optGetEnvironmentType(optionObjectP, &env) == 0 && (env & 0x40) &&
      fmParseUncName(spec->source) == RC_NO_MEMORY)
    return RC_NO_MEMORY;
  return 0;
}

void rcSetOverWrite(RestSpec* spec) {
  spec->openMode = spec->replace == REPLACE_YES   ? OPEN_REPLACE
                   : spec->replace == REPLACE_ALL ? OPEN_REPLACE_READONLY
                                                  : OPEN_CREATE;
}

// Call this after the switches are set and before the list is built. The steps depend on their
// order: inactive first forces latest, which gives versionState 255 instead of 1, and filesOnly
// must be settled before the object selector reads it.
int rmInitFinalSpec(RestoreObj_t* obj, RestSpec* spec) {
  if (spec->inactive) spec->latest = 1;
  obj->versionState = spec->latest || spec->inactive ? 255 : 1;
  clientOptions* o = rmOptions(obj->session);
  spec->followSymbolic = o && o->followsym == 1 ? 1 : 0;
  // An archive delete takes directories only when the operand covers the whole directory and its
  // subdirectories; wholeDir without subdirs, for instance, still forces filesOnly.
  if (spec->function == REST_FUNC_ARCH_DELETE && !(spec->wholeDir && spec->subdirs)) spec->filesOnly = 1;
  // dirsOnly wins when both switches are set.
  obj->objTypeSel = spec->dirsOnly ? REST_OBJSEL_DIRS : spec->filesOnly ? REST_OBJSEL_FILES : REST_OBJSEL_ALL;
  // A tree the object already has is kept, even if this request names another source;
  // delete_RestoreObj releases it.
  if (!obj->dirTree && spec->source) {
    obj->dirTree = dtCreate(spec->source->fsID, spec->source->fs);
    if (!obj->dirTree) return RC_NO_MEMORY;
  }
  if (!spec->description[0]) copyText(spec->description, sizeof spec->description, "*");
  // Only the measured length matters here; whether the full path exists is not an error.
  if (spec->source) DoesTargetPathExist(spec->source, spec->dest, &spec->existLen);
  return 0;
}

int DoesTargetPathExist(const fileSpec_t* source, const fileSpec_t* dest, uint32_t* len) {
  // Without a destination the object goes back to where it came from, so the source path is
  // measured.
  const fileSpec_t* base = dest ? dest : source;
  std::string path = rtJoin(base->fs, base->hl, "");
  struct stat st;
  if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *len = static_cast<uint32_t>(path.size());
    return 1;
  }
  char delim = base->dirDelimiter ? base->dirDelimiter : '/';
  // Each pass drops the last component, so the loop ends. If only /home exists, /home/a/b is cut
  // to /home/a and then to /home, giving length 5 and return 0.
  for (;;) {
    size_t cut = path.rfind(delim);
    if (cut == std::string::npos) {
      *len = 0;
      return 0;
    }
    path.resize(cut);
    // Cutting /x leaves an empty string, which stands for the root; stat would fail on it, so "/"
    // is tested, and the length is then 0.
    if (stat(path.empty() ? "/" : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      *len = static_cast<uint32_t>(path.size());
      return 0;
    }
  }
}

void rmDestroyRestSpec(RestSpec* spec) {
  if (!spec) return;
  if (spec->source) fmDeleteFileSpec(spec->source);
  if (spec->dest) fmDeleteFileSpec(spec->dest);
  // Clearing the pointers makes a second call on the same request harmless.
  std::memset(spec, 0, sizeof *spec);
}

}  // extern "C"

// ---------------------------------------------------------------- restart list

namespace {

uint16_t GetNumEntries(RestartList_t* list) {
  return static_cast<uint16_t>(list->privData->tableHandle->getNumItems(list->privData->tableHandle));
}

RestartEntry_t* GetItemAt(RestartList_t* list, int index) {
  LinkedList_t* t = list->privData->tableHandle;
  // The signed test comes before the cast, as a negative index would otherwise become a huge
  // unsigned one.
  if (index < 0 || index >= t->getNumItems(t)) return nullptr;
  llNode_t* n = t->getItemAt(t, static_cast<unsigned>(index));
  return n ? static_cast<RestartEntry_t*>(t->getData(t, n)) : nullptr;
}

RestartEntry_t* AddRestartItem(RestartList_t* list, const cuRestQryResp_t* response, const unsigned char* block,
                               uint32_t blockLength, const char* node, const char* owner) {
  RestartPriv_t* p = list->privData;
  auto* e = static_cast<RestartEntry_t*>(mpAlloc(p->pool, sizeof(RestartEntry_t)));
  if (!e) return nullptr;
  std::memset(e, 0, sizeof *e);
  // The entry is filled before it is linked, so a malformed one never shows up in the list; its
  // memory stays in the pool until the list is deleted.
  if (createRestartEntry(e, response, block, blockLength, node, owner) != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_GENERAL, "AddRestartItem: restore %lu has a malformed options block\n",
                static_cast<unsigned long>(response->restoreNumber));
    return nullptr;
  }
  e->node = p->tableHandle->insertAtBottom(p->tableHandle, e);
  return e->node ? e : nullptr;
}

// Destroys the pool of the entries, then forgets them.
void RemTable(RestartPriv_t* p) {
  if (p->pool >= 0) mpDestroy(p->pool);
  p->pool = -1;
  p->tableHandle->deleteAllItems(p->tableHandle);
}

}  // namespace

extern "C" {

RestartList_t* new_RestartList(void) {
  auto* list = static_cast<RestartList_t*>(ZQV_CALLOC(1, sizeof(RestartList_t)));
  if (!list) return nullptr;
  list->GetNumEntries = GetNumEntries;
  list->GetItemAt = GetItemAt;
  list->AddRestartItem = AddRestartItem;
  list->privData = static_cast<RestartPriv_t*>(ZQV_CALLOC(1, sizeof(RestartPriv_t)));
  if (list->privData) {
    list->privData->pool = mpCreate(1);
    // Entries live in the pool: the list frees none of them itself.
    list->privData->tableHandle = new_LinkedList(nullptr);
  }
  // Both the pool and the table are attempted before the check, so the cleanup must allow for
  // either one missing.
  if (!list->privData || list->privData->pool < 0 || !list->privData->tableHandle) {
    if (list->privData) {
      if (list->privData->pool >= 0) mpDestroy(list->privData->pool);
      if (list->privData->tableHandle) delete_LinkedList(list->privData->tableHandle);
      ZQV_FREE(list->privData);
    }
    ZQV_FREE(list);
    return nullptr;
  }
  return list;
}

void delete_RestartList(RestartList_t* list) {
  // The assertions stop a debug build; where they are compiled out, the tests after them handle
  // null.
  assert(list != nullptr && "rListP != NULL");
  if (!list) return;
  RestartPriv_t* p = list->privData;
  assert(p != nullptr && "privData != NULL");
  if (p) {
    RemTable(p);
    delete_LinkedList(p->tableHandle);
    ZQV_FREE(p);
  }
  ZQV_FREE(list);
}

int createRestartEntry(RestartEntry_t* e, const cuRestQryResp_t* r, const unsigned char* block, uint32_t length,
                       const char* node, const char* owner) {
  copyText(e->nodeName, sizeof e->nodeName, node);
  copyText(e->owner, sizeof e->owner, owner);
  e->pitDate = r->date;
  e->restoreDate = r->secondDate;
  e->objType = r->objType;
  e->mountPrompt = r->bytes24to27[3];
  std::memcpy(e->optBytes, r->bytes24to27, 3);
  e->optBytes[3] = r->byte32;
  e->word1 = r->txnByteLimit;
  e->word2 = r->confirmFileSize;
  e->restoreId = r->restoreNumber;
  // preservePath, replace, subdirs, then two counted names and ifNewer.
  uint32_t at = 0;
  // The subtraction is unsigned and would wrap if at passed length, which the second comparison
  // catches. A null block fails every check, so nothing is read from it.
  auto need = [&](uint32_t n) { return block && length - at >= n && at <= length; };
  if (!need(3)) return RC_PROTOCOL_ERROR;
  e->preservePath = block[0];
  e->replace = block[1];
  e->subdirs = block[2];
  at = 3;
  // Reads one counted name and moves at past it. A count of 5 followed by "/abc" and its NUL
  // stores 4 characters and advances at by 7. A count of 0 gives an empty name, and the test of n
  // keeps the NUL check from reading before the name.
  auto name = [&](char* out, size_t size) {
    if (!need(2)) return false;
    uint32_t n = fdutil::get16(block + at);
    at += 2;
    if (!need(n)) return false;
    // The client sends each name with its terminating NUL, counted.
    uint32_t text = n && block[at + n - 1] == 0 ? n - 1 : n;
    // Equality is refused too, because the NUL needs a byte: the 1025-byte source field takes at
    // most 1024 characters.
    if (text >= size) return false;
    std::memcpy(out, block + at, text);
    out[text] = 0;
    at += n;
    // A NUL inside the counted text is refused, since later string calls would see a shorter name
    // than the server sent.
    return std::memchr(out, 0, text) == nullptr;
  };
  if (!name(e->sourceName, sizeof e->sourceName) || !name(e->destName, sizeof e->destName)) return RC_PROTOCOL_ERROR;
  // This byte may be absent: a block ending right after the names is valid and means no ifNewer.
  e->ifNewer = need(1) ? block[at] : 0;
  return 0;
}

int rmGetRestartList(Sess_o* session, const char* node, const char* owner, RestartList_t* list) {
  int rc = cuBeginTxn(session);
  if (rc == 0) rc = cuRestQry(session, node, owner);
  if (rc != 0) return rc;
  int added = 0;
  for (;;) {
    char n[65], o[65];
    cuRestQryResp_t r{};
    const unsigned char* block = nullptr;
    uint32_t blockLength = 0;
    rc = cuGetRestQryResp(session, n, sizeof n, o, sizeof o, &r, &block, &blockLength);
    if (rc != 0) break;
    if (!list->AddRestartItem(list, &r, block, blockLength, n, o)) {
      // The remaining responses are drained so that the next request on this session does not read
      // them as its own answer.
      cuFlushServerStream(session);
      return -1;
    }
    ++added;
    SwitchProcess(0);
  }
  // Only the end of the list, or the server's "none", says there is nothing
  // (more); any other failure must not read as "no restartable restores".
  if (rc == RC_FINISHED || rc == 2) return added ? 0 : 2;
  return rc;
}

int rmInitRestartObjs(RestoreObj_t* obj, RestSpec* spec, RestartEntry_t* entry, corrSTable_t* serverFsTable) {
  if (spec->source) fmDeleteFileSpec(spec->source);
  if (spec->dest) fmDeleteFileSpec(spec->dest);
  // Nulled before anything below can fail, so that a later rmDestroyRestSpec does not free the old
  // records again.
  spec->source = spec->dest = nullptr;
  copyText(spec->node, sizeof spec->node, entry->nodeName);
  copyText(spec->owner, sizeof spec->owner, entry->owner);
  spec->source = parseRestOperand(entry->sourceName, entry->nodeName, nullptr, serverFsTable, obj->session);
  // A parsed source with fsID 0 fails as well, but it stays in the request, which the caller still
  // has to destroy.
  if (!spec->source || spec->source->fsID == 0) return RC_RESTART_BAD_SOURCE;
  if (entry->destName[0]) {
    spec->dest = parseDestOperand(spec->source, entry->destName);
    if (!spec->dest) return RC_RESTART_BAD_SOURCE;
  }
  copyText(spec->operandText, sizeof spec->operandText, entry->sourceName);
  spec->pitDate = entry->pitDate;
  static const nfDate minusInfinity{};
  // A date of all zero bytes means that no point in time was set.
  spec->pitSet = std::memcmp(&entry->pitDate, &minusInfinity, sizeof minusInfinity) != 0;
  spec->preservePath = entry->preservePath;
  spec->subdirs = entry->subdirs == 1;
  spec->ifNewer = entry->ifNewer == 1;
  spec->mountPrompt = entry->mountPrompt;
  obj->objTypeSel = entry->objType;
  spec->replace = entry->replace;
  // Must follow the assignment of replace, from which openMode is derived.
  rcSetOverWrite(spec);
  // Without preserved paths only files are restored; this has to come after the entry's objType
  // was stored, because it overrides it.
  if (spec->preservePath == PRESERVE_NONE) {
    spec->filesOnly = 1;
    spec->dirsOnly = 0;
    obj->objTypeSel = REST_OBJSEL_FILES;
  }
  spec->restartable = 1;
  // The session flag and mediaMode are set from the same value so that they agree. The remembered
  // mountPrompt decides here, replacing the mode new_RestoreObj took from the options.
  if (obj->session) obj->session->sessSetBool(obj->session, sfMediaWait, spec->mountPrompt == 1);
  obj->mediaMode = spec->mountPrompt == 1 ? MEDIA_MODE_ASK : MEDIA_MODE_WAIT;
  return 0;
}

}  // extern "C"
