// The server file-space table: filled from the file-space query, looked up
// by number or name, grown by registration.
#include "corrstable.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <vector>

#include "filespaceverbs.h"
#include "fsinfo.h"
#include "fsregister.h"
#include "heap.h"
#include "objectname.h"
#include "optseam.h"
#include "pool.h"
#include "psseams.h"
#include "restoreverbs.h"
#include "strutil.h"
#include "trace.h"
#include "zqtypes.h"

static const char trSrcFile[] = "corrstable.cpp";

namespace {

enum LoadState { NOT_LOADED, LOADED, LOAD_FAILED };

}  // namespace

struct corrSPrivate_t {
  int unused;
  LinkedList_t* list;  // of _CorrSInfo, no item destructor
  int pool;            // entries and their strings; -1 when none
  Sess_o* session;
  char* node;          // heap copy of the node whose file spaces the table shows
  // Whether the table holds what the server had for session and node when
  // it was last filled, so that a parse of many prefixes asks once.
  LoadState loaded;
};

namespace {

constexpr int kPoolKB = 1;
constexpr size_t kWireText = 65536;  // the longest text a verb can carry, and its terminator
constexpr int kEntrySize = 52;       // reported with message 20618, as the server's tools know it
constexpr int kClientTypeApi = 5;    // compares names exactly whatever the type
constexpr int RC_FS_NOT_ON_SERVER = 162;

#define CT_REQUIRE(cond, result) \
  do {                           \
    assert(cond);                \
    if (!(cond)) return result;  \
  } while (0)

bool usable(const corrSTable_t* t) { return t && t->priv && t->priv->list; }

_CorrSInfo* dataOf(llNode_t* item) { return item ? static_cast<_CorrSInfo*>(item->data) : nullptr; }

bool sameName(const _CorrSInfo* e, const char* name) {
  if (psIsFSCaseInsensitive(e->fsType) && optSeamClientType() != kClientTypeApi) return stricmp(e->fsName, name) == 0;
  return std::strcmp(e->fsName, name) == 0;
}

_CorrSInfo* byNumber(corrSTable_t* t, uint32_t number) {
  for (llNode_t* it = t->priv->list->head; it; it = it->next)
    if (dataOf(it)->fsID == number) return dataOf(it);
  return nullptr;
}

void traceEntry(const _CorrSInfo* e) {
  if (!Trace[TR_FS]) return;
  char date[DATE_TEXT_SIZE], time[DATE_TEXT_SIZE];
  dateFmt(&e->backStartDate, date, time);
  unsigned char drive = e->info[CT_FS_INFO_SIZE - 1];
  char letter[2] = {drive ? static_cast<char>('@' + drive) : '-', '\0'};
  trNlsPrintf(trSrcFile, __LINE__, 20622, e->fsName, static_cast<unsigned long>(e->fsID), date, time, letter);
}

// One entry from what the server holds of a file space; 0 or RC_NO_MEMORY.
int addEntry(corrSTable_t* t, const char* name, uint32_t number, const char* type, const unsigned char* info,
             char delimiter, uint16_t fsInfoU16, const nfDate& start, const nfDate& complete) {
  int pool = t->priv->pool;
  auto* e = pool == -1 ? nullptr : static_cast<_CorrSInfo*>(mpAlloc(pool, static_cast<int>(sizeof(_CorrSInfo))));
  if (!e) return RC_NO_MEMORY;
  std::memset(e, 0, sizeof *e);
  std::string cut(name, strnlen(name, CT_FS_NAME_MAX));
  e->fsName = mpStrDup(pool, cut.c_str());
  e->fsAccess = e->fsName;  // the file space is reached under its own name
  e->fsType = mpStrDup(pool, type);
  e->fsID = number;
  e->delimiter = delimiter;
  e->fsInfoU16 = fsInfoU16;
  e->backStartDate = start;
  e->backCompleteDate = complete;
  std::memcpy(e->info, info, CT_FS_INFO_SIZE);
  if (!e->fsName || !e->fsType) return RC_NO_MEMORY;
  e->listItem = t->priv->list->insertAtBottom(t->priv->list, e);
  if (!e->listItem) return RC_NO_MEMORY;
  traceEntry(e);
  return 0;
}

int RemTable(corrSTable_t* t) {
  CT_REQUIRE(usable(t), RC_UNEXPECTED);
  corrSPrivate_t* p = t->priv;
  if (p->pool != -1) mpDestroy(p->pool);
  p->pool = mpCreate(kPoolKB);
  if (p->pool <= 0) p->pool = -1;
  p->list->deleteAllItems(p->list);
  p->loaded = NOT_LOADED;
  return 0;
}

int GetTable(corrSTable_t* t) {
  CT_REQUIRE(usable(t), RC_UNEXPECTED);
  corrSPrivate_t* p = t->priv;
  if (p->list->numItems) RemTable(t);
  p->loaded = LOAD_FAILED;
  if (!p->session) return RC_UNEXPECTED;
  int rc = cuFSQry(p->session, p->node ? p->node : "", "*");
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_FS, 20617, rc);
    return rc;
  }
  std::vector<char> name(kWireText), type(kWireText);
  for (;;) {
    uint32_t number = 0;
    unsigned char info[CT_FS_INFO_SIZE] = {};
    uint16_t infoLength = 0, fsInfoU16 = 0;
    char delimiter = 0;
    nfDate start{}, complete{};
    rc = cuGetFSQryResp(p->session, name.data(), name.size(), &number, type.data(), type.size(), info, &infoLength,
                        &delimiter, &fsInfoU16, &start, &complete);
    if (rc == RC_FS_NONE || rc == RC_FINISHED) break;
    if (rc != 0) {
      // A malformed answer leaves the rest of the query unread.
      if (rc == RC_PROTOCOL_ERROR) cuFlushServerStream(p->session);
      RemTable(t);
      p->loaded = LOAD_FAILED;
      trNlsLogPrintf(trSrcFile, __LINE__, TR_FS, 20623, rc);
      return rc;
    }
    // File spaces of other platforms' types are not this client's.
    if (!fsIsFSTypeSupported(delimiter, type.data())) continue;
    if (addEntry(t, name.data(), number, type.data(), info, delimiter, fsInfoU16, start, complete) != 0) {
      trNlsLogPrintf(trSrcFile, __LINE__, TR_FS, 20618, kEntrySize);
      cuFlushServerStream(p->session);
      RemTable(t);
      p->loaded = LOAD_FAILED;
      return RC_NO_MEMORY;
    }
  }
  p->loaded = LOADED;
  return 0;
}

int CheckAddFileSpace(corrSTable_t* t, const char* fsName, uint8_t driveNumber, uint32_t* fsNumberOut,
                      fileSpec_t* spec) {
  CT_REQUIRE(usable(t) && fsName && spec, RC_UNEXPECTED);
  char type[FS_REG_TYPE_SIZE] = "";
  unsigned char info[FS_REG_INFO_SIZE] = {};
  std::string name = fsName;
  fsRegRecord_t r{};
  r.fsName = name.c_str();
  r.driveNumber = driveNumber;
  r.fsType = type;
  r.info = info;
  r.delimiter = spec->dirDelimiter;
  int rc = t->priv->session ? fsCheckAdd(t->priv->session, &r, spec) : RC_UNEXPECTED;
  if (rc == RC_FS_NONE) rc = RC_FS_NOT_ON_SERVER;
  if (fsNumberOut) *fsNumberOut = r.fsID;
  if (rc != 0) return rc;
  _CorrSInfo* known = r.fsID ? byNumber(t, r.fsID) : nullptr;
  if (r.addedNow && known) {
    // A number the server gave anew is no longer the file space held under it.
    t->priv->list->deleteItem(t->priv->list, known->listItem);
    known->listItem = nullptr;  // a caller that still holds it walks no further
    known = nullptr;
  }
  // A failure to add the entry leaves the table as it was: the
  // registration itself succeeded.
  if (!known) addEntry(t, name.c_str(), r.fsID, type, info, r.delimiter, r.fsInfoU16, r.backStartDate, r.backCompleteDate);
  return 0;
}

int GetNumEntries(corrSTable_t* t) {
  CT_REQUIRE(usable(t), 0);
  return t->priv->list->numItems;
}

_CorrSInfo* GetNextItem(corrSTable_t* t, _CorrSInfo* entry) {
  CT_REQUIRE(usable(t), nullptr);
  if (entry && !entry->listItem) return nullptr;
  return dataOf(entry ? entry->listItem->next : t->priv->list->head);
}

_CorrSInfo* FindItem(corrSTable_t* t, uint32_t fsNumber, const char* fsName) {
  CT_REQUIRE(usable(t), nullptr);
  if (!fsNumber && !fsName) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_FS, 20630);
    return nullptr;
  }
  if (fsNumber) return byNumber(t, fsNumber);
  for (llNode_t* it = t->priv->list->head; it; it = it->next)
    if (sameName(dataOf(it), fsName)) return dataOf(it);
  return nullptr;
}

uint32_t GetfsID(corrSTable_t*, _CorrSInfo* e) { return e ? e->fsID : 0; }
const char* GetFilespaceName(corrSTable_t*, _CorrSInfo* e) { return e ? e->fsName : nullptr; }
const char* GetFsAccess(corrSTable_t*, _CorrSInfo* e) { return e ? e->fsAccess : nullptr; }
const char* GetFilespaceType(corrSTable_t*, _CorrSInfo* e) { return e ? e->fsType : nullptr; }

void GetDriveLetter(corrSTable_t*, _CorrSInfo* e, char out[3]) {
  assert(e);
  out[0] = e ? static_cast<char>('@' + e->info[CT_FS_INFO_SIZE - 1]) : '\0';
  out[1] = ':';
  out[2] = '\0';
}

nfDate GetBackStartDate(corrSTable_t*, _CorrSInfo* e) {
  CT_REQUIRE(e, nfDate{});
  return e->backStartDate;
}

nfDate GetBackCompleteDate(corrSTable_t*, _CorrSInfo* e) {
  CT_REQUIRE(e, nfDate{});
  return e->backCompleteDate;
}

_CorrSInfo** MakeIndexArray(corrSTable_t* t) {
  CT_REQUIRE(usable(t), nullptr);
  int n = t->priv->list->numItems;
  if (n == 0) return nullptr;
  auto** a = static_cast<_CorrSInfo**>(ZQV_MALLOC(static_cast<size_t>(n + 1) * sizeof(_CorrSInfo*)));
  if (!a) return nullptr;
  int k = 0;
  for (llNode_t* it = t->priv->list->head; it && k < n; it = it->next) a[k++] = dataOf(it);
  a[k] = nullptr;
  // Byte-wise: the order of the names' bytes, not of any locale.
  std::sort(a, a + k, [](const _CorrSInfo* x, const _CorrSInfo* y) {
    return std::strcmp(x->fsName, y->fsName) < 0;
  });
  return a;
}

void installHooks() {
  // The other hooks of the table belong to their own owners: kept.
  psSessionHooks_t hooks{};
  psGetSessionHooks(&hooks);
  hooks.isServerFileSpace = ctIsServerFileSpace;
  psSetSessionHooks(&hooks);
}

}  // namespace

extern "C" corrSTable_t* new_CorrSTable(Sess_o* session, const char* nodeName) {
  auto* t = static_cast<corrSTable_t*>(ZQV_CALLOC(1, sizeof(corrSTable_t)));
  auto* p = static_cast<corrSPrivate_t*>(ZQV_CALLOC(1, sizeof(corrSPrivate_t)));
  if (t && p) {
    p->pool = mpCreate(kPoolKB);
    p->node = ZQV_STRDUP(nodeName ? nodeName : "");
    p->list = p->pool > 0 && p->node ? new_LinkedList(nullptr) : nullptr;
  }
  if (!t || !p || !p->list) {
    if (p && p->pool > 0) mpDestroy(p->pool);
    if (p) ZQV_FREE(p->node);
    ZQV_FREE(p);
    ZQV_FREE(t);
    return nullptr;
  }
  p->session = session;
  p->loaded = NOT_LOADED;
  t->ctGetTable = GetTable;
  t->ctRemTable = RemTable;
  t->ctCheckAddFileSpace = CheckAddFileSpace;
  t->ctGetNumEntries = GetNumEntries;
  t->ctGetNextItem = GetNextItem;
  t->ctFindItem = FindItem;
  t->ctGetfsID = GetfsID;
  t->ctGetFilespaceName = GetFilespaceName;
  t->ctGetFsAccess = GetFsAccess;
  t->ctGetFilespaceType = GetFilespaceType;
  t->ctGetDriveLetter = GetDriveLetter;
  t->ctGetBackStartDate = GetBackStartDate;
  t->ctGetBackCompleteDate = GetBackCompleteDate;
  t->ctMakeIndexArray = MakeIndexArray;
  t->priv = p;
  installHooks();
  return t;
}

extern "C" void delete_CorrSTable(corrSTable_t* t) {
  if (!t) return;
  corrSPrivate_t* p = t->priv;
  assert(p);
  if (p) {
    if (p->list) {
      t->ctRemTable(t);
      delete_LinkedList(p->list);
    }
    if (p->pool != -1) mpDestroy(p->pool);
    ZQV_FREE(p->node);
    ZQV_FREE(p);
  }
  ZQV_FREE(t);
}

extern "C" const char* ctTempSetFromNode(corrSTable_t* t, Sess_o* session, const char* nodeName) {
  CT_REQUIRE(usable(t), nullptr);
  corrSPrivate_t* p = t->priv;
  p->session = session;
  ZQV_FREE(p->node);
  p->node = ZQV_STRDUP(nodeName ? nodeName : "");
  p->loaded = NOT_LOADED;
  return p->node;
}

extern "C" int ctIsServerFileSpace(Sess_o* session, void* table, const char* node, const char* name) {
  auto* t = static_cast<corrSTable_t*>(table);
  if (!usable(t) || !session || !node || !name) return 0;
  corrSPrivate_t* p = t->priv;
  bool same = p->session == session && p->node && std::strcmp(p->node, node) == 0;
  if (!same) {
    if (!ctTempSetFromNode(t, session, node)) return 0;
  }
  // One load for the node, also when it failed: the parse asks again for
  // every prefix of its path.
  if (p->loaded == NOT_LOADED) t->ctGetTable(t);
  if (p->loaded != LOADED) return 0;
  return t->ctFindItem(t, 0, name) != nullptr;
}
