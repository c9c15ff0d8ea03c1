// Include/exclude statements: compiling them into the lists, removing the
// server's, and the file-space exclude test.
#include "optinclexcl.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "heap.h"
#include "optfiles.h"
#include "optinclexcl.h"
#include "optspecial.h"
#include "optobject.h"
#include "optsharedtable.h"
#include "strutil.h"
#include "trace.h"

// Turns include and exclude statements into compiled patterns kept on linked lists in the client
// options, and tests, lists and frees those entries. A parsed option line enters through the rule
// routine, which extracts the pattern, has it compiled and linked in at the head of a list, then
// fills in the source and class on that new head. File statements are first checked for duplicates
// through a hash index that borrows the list's entries and can be rebuilt from it at any time.
// Compiling and matching share the wildcard characters cached in the private data, so both read a
// pattern the same way. Code that removes file entries must drop the index first, because its
// slots point straight at them.
static const char trSrcFile[] = "optinclexcl.cpp";

namespace {

constexpr int kProgramSize = 2048;
// Matches the 1023 characters that optRuleIncludeExclude can copy into the caller's token buffer
// before the terminator.
constexpr size_t kPatternMax = 1023;

bool usable(const optionObject* obj) {
  return obj && obj->optP && obj->privateData;
}

}  // namespace

// The first call after gotSpecChars is cleared stores the namespace defaults in the private data;
// later calls lay the stored characters over a fresh default set, so a changed stored character
// takes effect. The object is not checked here, so callers must have done that.
mxSpecialChars optSpecialChars(optionObject* obj) {
  optPrivateData* pd = obj->privateData;
  mxSpecialChars sc;
  mxSetSpecialChars(MX_NAMESPACE_UNIX, &sc);
  if (!pd->gotSpecChars) {
    pd->specialChars.onechar = static_cast<char>(sc.singleWild);
    pd->specialChars.anychars = static_cast<char>(sc.multiWild);
    pd->specialChars.dirsep = static_cast<char>(sc.dirSep);
    pd->specialChars.drivesep = static_cast<char>(sc.driveSep);
    pd->specialChars.openclass = static_cast<char>(sc.classOpen);
    pd->specialChars.range = static_cast<char>(sc.classRange);
    pd->specialChars.closeclass = static_cast<char>(sc.classClose);
    pd->specialChars.literal = static_cast<char>(sc.escape);
    pd->gotSpecChars = 1;
  }
  // Going through uint8_t keeps a character above 127 from turning negative where plain char is
  // signed.
  sc.singleWild = static_cast<uint8_t>(pd->specialChars.onechar);
  sc.multiWild = static_cast<uint8_t>(pd->specialChars.anychars);
  sc.dirSep = static_cast<uint8_t>(pd->specialChars.dirsep);
  sc.driveSep = static_cast<uint8_t>(pd->specialChars.drivesep);
  sc.classOpen = static_cast<uint8_t>(pd->specialChars.openclass);
  sc.classRange = static_cast<uint8_t>(pd->specialChars.range);
  sc.classClose = static_cast<uint8_t>(pd->specialChars.closeclass);
  sc.escape = static_cast<uint8_t>(pd->specialChars.literal);
  return sc;
}

namespace {

// Compiles the pattern; 0, or the option code of the compiler's failure.
int compile(optionObject* obj, const char* pattern, mxPattern* program,
            int* length, bool fileEntry) {
  // The output array must have room for kProgramSize elements, since that limit is passed on
  // whatever the caller supplies.
  int rc = mxCompile(pattern, program, kProgramSize, length,
                     optSpecialChars(obj), MX_NAMESPACE_UNIX);
  if (rc == 0) return 0;
  trLogPrintf(trSrcFile, __LINE__, TR_CONFIG,
              "Pattern compilation failed, mxCompile rc= %d\n", rc);
  switch (rc) {
    case MX_RC_NO_ROOM: return OPT_RC_INCLEXCL_411;
    case MX_RC_CUT_OFF: return OPT_RC_INCLEXCL_412;
    case MX_RC_NO_SEP_AFTER: case MX_RC_NO_SEP_BEFORE: return rc;
    // Only file statements hand this code back unchanged; for directory and file-space excludes it
    // falls through and becomes OPT_RC_INCLEXCL_411.
    case MX_RC_DBCS_IN_CLASS:
      if (fileEntry) return rc;
      [[fallthrough]];
    default:
      trLogPrintf(trSrcFile, __LINE__, TR_CONFIG,
                  "Unknown error from mxCompile, rc = %d\n", rc);
      return OPT_RC_INCLEXCL_411;
  }
}

// The index of fileInExList: the duplicate test looks a statement up by
// mode, function and raw text instead of walking the list, which made
// reading n statements cost n^2/2 comparisons.  Open addressing with linear
// probing over the entries, at most half full; it owns the slot array only.
// It is in step with the list while `head` is the list's head; any other
// change to the list (optTypeFreeOptions) drops it, and the next statement
// rebuilds it from the list.
constexpr uint32_t kIndexMinSlots = 64;
constexpr uint32_t kIndexMaxSlots = 1u << 27;   // the slot array stays below 2^31 bytes

}  // namespace

// The slots borrow entries owned by fileInExList, so freeing the index never frees a statement. A
// zeroed structure has no slots and a capacity of 0, and must go through indexReserve before any
// lookup or insertion.
struct OptInclExclIndex {
  OptInclExcl** slots;
  uint32_t capacity;   // a power of two
  uint32_t used;
  OptInclExcl* head;   // the list head the slots were last brought up to
};

namespace {

uint64_t keyHash(int mode, int func, const char* text) {
  uint64_t h = 0xcbf29ce484222325ull;   // FNV-1a over the text
  for (const char* p = text; *p; ++p) {
    h ^= static_cast<unsigned char>(*p);
    h *= 0x100000001b3ull;
  }
  // Mode fills the upper 32 bits and func the lower 32; the casts to uint32_t stop a negative func
  // from spilling into the mode half. The slot number uses low bits only, so mode influences it
  // just through the shifts that follow.
  h ^= (static_cast<uint64_t>(static_cast<uint32_t>(mode)) << 32) ^
       static_cast<uint32_t>(func);
  h ^= h >> 33;   // spread the high bits into the slot number
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

bool sameStatement(const OptInclExcl* e, int mode, int func, const char* text) {
  return e->mode == mode && e->func == func && e->rawForm &&
         strcmp(e->rawForm, text) == 0;
}

// Fallback for when no index could be built; it gives the same answer as indexFind, at the cost of
// a pass over the list.
OptInclExcl* walkFind(OptInclExcl* e, int mode, int func, const char* text) {
  for (; e; e = e->nextP)
    if (sameStatement(e, mode, func, text)) return e;
  return nullptr;
}

OptInclExcl* indexFind(const OptInclExclIndex* x, int mode, int func,
                       const char* text) {
  // Capacity is a power of two, so the mask replaces a modulo: with 64 slots the mask is 63, and a
  // probe at slot 63 goes on to slot 0. The loop ends because a table at most half full has an
  // empty slot.
  uint32_t mask = x->capacity - 1;
  for (uint32_t i = static_cast<uint32_t>(keyHash(mode, func, text)) & mask;
       x->slots[i]; i = (i + 1) & mask)
    if (sameStatement(x->slots[i], mode, func, text)) return x->slots[i];
  return nullptr;
}

// The caller has made room (indexReserve).
void indexPut(OptInclExclIndex* x, OptInclExcl* e) {
  if (!e->rawForm) return;   // never matches, as in the walk
  uint32_t mask = x->capacity - 1;
  uint32_t i = static_cast<uint32_t>(keyHash(e->mode, e->func, e->rawForm)) & mask;
  while (x->slots[i]) i = (i + 1) & mask;
  x->slots[i] = e;
  x->used++;
}

// Room for `count` entries at most half full; false when memory runs out
// (the index is then as it was).
bool indexReserve(OptInclExclIndex* x, uint64_t count) {
  // With 64 slots, 32 entries still fit (32 * 2 = 64), while a request for 33 needs 66 and moves
  // to 128 slots.
  if (count * 2 <= x->capacity) return true;
  uint32_t capacity = kIndexMinSlots;
  while (capacity < count * 2) {
    if (capacity >= kIndexMaxSlots) return false;
    capacity *= 2;
  }
  auto* slots = static_cast<OptInclExcl**>(
      ZQV_CALLOC(static_cast<int>(capacity), static_cast<int>(sizeof(OptInclExcl*))));
  // Nothing in the index has been touched up to here, which is what lets a failed growth leave it
  // usable.
  if (!slots) return false;
  OptInclExcl** old = x->slots;
  uint32_t oldCapacity = x->capacity;
  x->slots = slots;
  x->capacity = capacity;
  // indexPut counts each entry again while rehashing, so the count has to restart at zero. Entries
  // must be placed anew because their slot depends on the capacity.
  x->used = 0;
  for (uint32_t i = 0; i < oldCapacity; ++i)
    if (old[i]) indexPut(x, old[i]);
  if (old) ZQV_FREE(old);
  return true;
}

void indexDrop(clientOptions* b) {
  OptInclExclIndex* x = b->fileInExIndex;
  if (!x) return;
  if (x->slots) ZQV_FREE(x->slots);
  ZQV_FREE(x);
  b->fileInExIndex = nullptr;
}

// The index in step with fileInExList, rebuilt from the list when it is not;
// null when memory runs out (the caller then walks the list).
OptInclExclIndex* currentIndex(clientOptions* b) {
  OptInclExclIndex* x = b->fileInExIndex;
  if (x && x->head == b->fileInExList) return x;
  if (!x) {
    x = static_cast<OptInclExclIndex*>(ZQV_CALLOC(1, sizeof(OptInclExclIndex)));
    if (!x) return nullptr;
    b->fileInExIndex = x;
  }
  uint64_t count = 0;
  for (OptInclExcl* e = b->fileInExList; e; e = e->nextP) count++;
  // Old slots are cleared before reserving, otherwise a growth would rehash outdated pointers and
  // the pass below would add listed entries twice.
  if (x->slots) memset(x->slots, 0, sizeof(OptInclExcl*) * x->capacity);
  x->used = 0;
  // Asking for one more than the list holds leaves room for the statement about to be added, and
  // makes an empty list still get its 64 slots, so indexFind never sees a capacity of 0.
  if (!indexReserve(x, count + 1)) {
    indexDrop(b);
    return nullptr;
  }
  for (OptInclExcl* e = b->fileInExList; e; e = e->nextP) indexPut(x, e);
  x->head = b->fileInExList;
  return x;
}

void noMemory() {
  if (Trace[TR_CONFIG]) trNlsPrintf(trSrcFile, __LINE__, 21318);
}

char* heapCopy(const char* text) { return ZQV_STRDUP(text); }

void freeFileEntry(OptInclExcl* e) {
  if (e->mcInfo.mcName) ZQV_FREE(e->mcInfo.mcName);
  if (e->rawForm) ZQV_FREE(e->rawForm);
  ZQV_FREE(e);
}

void freeDirEntry(OptDirExcl* e) {
  if (e->rawForm) ZQV_FREE(e->rawForm);
  ZQV_FREE(e);
}

// Walks by the address of the link rather than by the entry, so removing the head needs no special
// case. After a removal the link stays put and the entry that moved up is tested next. Sources are
// compared as bits: a source of 2 goes with mask 3 but stays with mask 4.
template <typename T, typename F>
void removeBySource(T** head, int mask, F freeEntry) {
  T** link = head;
  while (*link) {
    T* e = *link;
    if (e->source & mask) {
      *link = e->nextP;
      freeEntry(e);
    } else {
      link = &e->nextP;
    }
  }
}

}  // namespace

// Each name is padded to nine characters so that the pattern column of the listing lines up.
const char* optIEFunctionName(int func) {
  switch (func) {
    case OPT_IE_ALL: return "All      ";
    case OPT_IE_ARCHIVE: return "Archive  ";
    case OPT_IE_BACKUP: return "Backup   ";
    case OPT_IE_HSM: return "HSM      ";
    case OPT_IE_HSM_IMPLICIT: return "HSM Impl ";
    default: return "?        ";
  }
}

// Returns 0 both for a new entry and for a duplicate, so a caller that must tell them apart
// compares the list head before and after. Duplicates are judged by the raw text, mode and func:
// two spellings that compile alike are both kept. The new entry's source is left for the caller to
// set.
int optAddIncludeExcludeEntry(optionObject* obj, int /*setFlag*/,
                              const char* pattern, int mode, int func) {
  if (!usable(obj) || !pattern) return RC_BAD_ARG;
  clientOptions* b = obj->optP;
  OptInclExclIndex* index = currentIndex(b);
  if (index ? indexFind(index, mode, func, pattern) != nullptr
            : walkFind(b->fileInExList, mode, func, pattern) != nullptr)
    return 0;   // the same statement again adds nothing
  mxPattern program[kProgramSize];
  int length = 0;
  int rc = compile(obj, pattern, program, &length, true);
  if (rc != 0) return rc;
  auto* e = static_cast<OptInclExcl*>(
      ZQV_CALLOC(1, offsetof(OptInclExcl, pattern) + length + 3));
  // Each copy is tried only if the step before it succeeded, so testing the last pointer covers
  // all three allocations.
  char* raw = e ? heapCopy(pattern) : nullptr;
  char* mc = raw ? heapCopy("") : nullptr;
  if (!mc) {
    if (raw) ZQV_FREE(raw);
    if (e) ZQV_FREE(e);
    noMemory();
    return RC_NO_MEMORY;
  }
  e->mcInfo.mcName = mc;
  e->mode = mode;
  e->func = func;
  e->rawForm = raw;
  memcpy(e->pattern, program, length);
  // The newest statement goes first, which is the order the listing describes as matched from the
  // top down.
  e->nextP = b->fileInExList;
  b->fileInExList = e;
  // Without room to index it the entry still counts: the index falls out of
  // step with the head and is rebuilt, or the list walked, next time.
  if (index && indexReserve(index, index->used + 1)) {
    indexPut(index, e);
    // Moving the head along keeps the index in step; without it the next statement would rebuild
    // the whole index.
    index->head = e;
  }
  return 0;
}

// Unlike file statements, these are not checked for duplicates and keep no raw text. The source
// stays 0 until the caller sets it, and an entry with source 0 is not removed by any mask in
// optTypeFreeOptions.
int optAddExcludeEntry(optionObject* obj, const char* pattern, int dir) {
  if (!usable(obj) || !pattern) return RC_BAD_ARG;
  mxPattern program[kProgramSize];
  int length = 0;
  int rc = compile(obj, pattern, program, &length, false);
  if (rc != 0) return rc;
  auto* e = static_cast<OptDirExcl*>(
      ZQV_CALLOC(1, offsetof(OptDirExcl, pattern) + length + 3));
  if (!e) {
    noMemory();
    return RC_NO_MEMORY;
  }
  memcpy(e->pattern, program, length);
  OptDirExcl** head = dir ? &obj->optP->dirExList : &obj->optP->fsExList;
  e->nextP = *head;
  *head = e;
  return 0;
}

int optAddDirExcludeEntry(optionObject* obj, const char* pattern) {
  return optAddExcludeEntry(obj, pattern, 1);
}

int optAddFsExcludeEntry(optionObject* obj, const char* pattern) {
  return optAddExcludeEntry(obj, pattern, 0);
}

int AddIncludeExcludeEntry(const char* pattern, int mode, int func) {
  return optAddIncludeExcludeEntry(optionObjectP, 1, pattern, mode, func);
}

// Parses one statement and, when setFlag is 1, stores it; any other value only checks the quoting
// and length. The table row decides the target: its id picks the directory or file-space list,
// otherwise parm1 and parm2 give the mode and function of a file statement.
int optRuleIncludeExclude(optionObject* obj, const char* value,
                          char* tokenBuffer, int line,
                          const optionTableEntry* row, int setFlag,
                          uint8_t source) {
  if (!usable(obj) || !row) return RC_BAD_ARG;
  const char* cursor = value ? value : "";
  // Sized for the whole value, so a token taken from it cannot be cut short and the length check
  // below sees its true size.
  std::string word(strlen(cursor) + 1, '\0');
  if (GetQuotedToken(&cursor, word.data(), word.size()) == UT_RC_QUOTE)
    return OPT_RC_BAD_QUOTES;
  std::string pattern(word.c_str());
  // Filled before the length check, so the caller has the text to show even when the pattern is
  // refused. The buffer must hold 1024 bytes.
  if (tokenBuffer) {
    strncpy(tokenBuffer, pattern.c_str(), 1023);
    tokenBuffer[1023] = '\0';
  }
  if (pattern.size() > kPatternMax) return OPT_RC_INVALID;
  if (setFlag != 1) return 0;

  clientOptions* b = obj->optP;
  if (row->id == OID_EXCLUDE_DIR || row->id == OID_EXCLUDE_FS) {
    int rc = optAddExcludeEntry(obj, pattern.c_str(), row->id == OID_EXCLUDE_DIR);
    if (rc != 0) return rc;
    OptDirExcl* head = row->id == OID_EXCLUDE_DIR ? b->dirExList : b->fsExList;
    // A successful add has just put the new entry at the head, so this marks the right one.
    // SRC_FILE_LINE is stored as SRC_FILE, so removal by source treats both alike.
    head->source = source == SRC_FILE_LINE ? uint8_t{SRC_FILE} : source;
    return 0;
  }

  int mode = static_cast<int>(row->parm1);
  int func = static_cast<int>(row->parm2);
  // Remembered because a return of 0 from the add does not say whether an entry was created.
  OptInclExcl* before = b->fileInExList;
  int rc = optAddIncludeExcludeEntry(obj, 1, pattern.c_str(), mode, func);
  if (rc != 0) return rc;
  obj->privateData->hitInclExcl = 1;
  // A duplicate statement left the list as it was: its class, line and
  // source are not taken, the first statement's stay.
  if (b->fileInExList == before) return 0;
  OptInclExcl* e = b->fileInExList;
  e->source = source == SRC_FILE_LINE ? uint8_t{SRC_FILE} : source;
  // Only include statements carry a class after the pattern, read from where the first token
  // ended; for excludes the line number is not recorded either.
  if (mode != OPT_IE_INCLUDE) return 0;
  std::string mc(strlen(cursor) + 1, '\0');
  if (GetQuotedToken(&cursor, mc.data(), mc.size()) == UT_RC_QUOTE)
    return OPT_RC_BAD_QUOTES;
  mc.resize(strlen(mc.c_str()));
  StrUpper(mc.data());
  // The copy is made before the old name is freed, so running out of memory leaves the entry with
  // a valid name.
  char* copy = heapCopy(mc.c_str());
  if (!copy) {
    noMemory();
    return RC_NO_MEMORY;
  }
  ZQV_FREE(e->mcInfo.mcName);
  e->mcInfo.mcName = copy;
  e->lineNumber = line;
  return 0;
}

// Removes the entries whose source shares a bit with the mask from all five lists, keeping the
// order of the rest. The index is rebuilt when the next file statement is added.
int optTypeFreeOptions(optionObject* obj, int mask) {
  if (!usable(obj)) return RC_BAD_ARG;
  clientOptions* b = obj->optP;
  indexDrop(b);   // it would keep the removed entries
  removeBySource(&b->fileInExList, mask, freeFileEntry);
  removeBySource(&b->dfsFileInExList, mask, freeFileEntry);
  removeBySource(&b->dirExList, mask, freeDirEntry);
  removeBySource(&b->dfsDirExList, mask, freeDirEntry);
  removeBySource(&b->fsExList, mask, freeDirEntry);
  return 0;
}

// Frees every entry whatever its source and leaves the list heads null, so a second call finds
// nothing to free.
void optFreeInclExclLists(clientOptions* b) {
  if (!b) return;
  indexDrop(b);
  for (OptInclExcl** h : {&b->fileInExList, &b->dfsFileInExList})
    while (*h) { OptInclExcl* e = *h; *h = e->nextP; freeFileEntry(e); }
  for (OptDirExcl** h : {&b->dirExList, &b->dfsDirExList, &b->fsExList})
    while (*h) { OptDirExcl* e = *h; *h = e->nextP; freeDirEntry(e); }
}

// Returns 0 when a file-space exclude matches the name and 3 when none does, so zero here means
// excluded. The first match ends the search.
int optCheckFsExclude(optionObject* obj, const char* fsName) {
  if (!usable(obj) || !fsName) return RC_BAD_ARG;
  mxSpecialChars sc = optSpecialChars(obj);
  for (OptDirExcl* e = obj->optP->fsExList; e; e = e->nextP)
    if (mxMatch(e->pattern, fsName, sc)) return 0;
  return 3;
}

// With text, compiles it in upper case and traces the result without touching the lists; without
// text, traces the directory excludes and then the file statements. An entry that cannot be
// displayed gets an error line and the listing goes on.
int optDispInclExclList(optionObject* obj, const char* text) {
  if (!usable(obj)) return RC_BAD_ARG;
  char shown[4096];
  if (text && text[0]) {
    std::string upper(text);
    StrUpper(upper.data());
    mxPattern program[kProgramSize];
    int length = 0;
    int rc = compile(obj, upper.c_str(), program, &length, true);
    if (rc != 0) return rc;
    if (mxDisplayPattern(program, shown, sizeof(shown)) != 0) shown[0] = '\0';
    trPrintf(trSrcFile, __LINE__, "compiled pattern: %s\n", shown);
    return 0;
  }
  clientOptions* b = obj->optP;
  trPrintf(trSrcFile, __LINE__, "Mode Function  Pattern (match from top down)\n");
  if (!b->dirExList)
    trPrintf(trSrcFile, __LINE__, "No exclude directory statements defined.\n");
  for (OptDirExcl* e = b->dirExList; e; e = e->nextP) {
    if (mxDisplayPattern(e->pattern, shown, sizeof(shown)) != 0)
      trPrintf(trSrcFile, __LINE__, "error processing directory exclude statement\n");
    else
      trPrintf(trSrcFile, __LINE__, "%s %s %s\n", "Excl", "Directory", shown);
  }
  if (!b->fileInExList)
    trPrintf(trSrcFile, __LINE__, "No include/exclude statements defined.\n");
  for (OptInclExcl* e = b->fileInExList; e; e = e->nextP) {
    if (mxDisplayPattern(e->pattern, shown, sizeof(shown)) != 0)
      trPrintf(trSrcFile, __LINE__, "error processing include/exclude statement\n");
    else
      trPrintf(trSrcFile, __LINE__, "%s %s %s\n",
               e->mode == OPT_IE_INCLUDE ? "Incl" : "Excl",
               optIEFunctionName(e->func), shown);
  }
  return 0;
}
