// Include/exclude statements: compiling them into the lists, removing the
// server's, and the file-space exclude test.
#include "optinclexcl.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "heap.h"
#include "optinterim.h"
#include "optobject.h"
#include "optsharedtable.h"
#include "strutil.h"
#include "trace.h"

static const char trSrcFile[] = "optinclexcl.cpp";

namespace {

constexpr int kProgramSize = 2048;
constexpr size_t kPatternMax = 1023;

bool usable(const optionObject* obj) {
  return obj && obj->optP && obj->privateData;
}

}  // namespace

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
  int rc = mxCompile(pattern, program, kProgramSize, length,
                     optSpecialChars(obj), MX_NAMESPACE_UNIX);
  if (rc == 0) return 0;
  trLogPrintf(trSrcFile, __LINE__, TR_CONFIG,
              "Pattern compilation failed, mxCompile rc= %d\n", rc);
  switch (rc) {
    case MX_RC_NO_ROOM: return OPT_RC_INCLEXCL_411;
    case MX_RC_CUT_OFF: return OPT_RC_INCLEXCL_412;
    case MX_RC_NO_SEP_AFTER: case MX_RC_NO_SEP_BEFORE: return rc;
    case MX_RC_DBCS_IN_CLASS:
      if (fileEntry) return rc;
      [[fallthrough]];
    default:
      trLogPrintf(trSrcFile, __LINE__, TR_CONFIG,
                  "Unknown error from mxCompile, rc = %d\n", rc);
      return OPT_RC_INCLEXCL_411;
  }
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

int optAddIncludeExcludeEntry(optionObject* obj, int /*setFlag*/,
                              const char* pattern, int mode, int func) {
  if (!usable(obj) || !pattern) return OPT_RC_BAD_ARG;
  clientOptions* b = obj->optP;
  for (OptInclExcl* e = b->fileInExList; e; e = e->nextP)
    if (e->mode == mode && e->func == func && e->rawForm &&
        strcmp(e->rawForm, pattern) == 0)
      return 0;   // the same statement again adds nothing
  mxPattern program[kProgramSize];
  int length = 0;
  int rc = compile(obj, pattern, program, &length, true);
  if (rc != 0) return rc;
  auto* e = static_cast<OptInclExcl*>(
      ZQV_CALLOC(1, offsetof(OptInclExcl, pattern) + length + 3));
  char* raw = e ? heapCopy(pattern) : nullptr;
  char* mc = raw ? heapCopy("") : nullptr;
  if (!mc) {
    if (raw) ZQV_FREE(raw);
    if (e) ZQV_FREE(e);
    noMemory();
    return OPT_RC_NO_MEMORY;
  }
  e->mcInfo.mcName = mc;
  e->mode = mode;
  e->func = func;
  e->rawForm = raw;
  memcpy(e->pattern, program, length);
  e->nextP = b->fileInExList;
  b->fileInExList = e;
  return 0;
}

int optAddExcludeEntry(optionObject* obj, const char* pattern, int dir) {
  if (!usable(obj) || !pattern) return OPT_RC_BAD_ARG;
  mxPattern program[kProgramSize];
  int length = 0;
  int rc = compile(obj, pattern, program, &length, false);
  if (rc != 0) return rc;
  auto* e = static_cast<OptDirExcl*>(
      ZQV_CALLOC(1, offsetof(OptDirExcl, pattern) + length + 3));
  if (!e) {
    noMemory();
    return OPT_RC_NO_MEMORY;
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

int optRuleIncludeExclude(optionObject* obj, const char* value,
                          char* tokenBuffer, int line,
                          const optionTableEntry* row, int setFlag,
                          uint8_t source) {
  if (!usable(obj) || !row) return OPT_RC_BAD_ARG;
  const char* cursor = value ? value : "";
  std::string word(strlen(cursor) + 1, '\0');
  if (GetQuotedToken(&cursor, word.data(), word.size()) == UT_RC_QUOTE)
    return OPT_RC_BAD_QUOTES;
  std::string pattern(word.c_str());
  if (tokenBuffer) {
    strncpy(tokenBuffer, pattern.c_str(), 1023);
    tokenBuffer[1023] = '\0';
  }
  if (pattern.size() > kPatternMax) return OPT_RC_INVALID;
  if (setFlag != 1) return 0;

  clientOptions* b = obj->optP;
  if (row->id == 189 || row->id == 193) {
    int rc = optAddExcludeEntry(obj, pattern.c_str(), row->id == 189);
    if (rc != 0) return rc;
    OptDirExcl* head = row->id == 189 ? b->dirExList : b->fsExList;
    head->source = source == SRC_FILE_LINE ? uint8_t{SRC_FILE} : source;
    return 0;
  }

  int mode = static_cast<int>(row->parm1);
  int func = static_cast<int>(row->parm2);
  OptInclExcl* before = b->fileInExList;
  int rc = optAddIncludeExcludeEntry(obj, 1, pattern.c_str(), mode, func);
  if (rc != 0) return rc;
  obj->privateData->hitInclExcl = 1;
  // A duplicate statement left the list as it was: its class, line and
  // source are not taken, the first statement's stay.
  if (b->fileInExList == before) return 0;
  OptInclExcl* e = b->fileInExList;
  e->source = source == SRC_FILE_LINE ? uint8_t{SRC_FILE} : source;
  if (mode != OPT_IE_INCLUDE) return 0;
  std::string mc(strlen(cursor) + 1, '\0');
  if (GetQuotedToken(&cursor, mc.data(), mc.size()) == UT_RC_QUOTE)
    return OPT_RC_BAD_QUOTES;
  mc.resize(strlen(mc.c_str()));
  StrUpper(mc.data());
  char* copy = heapCopy(mc.c_str());
  if (!copy) {
    noMemory();
    return OPT_RC_NO_MEMORY;
  }
  ZQV_FREE(e->mcInfo.mcName);
  e->mcInfo.mcName = copy;
  e->lineNumber = line;
  return 0;
}

int optTypeFreeOptions(optionObject* obj, int mask) {
  if (!usable(obj)) return OPT_RC_BAD_ARG;
  clientOptions* b = obj->optP;
  removeBySource(&b->fileInExList, mask, freeFileEntry);
  removeBySource(&b->dfsFileInExList, mask, freeFileEntry);
  removeBySource(&b->dirExList, mask, freeDirEntry);
  removeBySource(&b->dfsDirExList, mask, freeDirEntry);
  removeBySource(&b->fsExList, mask, freeDirEntry);
  return 0;
}

void optFreeInclExclLists(clientOptions* b) {
  if (!b) return;
  for (OptInclExcl** h : {&b->fileInExList, &b->dfsFileInExList})
    while (*h) { OptInclExcl* e = *h; *h = e->nextP; freeFileEntry(e); }
  for (OptDirExcl** h : {&b->dirExList, &b->dfsDirExList, &b->fsExList})
    while (*h) { OptDirExcl* e = *h; *h = e->nextP; freeDirEntry(e); }
}

int optCheckFsExclude(optionObject* obj, const char* fsName) {
  if (!usable(obj) || !fsName) return OPT_RC_BAD_ARG;
  mxSpecialChars sc = optSpecialChars(obj);
  for (OptDirExcl* e = obj->optP->fsExList; e; e = e->nextP)
    if (mxMatch(e->pattern, fsName, sc)) return 0;
  return 3;
}

int optDispInclExclList(optionObject* obj, const char* text) {
  if (!usable(obj)) return OPT_RC_BAD_ARG;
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
