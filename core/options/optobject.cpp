// The option object: creation, method slots, filters and dispatch of one
// keyword/value pair, and the record of where each value came from.
#include "optobject.h"

#include <cctype>
#include <cstring>
#include <string>

#include "heap.h"
#include "optlang.h"
#include "optfiles.h"
#include "optinclexcl.h"
#include "optspecial.h"
#include "optserver.h"
#include "strutil.h"
#include "trace.h"

// Builds and frees option objects and passes keyword/value pairs to the callback of the matching
// table row. Text enters through the two string validators or optValidateOption, which find the
// option's id; optValidateOption2 then checks the row against the object's platform, mode and
// client type and runs the callback. The private data holds those three settings, the id-to-row
// index and one byte of source bits per option, which grows when a value is stored. Creation must
// set up the private data and the method slots before the defaults, because the defaults are set
// through a slot.
static const char trSrcFile[] = "optobject.cpp";

optionObject* optionObjectP = nullptr;

namespace {

constexpr int kKeywordBufferSize = 1024;
constexpr uint32_t kInitialEnvironment = optThisEnvironment;
// The value of this option is replaced by asterisks in the trace.
constexpr int kPasswordId = 302;

bool objectUsable(const optionObject* obj) {
  return obj && obj->optP && obj->privateData;
}

// The next pointer is read before the node is freed, and the head is cleared so that the list
// reads as empty afterwards.
void freeDomainList(DomainEntry** head) {
  DomainEntry* e = *head;
  while (e) {
    DomainEntry* next = e->next;
    ZQV_FREE(e->name);
    ZQV_FREE(e);
    e = next;
  }
  *head = nullptr;
}

void freeText(char** text) {
  if (*text) ZQV_FREE(*text);
  *text = nullptr;
}

// Also takes an object that new_optionObject built only in part, which works because the object
// and its private data start out zeroed.
void releaseObject(optionObject* obj) {
  if (!obj) return;
  optPrivateData* pd = obj->privateData;
  if (pd) {
    if (pd->idTable) ZQV_FREE(pd->idTable);
    if (pd->sourceBytes) ZQV_FREE(pd->sourceBytes);
    // A block supplied by the caller is left alone, contents included. An owned block has its
    // lists and texts freed before the block itself, and this must happen while pd still exists,
    // since optFreeOptions writes to it.
    if (pd->optionsAllocated && obj->optP) {
      optFreeOptions(obj);
      ZQV_FREE(obj->optP);
      obj->optP = nullptr;
    }
    ZQV_FREE(pd);
  }
  delete_optSharedTable(obj->sharedTable);
  // Clearing the global pointer makes the optGetThread functions return null instead of a freed
  // object.
  if (optionObjectP == obj) optionObjectP = nullptr;
  ZQV_FREE(obj);
}

}  // namespace

optionObject* new_optionObject(int clitype, clientOptions* block) {
  auto* obj = static_cast<optionObject*>(ZQV_CALLOC(1, sizeof(optionObject)));
  if (!obj) return nullptr;
  obj->sharedTable = new_optSharedTable();
  obj->privateData =
      static_cast<optPrivateData*>(ZQV_CALLOC(1, sizeof(optPrivateData)));
  // The order counts: the initializer clears the whole private data, so optionsAllocated can be
  // set only after it. optP is still null here, so a failure at this point frees no block.
  if (!obj->sharedTable || !obj->privateData ||
      optPrivateDataInitialize(obj, clitype) != 0 ||
      optResetMethods(obj) != 0) {
    releaseObject(obj);
    return nullptr;
  }
  if (block) {
    obj->optP = block;
  } else {
    obj->optP = static_cast<clientOptions*>(ZQV_CALLOC(1, sizeof(clientOptions)));
    if (!obj->optP) {
      releaseObject(obj);
      return nullptr;
    }
    obj->privateData->optionsAllocated = 1;
  }
  // The defaults also run on a block the caller passed in, so values already in it may be
  // replaced.
  if (obj->setOptionDefaults(obj, 1) != 0) {
    releaseObject(obj);
    return nullptr;
  }
  optInstallPlatformReaders();
  return obj;
}

int delete_optionObject(optionObject* obj) {
  if (!obj) return RC_BAD_ARG;
  releaseObject(obj);
  return 0;
}

// Meant for fresh private data: the memset drops the two heap pointers without freeing them. After
// a failed allocation the other array stays in pd for releaseObject to free.
int optPrivateDataInitialize(optionObject* obj, int clitype) {
  if (!obj || !obj->privateData) return RC_BAD_ARG;
  optPrivateData* pd = obj->privateData;
  memset(pd, 0, sizeof(*pd));
  if (optSetClientType(obj, clitype) != 0) return RC_BAD_ARG;
  pd->validMode = VALID_COMBINED;
  pd->fileSource = SRC_FILE_LINE;
  pd->environment = kInitialEnvironment;
  pd->tableEntries = optOptTableEntries;
  pd->sourceBytes = static_cast<uint8_t*>(ZQV_CALLOC(optIdSlots, 1));
  pd->idTable = static_cast<const optionTableEntry**>(
      ZQV_CALLOC(optIdSlots, sizeof(optionTableEntry*)));
  if (!pd->sourceBytes || !pd->idTable) return RC_NO_MEMORY;
  // Indexing the rows by id lets later lookups go straight to a row. An id without a row keeps a
  // null pointer, and of two rows with the same id the later one wins.
  for (const auto& row : optionTable)
    if (row.id < optIdSlots) pd->idTable[row.id] = &row;
  return 0;
}

// Puts the default function back in each slot, which undoes replacements made by a program. The
// block, the shared table and the private data are not touched.
int optResetMethods(optionObject* obj) {
  if (!obj) return RC_BAD_ARG;
  obj->newObject = new_optionObject;
  obj->deleteObject = delete_optionObject;
  obj->getClientType = optGetClientType;
  obj->setClientType = optSetClientType;
  obj->setClientTypeAny = optSetClientTypeAny;
  obj->getEnvironmentType = optGetEnvironmentType;
  obj->getValidMode = optGetValidMode;
  obj->setValidMode = optSetValidMode;
  obj->getOptionP = optGetOptionP;
  obj->getShTabP = optGetShTabP;
  obj->unused12 = nullptr;
  obj->envVarInit = optEnvVarInit;
  obj->nwEnvVarInit = optNwEnvVarInit;
  obj->display = optDisplay;
  obj->dispInclExclList = optDispInclExclList;
  obj->printToScreen = optPrintToScreen;
  obj->validateOptionStr = optValidateOptionStr;
  obj->validateAnyOptionStr = optValidateAnyOptionStr;
  obj->validateOption = optValidateOption;
  obj->setVerifier = optSetVerifier;
  obj->setOptionDefaults = optSetOptionDefaults;
  obj->openUserOptionFile = optOpenUserOptionFile;
  obj->openSystemOptionFile = optOpenSystemOptionFile;
  obj->processOptions = optProcessOptions;
  obj->addIncludeExcludeEntry = optAddIncludeExcludeEntry;
  obj->getLocalFS = optGetLocalFS;
  obj->printPrivateData = optPrintPrivateData;
  obj->printOptions = optPrintOptions;
  obj->isOptServerForced = optIsOptServerForced;
  obj->applyServerOption = optApplyServerOption;
  obj->resetMethods = optResetMethods;
  obj->getSourceEntry = optGetSourceEntry;
  obj->addDirExcludeEntry = optAddDirExcludeEntry;
  obj->addFsExcludeEntry = optAddFsExcludeEntry;
  obj->checkFsExclude = optCheckFsExclude;
  obj->checkNodeName = optCheckNodeName;
  obj->checkUser = optCheckUser;
  obj->fsNotAllLocal = optFSNotAllLocal;
  obj->refreshLocal = optRefreshLocal;
  obj->typeFreeOptions = optTypeFreeOptions;
  obj->setPreparsedClusterNode = optSetPreparsedClusterNode;
  obj->setPreparsedNodename = optSetPreparsedNodename;
  return 0;
}

// Frees what the block points to but not the block. Each list head and text pointer handled here
// is set to null, so the block can be filled again.
int optFreeOptions(optionObject* obj) {
  if (!obj || !obj->optP) return RC_BAD_ARG;
  clientOptions* b = obj->optP;
  optFreeInclExclLists(b);
  for (FSnameEntry* e = b->fsnameList; e;) {
    FSnameEntry* next = e->next;
    ZQV_FREE(e->name);
    ZQV_FREE(e);
    e = next;
  }
  b->fsnameList = nullptr;
  for (nwPasswordEntry* e = b->nwPasswords; e;) {
    nwPasswordEntry* next = e->next;
    ZQV_FREE(e->name);
    ZQV_FREE(e->password);
    ZQV_FREE(e);
    e = next;
  }
  b->nwPasswords = nullptr;
  freeDomainList(&b->domainList);
  freeDomainList(&b->fileSpaceList);
  freeDomainList(&b->automountList);
  for (OptionErrorNode* e = b->errorList; e;) {
    OptionErrorNode* next = e->next;
    ZQV_FREE(e->lineText);
    ZQV_FREE(e);
    e = next;
  }
  b->errorList = nullptr;
  freeText(&b->dfsInclExcl);
  freeText(&b->groups);
  freeText(&b->users);
  freeText(&b->inclExcl);
  freeText(&b->archMC.mcName);
  freeText(&b->dirMC.mcName);
  freeText(&b->dirArchMC.mcName);
  for (char*& t : b->FSTypes) freeText(&t);
  freeText(&b->regBackupRootDir);
  freeText(&b->regSaveRootDir);
  freeText(&b->eventBackupRootDir);
  freeText(&b->eventRestoreRootDir);
  // This pointer refers to an entry of domainList, which was freed above.
  if (obj->privateData) obj->privateData->LastNotAllLocal = nullptr;
  return 0;
}

int optGetClientType(optionObject* obj, int* kind) {
  if (!obj || !obj->privateData || !kind) return RC_BAD_ARG;
  *kind = obj->privateData->clitype;
  return 0;
}

int optSetClientType(optionObject* obj, int kind) {
  // Indexed by kind, so the entries must stay in the numeric order of the client type constants,
  // with ctDIAGENT last.
  static constexpr uint16_t bits[] = {
      CLIENT_BACKUP,  CLIENT_ADMIN, CLIENT_GUIBACKUP,
      CLIENT_GUIADMIN, CLIENT_GUISCHED, CLIENT_API,
      CLIENT_SPACEMGT, CLIENT_DICAD, CLIENT_DIAGENT};
  if (!obj || !obj->privateData || kind < 0 || kind > ctDIAGENT)
    return RC_BAD_ARG;
  obj->privateData->clitype = kind;
  obj->privateData->clientType = bits[kind];
  return 0;
}

// Changes only the bit mask. clitype keeps the real kind, from which optSetClientType can rebuild
// the mask.
int optSetClientTypeAny(optionObject* obj) {
  if (!obj || !obj->privateData) return RC_BAD_ARG;
  obj->privateData->clientType = CLIENT_ANY;
  return 0;
}

int optGetEnvironmentType(optionObject* obj, uint32_t* env) {
  if (!obj || !obj->privateData || !env) return RC_BAD_ARG;
  *env = obj->privateData->environment;
  return 0;
}

int optGetValidMode(optionObject* obj, int* mode) {
  if (!obj || !obj->privateData || !mode) return RC_BAD_ARG;
  *mode = obj->privateData->validMode;
  return 0;
}

int optSetValidMode(optionObject* obj, int mode) {
  if (!obj || !obj->privateData) return RC_BAD_ARG;
  // One of the low five bits is enough. Other bits are not refused: 0x21 passes because of its
  // lowest bit and is stored whole.
  if (mode != VALID_ANY && !(mode & 0x1F)) return RC_BAD_ARG;
  obj->privateData->validMode = mode;
  return 0;
}

clientOptions* optGetOptionP(optionObject* obj) {
  return obj ? obj->optP : nullptr;
}

optSharedTable* optGetShTabP(optionObject* obj) {
  if (!obj || !obj->optP) return nullptr;
  return obj->sharedTable;
}

// No program keeps one object per thread, so the process's object serves.
optionObject* optGetThreadOptionObjectP(void) { return optionObjectP; }

clientOptions* optGetThreadOptionP(void) {
  optionObject* obj = optGetThreadOptionObjectP();
  return obj ? obj->optP : nullptr;
}

// Turns a keyword into an id and handles the cases that must not reach the table. The caller's
// keyword is copied before it is upper-cased, so it may be a constant.
int optValidateOption(optionObject* obj, const char* value,
                      const char* keyword, int line, int setFlag,
                      uint8_t source) {
  if (!objectUsable(obj)) return RC_BAD_ARG;
  if (!keyword || !*keyword) return OPT_RC_INVALID;
  // The word is matched upper-cased; no keyword is as long as the buffer.
  size_t len = strlen(keyword);
  if (len >= kKeywordBufferSize) return RC_BAD_ARG;
  char word[kKeywordBufferSize];
  memcpy(word, keyword, len + 1);
  StrUpper(word);
  int id = optGetOptionId(word);
  // Ids from optLastId upward stand for no option, so an unknown keyword ends here.
  if (id >= optLastId) return RC_BAD_ARG;
  // OPTFILE has a return code of its own, which leaves the handling to the caller.
  if (id == OID_OPTFILE) return OPT_RC_OPTFILE;
  optPrivateData* pd = obj->privateData;
  // A node name from the command line's pre-scan outranks every later line.
  if (id == OID_CLUSTERNODE && pd->preparsedClusterNode) return 0;
  // The later value is dropped but reported as success, without being checked and without a source
  // bit.
  if (id == OID_NODENAME && pd->preparsedNodename) return 0;
  return optValidateOption2(obj, value, word, line, setFlag, source, id);
}

// Splits the text at the first run of white space: "  nodename  alpha" gives the keyword
// "nodename" and the value "alpha". Blanks after the value stay in it, a keyword alone gets an
// empty value, and the line number passed on is 0.
int optValidateOptionStr(optionObject* obj, const char* text, int setFlag,
                         uint8_t source) {
  if (!objectUsable(obj) || !text) return RC_BAD_ARG;
  const char* p = text;
  while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
  const char* end = p;
  while (*end && !isspace(static_cast<unsigned char>(*end))) ++end;
  size_t len = static_cast<size_t>(end - p);
  if (len == 0) return OPT_RC_INVALID;
  if (len >= kKeywordBufferSize) return RC_BAD_ARG;
  std::string keyword(p, len);
  while (*end && isspace(static_cast<unsigned char>(*end))) ++end;
  return optValidateOption(obj, end, keyword.c_str(), 0, setFlag, source);
}

// Lifts the client type and mode limits for one call. The platform check still applies, because
// the environment is not changed.
int optValidateAnyOptionStr(optionObject* obj, const char* text, int setFlag,
                            uint8_t source) {
  if (!objectUsable(obj)) return RC_BAD_ARG;
  optPrivateData* pd = obj->privateData;
  int savedKind = pd->clitype;
  int savedMode = pd->validMode;
  optSetClientTypeAny(obj);
  pd->validMode = VALID_ANY;
  int rc = optValidateOptionStr(obj, text, setFlag, source);
  // Both settings are put back whatever rc is, so there must be no early return between the change
  // and this point. The mask is rebuilt from the saved kind.
  optSetClientType(obj, savedKind);
  pd->validMode = savedMode;
  return rc;
}

// The checks differ in outcome. An option for another platform or client type returns 0 and is
// ignored, while one in the wrong mode, or without a callback, is invalid. A result of 0 therefore
// does not prove that a value was stored.
int optValidateOption2(optionObject* obj, const char* value,
                       const char* keyword, int line, int setFlag,
                       uint8_t source, int id) {
  if (!objectUsable(obj) || id < 0 || id >= optLastId) return RC_BAD_ARG;
  optPrivateData* pd = obj->privateData;
  const optionTableEntry* row = pd->idTable ? pd->idTable[id] : nullptr;
  if (!row) return RC_BAD_ARG;
  if (!value) value = "";

  if (Trace[TR_CONFIG])
    trPrintf(trSrcFile, __LINE__, "option %s value >%s< line %d set %d source 0x%.2x\n",
             keyword ? keyword : "", id == kPasswordId ? "********" : value,
             line, setFlag, source);

  // Options of other platforms are accepted and change nothing.
  if (row->environment != ENV_ANY && !(row->environment & pd->environment))
    return 0;
  if (row->validModes != VALID_ANY &&
      !(row->validModes & static_cast<uint32_t>(pd->validMode)))
    return OPT_RC_INVALID;
  if (row->clientTypes != CLIENT_ANY &&
      !(row->clientTypes & static_cast<uint32_t>(pd->clientType)))
    return 0;
  if (!row->callback) return OPT_RC_INVALID;

  // The callbacks use this buffer for the words they read.
  char tokenBuffer[kKeywordBufferSize];
  tokenBuffer[0] = '\0';
  int rc = row->callback(obj, value, tokenBuffer, line, row, setFlag, source);
  // Only a successful call that stores a value is recorded. Bits are added and never removed here,
  // so an option set from two sources carries the bits of both.
  if (rc == 0 && setFlag == 1 && pd->sourceBytes) {
    // Values from an option file line are recorded under the plain file bit.
    uint8_t bits = (source == SRC_FILE_LINE) ? uint8_t{SRC_FILE} : source;
    pd->sourceBytes[id] |= bits;
  }
  return rc;
}

// Returns 1 on success and 0 on failure, the reverse of the return codes used by most functions
// here. On failure *byte is left unchanged.
int optGetSourceEntry(optionObject* obj, int id, uint8_t* byte) {
  if (!obj || !obj->privateData || !obj->privateData->sourceBytes || !byte ||
      id < 0 || id >= optLastId)
    return 0;
  *byte = obj->privateData->sourceBytes[id];
  return 1;
}

int optIsOptServerForced(optionObject* obj, int id, int* forced) {
  if (!obj || !obj->privateData || !forced) return RC_BAD_ARG;
  if (id < 0 || id >= optLastId) return OPT_RC_INVALID;
  // The zero start matters: if there is no source byte to read, the option counts as not forced.
  uint8_t byte = 0;
  optGetSourceEntry(obj, id, &byte);
  *forced = (byte & SRC_SERVER_FORCED) ? 1 : 0;
  return 0;
}

const optionTableEntry* optGetOptionTableEntryP(optionObject* obj,
                                                const char* keyword) {
  if (!obj || !obj->privateData || !obj->privateData->idTable || !keyword)
    return nullptr;
  size_t len = strlen(keyword);
  if (len == 0 || len >= kKeywordBufferSize) return nullptr;
  char word[kKeywordBufferSize];
  memcpy(word, keyword, len + 1);
  StrUpper(word);
  int id = optGetOptionId(word);
  // Null is returned for an unknown keyword and also for a known id that has no row.
  if (id >= optLastId) return nullptr;
  return obj->privateData->idTable[id];
}

// Upper-cases the caller's own text, then copies as much as fits. Longer text is cut and still
// ends with a null byte.
int optSetVerifier(optionObject* obj, char* text) {
  if (!objectUsable(obj) || !text) return RC_BAD_ARG;
  StrUpper(text);
  clientOptions* b = obj->optP;
  size_t len = strnlen(text, sizeof(b->curVerifier) - 1);
  memcpy(b->curVerifier, text, len);
  b->curVerifier[len] = '\0';
  return 0;
}

// Returns 0 for an acceptable name and 1 otherwise. Letters, digits and punctuation pass except
// '*' and '#', so "A.B" gives 0 and "A B" gives 1. An empty name gives 0, because the loop finds
// nothing to refuse.
int optCheckNodeName(optionObject* /*obj*/, const char* name) {
  if (!name) return 1;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (!(isalnum(c) || ispunct(c)) || c == '*' || c == '#') return 1;
  }
  return 0;
}

// Only entries up to and including LastNotAllLocal count. With the list A, B, C and the marker on
// B, "B" gives 1 and "C" gives 0.
int optFSNotAllLocal(optionObject* obj, const char* name) {
  if (!objectUsable(obj) || !name) return 0;
  DomainEntry* last = obj->privateData->LastNotAllLocal;
  if (!last) return 0;
  for (DomainEntry* e = obj->optP->domainList; e; e = e->next) {
    if (e->name && strcmp(e->name, name) == 0) return 1;
    // The stop comes after the comparison so that the marked entry itself can match.
    if (e == last) break;
  }
  return 0;
}

int optRefreshLocal(optionObject* obj) {
  if (!obj || !obj->privateData) return 0;
  return obj->privateData->refreshLocal;
}

// From here on optValidateOption ignores NODENAME, so the name must be stored before this call.
int optSetPreparsedNodename(optionObject* obj) {
  if (!obj || !obj->privateData) return RC_BAD_ARG;
  obj->privateData->preparsedNodename = 1;
  return 0;
}

int optSetPreparsedClusterNode(optionObject* obj) {
  if (!obj || !obj->privateData) return RC_BAD_ARG;
  obj->privateData->preparsedClusterNode = 1;
  return 0;
}
