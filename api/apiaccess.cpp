// Access rules of the interface library: zqvSetAccess, zqvDeleteAccess
// and zqvQueryAccess.
//
// The rule list the handle owns: a u16 capacity (in rules), padding to
// the rules' alignment, then the rules. It starts with room for 10 and
// grows by 5.
#include <cstring>
#include <string>

#include "accessruleverbs.h"
#include "anchor.h"
#include "apifs.h"
#include "apirc.h"
#include "apitext.h"
#include "apitrace.h"
#include "browse.h"
#include "corrstable.h"
#include "heap.h"
#include "restoreverbs.h"
#include "objectname.h"
#include "objname.h"
#include "sesscheck.h"
#include "session.h"
#include "trace.h"

// Grants, deletes and lists the rules that let other nodes use a node's backup or archive objects.
// The entry points trace the call, find the handle, raise their event and commit the new state
// only when the server work has succeeded. Granting turns the caller's name into a file
// specification, has it validated and then defines the rule. Listing reads the server's replies
// into a buffer that the handle owns, and the caller gets a pointer into it that holds until a
// later query replaces the list or the handle is deleted.
static const char trSrcFile[] = "apiaccess.cpp";

struct ApiAccessBuffer {
  uint16_t capacity;
  // Declared for one rule to fix the offset and alignment; the further rules lie behind it in the
  // same allocation.
  alignas(ApiAccessRule) unsigned char rules[sizeof(ApiAccessRule)];  // the first of capacity rules

  // Does not compare i with capacity, so the caller must have made room first.
  ApiAccessRule* at(uint16_t i) { return reinterpret_cast<ApiAccessRule*>(rules) + i; }
};

namespace {

constexpr uint16_t kFirstRules = 10;
constexpr uint16_t kMoreRules = 5;
constexpr size_t kNameMax = ZQV_NAME_SIZE - 1;
// This name and the empty owner stand for each other: setAccess sends "root" as "", and readRules
// shows "" as "root".
const char kEveryOwner[] = "root";

int bufferBytes(uint16_t rules) {
  // Counts from the offset of rules because sizeof the struct already includes one rule; ten rules
  // need the offset plus ten times the rule size.
  return static_cast<int>(offsetof(ApiAccessBuffer, rules) + sizeof(ApiAccessRule) * rules);
}

ApiAccessBuffer* newBuffer(uint16_t rules) {
  auto* b = static_cast<ApiAccessBuffer*>(ZQV_CALLOC(1, bufferBytes(rules)));
  if (b) b->capacity = rules;
  return b;
}

bool isAny(const char* fs) { return std::strcmp(fs, "*") == 0; }

// The file name record and the path that the server-side check takes.
int buildRuleSpec(ApiHandleInfo* info, const ApiObjectName* name, fileSpec_t** spec, std::string& path) {
  // For "*" the caller's hl and ll are ignored and no file space is looked up.
  if (isAny(name->fs)) {
    *spec = fmNewFileSpec("", "*", "/*");
    path = "*";
    return *spec ? 0 : RC_NO_MEMORY;
  }
  corrSTable_t* t = info->fsTable;
  uint32_t id = t ? t->ctGetfsID(t, t->ctFindItem(t, 0, name->fs)) : 0;
  // A missing table and an id of 0 are refused alike, before a specification is allocated.
  if (id == 0) return ZQV_RC_FILE_SPACE_NOT_FOUND;
  *spec = fmNewFileSpec(name->fs, name->hl, name->ll);
  if (!*spec) return RC_NO_MEMORY;
  (*spec)->fsID = id;
  // The three parts carry their own separators: "/home", "/ann" and "/a.txt" give
  // "/home/ann/a.txt".
  path = std::string(name->fs) + name->hl + name->ll;
  return 0;
}

// Turns the validation code into the caller's. Only a missing match depends on the rule type, and
// unlisted codes become ZQV_RC_INVALID_SETACCESS, so the original code is seen only in the trace.
int validateResult(int rc, uint8_t ruleType) {
  switch (rc) {
    case HL_ACCESS_MATCHED: return 0;
    case HL_ACCESS_NO_FS: return ZQV_RC_FILE_SPACE_NOT_FOUND;
    case HL_ACCESS_NO_MATCH:
      return ruleType == AUTH_RULE_BACKUP ? ZQV_RC_BACKUP_RULE_NO_MATCH : ZQV_RC_ARCHIVE_RULE_NO_MATCH;
    case HL_ACCESS_QUERY_FAILED: return API_RC_ACCESS_QUERY;
    default: return ZQV_RC_INVALID_SETACCESS;
  }
}

int setAccess(ApiAnchor* a, int accessType, const ApiObjectName* name, const char* node, const char* owner) {
  if (!name || !owner) return ZQV_RC_INVALID_PARM;
  int rc = 0;
  if (!isAny(name->fs) && (rc = checkDirDel(name)) != 0) return rc;
  uint8_t ruleType;
  if (accessType == ZQV_ACCESS_BACKUP)
    ruleType = AUTH_RULE_BACKUP;
  else if (accessType == ZQV_ACCESS_ARCHIVE)
    ruleType = AUTH_RULE_ARCHIVE;
  else
    return ZQV_RC_INVALID_ACTYPE;
  if (std::strcmp(owner, kEveryOwner) == 0) owner = "";
  // An empty node is refused but an empty owner passes, which is why "root" is replaced first.
  // Names may have up to ZQV_NAME_SIZE - 1 characters, leaving room for the terminator.
  if (!node || !node[0] || strnlen(node, kNameMax + 1) > kNameMax || strnlen(owner, kNameMax + 1) > kNameMax)
    return ZQV_RC_INVALID_SETACCESS;
  ApiHandleInfo* info = a->info;
  fileSpec_t* spec = nullptr;
  std::string path;
  if ((rc = buildRuleSpec(info, name, &spec, path)) != 0) return rc;
  Sess_o* s = info->session;
  // The specification goes in by address, so the lines below must use the pointer as it stands
  // after this call.
  rc = buValidateAccess(s, ruleType, &spec, info->fsTable, path.c_str());
  TRACE(TR_API, "zqvSetAccess: buValidateAccess rc = %d\n", rc);
  rc = validateResult(rc, ruleType);
  // The rule is defined only after validation gave 0. The assignment sits inside the condition, so
  // rc holds the failure even when tracing is off.
  if (rc == 0 && (rc = cuAuthDef(s, ruleType, node, owner, spec)) != 0 && Trace[TR_API]) {
    trPrintf(trSrcFile, __LINE__, "zqvSetAccess: cuAuthDef rc = %d\n", rc);
    trPrintf(trSrcFile, __LINE__, "fs ='%s' hl='%s' ll='%s'\n", spec->fs, spec->hl, spec->ll);
    trPrintf(trSrcFile, __LINE__, "node='%s' owner='%s'\n", node, owner);
  }
  // Freed before rc is tested, so success and failure both release it, but after the trace above,
  // which still reads its names.
  fmDeleteFileSpec(spec);
  if (rc != 0) return rc;
  TRACE(TR_API, "zqvSetAccess: completed. \n");
  return anFinishStateMachine(a);
}

// The rule's names as the caller sees them.
void shapeNames(ApiAccessRule* r, fileSpec_t* spec, corrSTable_t* table) {
  ApiObjectName& n = r->objName;
  if (spec->fsID == 0 && std::strcmp(spec->hl, "*") == 0 && std::strcmp(spec->ll, "/*") == 0) {
    apiCopyText(n.fs, sizeof n.fs, "");
    apiCopyText(n.hl, sizeof n.hl, "*");
    apiCopyText(n.ll, sizeof n.ll, "");
    return;
  }
  const char* fs = spec->fsID && table ? table->ctGetFilespaceName(table, table->ctFindItem(table, spec->fsID, nullptr))
                                       : nullptr;
  apiCopyText(n.fs, sizeof n.fs, fs);
  // Without a file space id the level counts as "*", and both "*" and "/" are shown as empty: id 5
  // with hl "/" and ll "/a" gives "" and "/a".
  const char* hl = spec->fsID ? spec->hl : "*";
  if (std::strcmp(hl, "*") == 0 || std::strcmp(hl, "/") == 0) hl = "";
  apiCopyText(n.hl, sizeof n.hl, hl);
  apiCopyText(n.ll, sizeof n.ll, spec->ll);
}

// Reads the rules into the handle's buffer until the reader stops: its
// code and, in *count, the rules read.
int readRules(ApiHandleInfo* info, fileSpec_t* spec, uint16_t* count) {
  Sess_o* s = info->session;
  for (;;) {
    // Declared inside the loop so that each reply starts from empty values; only spec is reused
    // from rule to rule.
    uint32_t number = 0;
    uint8_t type = 0;
    char node[ZQV_NAME_SIZE] = "", owner[ZQV_NAME_SIZE] = "";
    int rc = cuGetAuthQryResp(s, &number, &type, node, sizeof node, owner, sizeof owner, spec);
    // The normal end of the list also leaves here, as a nonzero code that queryAccess sorts out.
    if (rc != 0) return rc;
    ApiAccessBuffer* b = info->accessRules;
    // A full buffer grows before the next rule is stored: with 10 rules held, the eleventh raises
    // the capacity to 15.
    if (*count == b->capacity) {
      auto* grown = static_cast<ApiAccessBuffer*>(ZQV_REALLOC(b, bufferBytes(b->capacity + kMoreRules)));
      if (!grown) {
        // A failed realloc leaves the old block allocated. It is freed and the pointer cleared so
        // that freeInfo does not free it again, and the replies still unread are flushed from the
        // session.
        ZQV_FREE(b);
        info->accessRules = nullptr;
        cuFlushServerStream(s);
        return RC_NO_MEMORY;
      }
      grown->capacity = static_cast<uint16_t>(grown->capacity + kMoreRules);
      // The block may have moved, so both the handle's pointer and b must follow it.
      info->accessRules = b = grown;
    }
    ApiAccessRule* r = b->at(*count);
    apiCopyText(r->node, sizeof r->node, node);
    apiCopyText(r->owner, sizeof r->owner, owner[0] ? owner : kEveryOwner);
    shapeNames(r, spec, info->fsTable);
    // Any type other than backup is reported as archive.
    r->accessType = type == AUTH_RULE_BACKUP ? ZQV_ACCESS_BACKUP : ZQV_ACCESS_ARCHIVE;
    r->ruleNumber = number;
    ++*count;
  }
}

int queryAccess(ApiAnchor* a, ApiAccessRule** rules, uint16_t* count) {
  ApiHandleInfo* info = a->info;
  Sess_o* s = info->session;
  int rc = cuAuthQry(s);
  if (rc != 0) {
    TRACE(TR_API, "zqvQueryAccess: cuAuthQry rc = %d\n", rc);
    return rc;
  }
  // The old list goes only once the new query has been accepted, so a refused query leaves the
  // pointer handed out earlier usable.
  if (info->accessRules) ZQV_FREE(info->accessRules);
  info->accessRules = newBuffer(kFirstRules);
  fileSpec_t* spec = info->accessRules ? fmNewFileSpec("", "", "") : nullptr;
  // Covers both allocations. A buffer obtained without a specification stays with the handle and
  // is freed by the next query or with the handle.
  if (!spec) {
    cuFlushServerStream(s);
    return RC_NO_MEMORY;
  }
  uint16_t read = 0;
  rc = readRules(info, spec, &read);
  fmDeleteFileSpec(spec);
  // A server ends the list of a node without rules with its no-match
  // abort: an empty list all the same.
  if (rc == API_RC_ABORT_NO_MATCH && read == 0) rc = ZQV_RC_END_OF_DATA;
  // On a real error *rules is not written and *count keeps the 0 set by zqvQueryAccess, even if
  // some rules were read.
  if (rc != ZQV_RC_END_OF_DATA) {
    TRACE(TR_API, "zqvQueryAccess: cuAuthQryResp rc = %d\n", rc);
    return rc;
  }
  *rules = info->accessRules->at(0);
  *count = read;
  return anFinishStateMachine(a);
}

}  // namespace

extern "C" {

int16_t zqvSetAccess(uint32_t handle, int accessType, ApiObjectName* name, char* node, char* owner) {
  static const char kName[] = "zqvSetAccess";
  // The trace arguments read through name, so a null name skips the trace and is left for
  // setAccess to refuse. The precisions keep the output within each field.
  if (Trace[TR_API] && name &&
      API_ENTRY("zqvSetAccess ENTRY: zqvHandle=%d accessType=%d objNameP: '%.*s%.*s%.*s', node: '%s' owner: '%s'\n",
                static_cast<int>(handle), accessType, static_cast<int>(sizeof name->fs), name->fs,
                static_cast<int>(sizeof name->hl), name->hl, static_cast<int>(sizeof name->ll), name->ll,
                node ? node : "", owner ? owner : "") != 0)
    return apiExit(kName, ZQV_RC_NO_MEMORY);
  ApiAnchor* a = nullptr;
  int rc = apiOpenCall(handle, API_EV_SETACCESS, &a);
  // The rule's file space is found in the handle's table, which is
  // another node's while FROMNODE is set.
  if (rc == 0) rc = apiOwnNodeChange(a);
  if (rc == 0) rc = setAccess(a, accessType, name, node, owner);
  return apiExit(kName, rc);
}

int16_t zqvDeleteAccess(uint32_t handle, int ruleNum) {
  static const char kName[] = "zqvDeleteAccess";
  if (API_ENTRY("zqvDeleteAccess ENTRY: zqvHandle=%d ruleNum=%d \n", static_cast<int>(handle), ruleNum) != 0)
    return apiExit(kName, ZQV_RC_NO_MEMORY);
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  // The session is checked before the event is raised, so a failed check leaves the pending state
  // alone. Each later step runs only while rc is 0, and a refusal by the server therefore skips
  // the commit.
  if (rc == 0) rc = CheckSession(a->info->session, 1);
  if (rc == 0) rc = anRunStateMachine(a, API_EV_DELETEACCESS);
  if (rc == 0 && (rc = cuAuthDel(a->info->session, static_cast<uint32_t>(ruleNum))) != 0)
    TRACE(TR_API, "zqvDeleteAccess: cuAuthDel rc = %d\n", rc);
  if (rc == 0) rc = anFinishStateMachine(a);
  return apiExit(kName, rc);
}

int16_t zqvQueryAccess(uint32_t handle, ApiAccessRule** rules, uint16_t* count) {
  static const char kName[] = "zqvQueryAccess";
  if (API_ENTRY("zqvQueryAccess ENTRY: zqvHandle=%d\n", static_cast<int>(handle)) != 0)
    return apiExit(kName, ZQV_RC_NO_MEMORY);
  // Both pointers are tested before *count is cleared; from then on a failing call leaves the
  // caller with a count of 0.
  if (!rules || !count) return apiExit(kName, ZQV_RC_INVALID_PARM);
  *count = 0;
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc == 0) rc = CheckSession(a->info->session, 1);
  if (rc == 0) rc = anRunStateMachine(a, API_EV_QUERYACCESS);
  if (rc == 0) rc = queryAccess(a, rules, count);
  return apiExit(kName, rc);
}

}
