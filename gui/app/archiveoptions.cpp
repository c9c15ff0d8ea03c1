// The archive run's options, its description list and class menu.

#include "archiveoptions.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "browse.h"
#include "date.h"
#include "heap.h"
#include "linkedlist.h"
#include "messagebox.h"
#include "nls.h"
#include "nlsinfo.h"
#include "optfiles.h"
#include "policyobject.h"
#include "pool.h"
#include "rcmap.h"
#include "session.h"

static const char trSrcFile[] = "archiveoptions.cpp";

namespace {

// The return code by which the description query says that the server wants an answer before it
// lists more.
constexpr int kRcServerAsks = 907;
constexpr int kMsgGoOnListing = 5148;
constexpr int kMsgListingTakesLong = 15126;
constexpr int kMsgClassRow = 15008;
// Marks the default class's row in map_. Other rows hold a position in names_, so the two kinds
// are told apart by this value alone.
constexpr uint16_t kDefaultRow = 9999;
constexpr int kDescriptionPoolKB = 1;
constexpr int kQueryPoolKB = 4;
constexpr int kMenuPoolKB = 4;

// Compares the texts one by one, with case; a null position starts the walk.
bool has(LinkedList_t* list, const char* text) {
  for (llNode_t* i = llGetNextItem(list, nullptr); i; i = llGetNextItem(list, i))
    if (!std::strcmp(static_cast<const char*>(llGetData(list, i)), text)) return true;
  return false;
}

// One query of the node's descriptions into a list of its own: its code
// and, on success, the descriptions appended to options.
int queryDescriptions(DcgArOptions* o, Sess_o* s, int force) {
  // A negative pool number means failure and 0 is a valid pool, hence the tests against 0 here and
  // below.
  int pool = mpCreate(kQueryPoolKB);
  LinkedList_t* list = pool >= 0 ? new_LinkedList(nullptr) : nullptr;
  if (!list) {
    if (pool >= 0) mpDestroy(pool);
    return RC_NO_MEMORY;
  }
  std::string any(1, gStrOSAnyMatch);
  int rc = hlQryUniqueArchDescr(s, list, pool, any.c_str(), s->sessGetString(s, sfNodeName),
                                s->sessGetString(s, sfOwner), force);
  if (rc == 0) {
    // The server names a description once per owner (or file space); the
    // list offers each once.
    std::unordered_set<std::string> seen;
    for (llNode_t* i = llGetNextItem(list, nullptr); i && rc == 0; i = llGetNextItem(list, i)) {
      const char* text = static_cast<hlArchDescItem*>(llGetData(list, i))->description;
      // The set drops repeats within this answer, and has() drops texts the list held before, such
      // as the default description. With "B" already listed, the answers "A", "A", "B" add only
      // one "A".
      if (!seen.insert(text).second || has(o->descriptionList, text)) continue;
      // The text is copied into the options' own pool, because the query's pool is destroyed
      // before returning.
      char* copy = mpStrDup(o->descriptionPool, text);
      if (!copy || !llInsertAtBottom(o->descriptionList, copy)) rc = RC_NO_MEMORY;
    }
  }
  delete_LinkedList(list);
  mpDestroy(pool);
  return rc;
}

}  // namespace

// Overwrites both fields without looking at them, so an earlier list has to be freed first. If any
// step fails, what was made is freed again and the record is left without a list.
int cgArNewDescriptionList(DcgArOptions* o) {
  o->descriptionPool = mpCreate(kDescriptionPoolKB);
  o->descriptionList = o->descriptionPool >= 0 ? new_LinkedList(nullptr) : nullptr;
  char today[sizeof o->description];
  GenDefaultArchDescription(today, static_cast<int>(sizeof today));
  char* copy = o->descriptionList ? mpStrDup(o->descriptionPool, today) : nullptr;
  if (!copy || !llInsertAtBottom(o->descriptionList, copy)) {
    cgArFreeDescriptionList(o);
    return RC_NO_MEMORY;
  }
  return 0;
}

// Resets the fields to null and -1, so a second call does nothing. The texts live in the pool and
// go with it.
void cgArFreeDescriptionList(DcgArOptions* o) {
  if (o->descriptionList) delete_LinkedList(o->descriptionList);
  if (o->descriptionPool >= 0) mpDestroy(o->descriptionPool);
  o->descriptionList = nullptr;
  o->descriptionPool = -1;
}

// Needs a list made by cgArNewDescriptionList. The first query runs without force; only a yes to
// the question repeats it with force.
int cgArAddServerDescriptions(DcgArOptions* o, Sess_o* s) {
  if (!o->descriptionList || !s) return RC_NO_MEMORY;
  int rc = queryDescriptions(o, s, 0);
  if (rc == kRcServerAsks) {
    // The answers before the server stopped to ask were not kept; the
    // second query gives the whole list.
    if (msgAlertBoxNLS(kMsgGoOnListing, MSG_STYLE_QUESTION, nullptr) == 1) {
      msgAlertBoxNLS(kMsgListingTakesLong, MSG_STYLE_INFORMATION, nullptr);
      rc = queryDescriptions(o, s, 1);
    } else {
      rc = RC_ABORT_BY_USER;
    }
  }
  // A server that cannot answer this query is no error: the window opens without a message and
  // offers just the default description.
  if (rc == 0 || rc == RC_NO_CAPABILITY) return 0;
  msgAlertBoxNLS(static_cast<unsigned short>(DpsRCMap::ciMap(rc)), MSG_STYLE_WARNING, nullptr);
  // A failed query leaves the window usable with the default description.
  return rc == RC_ABORT_BY_USER ? rc : 0;
}

// ---- the class menu

DcgArClassMenu::~DcgArClassMenu() { clear(); }

// The row map was taken from the pool and goes with it, so it is only set to null; the class names
// have their own allocation and are freed separately. Every member is reset, which lets build and
// the destructor call this in any state.
void DcgArClassMenu::clear() {
  if (texts_) delete_LinkedList(texts_);
  if (pool_ >= 0) mpDestroy(pool_);
  if (names_) ZQV_FREE(names_);
  texts_ = nullptr;
  pool_ = -1;
  names_ = nullptr;
  map_ = nullptr;
  rows_ = 0;
}

// The returned list stays the menu's property, and the next build or the destructor frees it, so
// callers must not keep it beyond that.
LinkedList_t* DcgArClassMenu::build(PolicyObject* policy) {
  clear();
  if (!policy) return nullptr;
  pool_ = mpCreate(kMenuPoolKB);
  texts_ = pool_ >= 0 ? new_LinkedList(nullptr) : nullptr;
  names_ = texts_ ? policy->psqGetMCList(policy, 0) : nullptr;
  size_t count = 0;
  while (names_ && names_[count]) ++count;
  // One entry more than there are classes, for the default row: three classes need four entries,
  // or 8 bytes.
  map_ = names_ ? static_cast<uint16_t*>(mpAlloc(pool_, static_cast<int>((count + 1) * sizeof(uint16_t)))) : nullptr;
  if (!map_) {
    clear();
    return nullptr;
  }
  // The map entry is written only once the text is in the list, so row n of the texts and map_[n]
  // belong together.
  auto addRow = [&](const char* name, const pmMgmtClass* mc, uint16_t entry) {
    char text[512];
    std::snprintf(text, sizeof text, "%s", nlmessage(kMsgClassRow, name, static_cast<unsigned>(mc->archiveCG->value4080)));
    char* copy = mpStrDup(pool_, text);
    if (!copy || !llInsertAtBottom(texts_, copy)) return false;
    map_[rows_++] = entry;
    return true;
  };
  bool ok = true;
  if (pmMgmtClass* def = policy->psqGetMC(policy, psqDefaultName, 0); def && def->archiveCG)
    ok = addRow(psqDefaultName, def, kDefaultRow);
  // Classes without an archive copy group get no row, so a row number is not a position in names_.
  // With a default row and classes A, B and C, where B has no such group, the map holds 9999, 0,
  // 2.
  for (size_t i = 0; ok && i < count; ++i) {
    pmMgmtClass* mc = policy->psqGetMC(policy, names_[i], 0);
    if (mc && mc->archiveCG) ok = addRow(names_[i], mc, static_cast<uint16_t>(i));
  }
  // A menu that lacks rows for want of memory is dropped whole rather than shown incomplete.
  if (!ok) {
    clear();
    return nullptr;
  }
  return texts_;
}

// Translates a menu row back through the map. After clear there are no rows, so any number gives
// null.
const char* DcgArClassMenu::name(uint16_t row) {
  if (row >= rows_) return nullptr;
  if (map_[row] == kDefaultRow) return psqDefaultName;
  return psSBCSStrUpper(names_[map_[row]]);
}

// ---- the override bindings

DcgArClassOverride::DcgArClassOverride(PolicyObject* policy, const char* className) : policy_(policy) {
  // Returning early leaves active_ false, and the destructor then leaves the policy untouched.
  if (!policy || !className || !std::strcmp(className, psqDefaultName)) return;
  saved_[0] = policy->psqGetOverRideMC(policy, PSQ_ARCH_MC);
  saved_[1] = policy->psqGetOverRideMC(policy, PSQ_DIR_ARCH_MC);
  // Both former bindings must be known before either is replaced, since the destructor has to put
  // both back.
  if (!saved_[0] || !saved_[1]) return;
  // The name is copied first because bound_.mcName points into this copy; className may then go
  // away during the run.
  name_ = className;
  bound_.mcName = name_.data();
  bound_.mcP = policy->psqGetMC(policy, className, 0);
  // The policy is given the address of a member, which stays valid until the destructor has
  // restored the old bindings.
  policy->psqSetOverRideMC(policy, PSQ_ARCH_MC, &bound_);
  policy->psqSetOverRideMC(policy, PSQ_DIR_ARCH_MC, &bound_);
  active_ = true;
}

DcgArClassOverride::~DcgArClassOverride() {
  if (!active_) return;
  policy_->psqSetOverRideMC(policy_, PSQ_ARCH_MC, saved_[0]);
  policy_->psqSetOverRideMC(policy_, PSQ_DIR_ARCH_MC, saved_[1]);
}
