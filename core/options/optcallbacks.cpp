// The options whose values are lists, paths that must exist, node names,
// retentions or settings that act at once.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "attrib.h"
#include "objectname.h"
#include "fsinfo.h"
#include "heap.h"
#include "nls.h"
#include "optfiles.h"
#include "optinclexcl.h"
#include "optspecial.h"
#include "optobject.h"
#include "optspecial.h"
#include "pool.h"
#include "strutil.h"
#include "switchprocess.h"
#include "trace.h"

// Turns the text of list-like and immediate-effect options into fields of the client options
// block. A callback typically swaps commas for blanks, in some cases expands ${NAME} references,
// then takes quoted words one by one, shows them in the caller's token buffer and checks them. The
// options change only when setFlag is 1; otherwise a call at most checks the value. Domain,
// automount and file space names go through one list helper that keeps order and drops duplicates.
// ALL-LOCAL merely raises a flag in the private data, and the local file systems are appended by a
// separate call that can also refresh them.
static const char trSrcFile[] = "optcallbacks.cpp";

namespace {

// A token buffer passed to the callbacks must hold 1024 bytes: up to 1023 characters and the
// terminator.
constexpr size_t kTokenMax = 1023;
// Matches machineName[65], which leaves one byte for the terminator.
constexpr size_t kNodeNameMax = 64;
constexpr size_t kFsTypeMax = 30;

// The callbacks that store values follow optP and privateData without further checks, so this test
// has to come first.
bool usable(const optionObject* obj) {
  return obj && obj->optP && obj->privateData;
}

// A longer word is cut to fit instead of refused; callers that limit the length test it after this
// call, so the buffer already shows the start of the offending word.
void publish(char* tokenBuffer, const std::string& word) {
  if (!tokenBuffer) return;
  size_t len = word.size() < kTokenMax ? word.size() : kTokenMax;
  memcpy(tokenBuffer, word.c_str(), len);
  tokenBuffer[len] = '\0';
}

// Runs before quotes are read, so a comma inside a quoted word becomes a blank too. A null value
// gives an empty string.
std::string commasToBlanks(const char* value) {
  std::string s(value ? value : "");
  for (char& c : s)
    if (c == ',') c = ' ';
  return s;
}

// Reads the quoted words of a value.
class Words {
 public:
  // The cursor points into the object's own copy of the text, so the argument may be a temporary,
  // but a copied Words would still point into the first object's text.
  explicit Words(const std::string& text) : text_(text), cursor_(text_.c_str()) {}
  // 0 with the next word in *out ("" at the end), or 402 for bad quoting.
  int next(std::string* out) {
    // No word is longer than the text it comes from, so this size plus the terminator is enough.
    std::string w(text_.size() + 1, '\0');
    int rc = GetQuotedToken(&cursor_, w.data(), w.size());
    *out = w.c_str();
    // Only bad quoting counts as an error; callers notice the end of the text by the empty word.
    return rc == UT_RC_QUOTE ? OPT_RC_BAD_QUOTES : 0;
  }
 private:
  // Must stay declared ahead of cursor_: members are initialized in declaration order, and the
  // cursor is taken from this string.
  std::string text_;
  const char* cursor_;
};

// Expands the environment references of a list value: an undefined variable
// empties the value (*empty), another failure is 400.
int expand(optionObject* obj, std::string* text, bool* empty) {
  *empty = false;
  // Same size as the limit optGetEnvString enforces, terminator included.
  char out[optEnvStringSize];
  int rc = optGetEnvString(obj, text->c_str(), out);
  if (rc == OPT_RC_ENV_UNDEFINED) {
    *empty = true;
    // The message is already out, so callers return 0 and the option is left as it was instead of
    // failing.
    text->clear();
    return 0;
  }
  if (rc != 0) return OPT_RC_INVALID;
  *text = out;
  return 0;
}

bool startsAlpha(const std::string& w) {
  // The cast matters: isalpha does not accept the negative values that bytes above 127 have in a
  // signed char.
  return !w.empty() && isalpha(static_cast<unsigned char>(w[0]));
}

// A number of at most 9999 written in digits only.
bool smallNumber(const std::string& w, int* value) {
  // Four digits at most keep atoi far from overflow; signs and blanks fail the digit test. "0012"
  // gives 12.
  if (w.empty() || w.size() > 4) return false;
  for (char c : w)
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  *value = atoi(w.c_str());
  return true;
}

// The first quoted word of a value, shown in the token buffer; false for
// bad quoting.
bool firstWord(const char* value, char* tokenBuffer, std::string* w) {
  // Further words in the value are ignored. An empty value succeeds with an empty word, which the
  // callers then refuse.
  Words words(value ? value : "");
  if (words.next(w) != 0) return false;
  publish(tokenBuffer, *w);
  return true;
}

// A count of days or runs: a word starting with 'N' keeps everything
// (10000), else a number of at most 9999.
bool readKeepCount(const std::string& w, int* value) {
  // Any word starting with n or N will do. 10000 lies just above the largest number that can be
  // typed, so the two cannot be confused, and it still fits the 16-bit fields.
  if (startsAlpha(w)) {
    if (toupper(static_cast<unsigned char>(w[0])) != 'N') return false;
    *value = 10000;
    return true;
  }
  return smallNumber(w, value);
}

// Copies the terminator too, without a length check: the caller must have limited the name to
// kNodeNameMax.
void storeMachineName(clientOptions* b, const std::string& name) {
  memcpy(b->machineName, name.c_str(), name.size() + 1);
}

}  // namespace

// Returns 1 when the name is on the list afterwards, whether added or already there, and 0 for a
// null argument or lack of memory. Names are compared exactly, so /Data and /data are two entries.
int optAddDomainEntry(optionObject* obj, const char* name, DomainEntry** head) {
  if (!name || !head) return 0;
  // Walking the address of each link lets an empty list and the end of a long one be extended by
  // the same assignment.
  DomainEntry** link = head;
  while (*link) {
    SwitchProcess(0);
    if ((*link)->name && strcmp((*link)->name, name) == 0) return 1;
    link = &(*link)->next;
  }
  auto* e = static_cast<DomainEntry*>(ZQV_CALLOC(1, sizeof(DomainEntry)));
  char* copy = e ? ZQV_STRDUP(name) : nullptr;
  // The entry is linked only once both allocations succeeded, so a failure leaves the list
  // unchanged.
  if (!copy) {
    if (e) ZQV_FREE(e);
    if (Trace[TR_CONFIG]) trNlsPrintf(trSrcFile, __LINE__, 21317);
    return 0;
  }
  (void)obj;
  e->name = copy;
  *link = e;
  return 1;
}

// Replaces ${NAME} by the variable's value in one pass; a '$' inside that value is not expanded
// again. With DIR=/data, "${DIR}/a$$b$c" becomes "/data/a$bc". The caller's buffer must hold
// optEnvStringSize bytes, and on failures past the argument check it is left as an empty string.
int optGetEnvString(optionObject*, const char* text, char* out) {
  if (!text || !out) return RC_BAD_ARG;
  std::string result;
  // The whole result must fit the caller's buffer, expansions included.
  auto fits = [&](size_t more) { return result.size() + more <= optEnvStringSize - 1; };
  for (const char* p = text; *p;) {
    if (*p != '$') {
      if (!fits(1)) {
        nlprintf(1046, text);
        out[0] = '\0';
        return OPT_RC_INVALID;
      }
      result += *p++;
      continue;
    }
    if (p[1] == '$') {   // two in a row stand for one
      if (!fits(1)) {
        nlprintf(1046, text);
        out[0] = '\0';
        return OPT_RC_INVALID;
      }
      result += '$';
      p += 2;
      continue;
    }
    if (p[1] != '{') {   // a lone '$' is dropped
      ++p;
      continue;
    }
    const char* close = strchr(p + 2, '}');
    if (!close) {
      nlprintf(1045, text);
      out[0] = '\0';
      return OPT_RC_INVALID;
    }
    // For "${DIR}" the brace is 5 characters past the '$', and 5 - 2 gives the 3 letters of the
    // name.
    std::string name(p + 2, static_cast<size_t>(close - p - 2));
    // An overlong name is reported as undefined, not invalid, so expand() drops the value quietly
    // instead of returning an error.
    if (name.size() > 63) {
      nlprintf(1044, name.c_str());
      out[0] = '\0';
      return OPT_RC_ENV_UNDEFINED;
    }
    const char* value = getenv(name.c_str());
    if (!value) {
      nlprintf(1044, name.c_str());
      out[0] = '\0';
      return OPT_RC_ENV_UNDEFINED;
    }
    size_t len = strlen(value);
    if (!fits(len)) {
      nlprintf(1046, name.c_str());
      out[0] = '\0';
      return OPT_RC_INVALID;
    }
    result += value;
    p = close + 1;
  }
  // Fits with its terminator, because every append was checked against optEnvStringSize - 1.
  memcpy(out, result.c_str(), result.size() + 1);
  return 0;
}

int optDomainCallBack(optionObject* obj, const char* value, char* tokenBuffer,
                      int, const optionTableEntry* row, int setFlag, uint8_t) {
  if (!usable(obj) || !row) return RC_BAD_ARG;
  if (!value || !*value) return RC_BAD_ARG;
  std::string text = commasToBlanks(value);
  bool empty = false;
  int rc = expand(obj, &text, &empty);
  if (rc != 0 || empty) return rc;
  optPrivateData* pd = obj->privateData;
  Words words(text);
  // Set by either keyword for the rest of this value: in "/home all-local /opt", /home is added,
  // the flag is raised and /opt is not stored.
  bool special = false;
  std::string w;
  while ((rc = words.next(&w)) == 0 && !w.empty()) {
    publish(tokenBuffer, w);
    if (w.size() > kTokenMax) return OPT_RC_INVALID;
    if (stricmp(w.c_str(), "ALL-LOFS") == 0) {
      if (setFlag == 1) obj->optP->allLofs = 1;
      special = true;
    } else if (stricmp(w.c_str(), "ALL-LOCAL") == 0) {
      // Only noted here; the file systems themselves are added by optGetLocalFS.
      if (setFlag == 1) pd->gotAllLocal = 1;
      special = true;
    } else if (setFlag == 1 && !special) {
      if (!optAddDomainEntry(obj, w.c_str(), &obj->optP->domainList))
        return RC_NO_MEMORY;
    }
  }
  // 0 at the end of the text, or the bad-quoting code; words read before the bad one have been
  // handled by then.
  return rc;
}

// Appends the local file systems to the domain list; returns 1 if memory runs out, keeping what
// was added so far.
int optGetLocalFS(optionObject* obj) {
  if (!usable(obj)) return RC_BAD_ARG;
  optPrivateData* pd = obj->privateData;
  clientOptions* b = obj->optP;
  if (pd->refreshLocal) {
    // On a refresh, entries up to and including LastNotAllLocal stay and the rest are freed; with
    // no such entry the whole list goes. For /a, /b, /c with the mark at /a, only /a survives.
    DomainEntry** link = pd->LastNotAllLocal ? &pd->LastNotAllLocal->next : &b->domainList;
    while (*link) {
      DomainEntry* e = *link;
      *link = e->next;
      ZQV_FREE(e->name);
      ZQV_FREE(e);
    }
  }
  char** list = GetFSList(1);
  int rc = 0;
  for (char** p = list; p && *p; ++p) {
    // These two are left out of the automatic list, but optDomainCallBack still accepts them by
    // name.
    if (strcmp(*p, "/tmp") == 0 || strcmp(*p, "/vrm") == 0) continue;
    if (!optAddDomainEntry(obj, *p, &b->domainList)) {
      rc = 1;
      break;
    }
  }
  if (list) FreeFSList(list);
  pd->GetAllLocal = 0;
  return rc;
}

int optMountPointCallBack(optionObject* obj, const char* value,
                          char* tokenBuffer, int, const optionTableEntry* row,
                          int setFlag, uint8_t) {
  if (!usable(obj) || !row) return RC_BAD_ARG;
  std::string text = commasToBlanks(value);
  bool empty = false;
  int rc = expand(obj, &text, &empty);
  if (rc != 0 || empty) return rc;
  clientOptions* b = obj->optP;
  // One callback serves two options: automount points go to automountList, directories to be
  // treated as file spaces go to fileSpaceList.
  bool automount = row->id == OID_AUTOMOUNT;
  // The attribute reader tells the root of a file system by the mount
  // entries; they are read once for the whole value.
  struct MountEntries {
    int pool = 0;
    mountEntry_t* list = nullptr;
    // Destroys the pool on every way out, including the early returns inside the loop.
    ~MountEntries() {
      if (pool > 0) mpDestroy(pool);
    }
  } mounts;
  Words words(text);
  std::string w;
  while ((rc = words.next(&w)) == 0 && !w.empty()) {
    publish(tokenBuffer, w);
    if (w.size() > kTokenMax) return OPT_RC_INVALID;
    if (setFlag != 1) continue;
    // Created at the first word to be stored, so a call that only checks reads no mount entries.
    if (mounts.pool <= 0) {
      mounts.pool = mpCreate(16);
      if (mounts.pool <= 0 || fsGetMountEntries(&mounts.list, mounts.pool) != 0) return RC_NO_MEMORY;
    }
    fileSpec_t* spec = fmNewFileSpec(w.c_str(), "", "");
    if (!spec) return RC_NO_MEMORY;
    fmSetMountEntry(spec, mounts.list);
    Attrib a{};
    int arc = fioGetAttrib(spec, &a, b->followsym == 1);
    fmDeleteFileSpec(spec);
    // A bad path costs a message and is skipped; the remaining words are still processed.
    if (arc == RC_NOT_FOUND || arc == RC_ACCESS_DENIED) {
      nlprintf(1837, w.c_str());
      continue;
    }
    if (arc != 0) continue;
    int kind = a.typeFlags & ATTR_KIND_MASK;
    int sub = a.typeFlags & ATTR_SUB_MASK;
    if (automount) {
      // Only the root of a remote file system is stored. A local root is passed over silently, and
      // anything else gets the message.
      if (kind == ATTR_KIND_DIR && sub == ATTR_SUB_REMOTEROOT) {
        if (!optAddDomainEntry(obj, w.c_str(), &b->automountList)) return RC_NO_MEMORY;
      } else if (!(kind == ATTR_KIND_DIR && sub == ATTR_SUB_LOCALROOT)) {
        nlprintf(1837, w.c_str());
      }
      continue;
    }
    if (kind == ATTR_KIND_DIR &&
        (sub == ATTR_SUB_LOCALROOT || sub == ATTR_SUB_REMOTEROOT))
      continue;   // a mount point is a file space already
    if (!(kind == ATTR_KIND_DIR && sub == ATTR_SUB_PLAIN)) {
      nlprintf(1837, w.c_str());
      continue;
    }
    // The real path, without entering the directory.
    char real[PATH_MAX];
    // Unless links are followed, the path must equal its resolved form, so a symbolic link in any
    // component, or a trailing slash as in "/data/", is refused. The name is stored as typed, not
    // as resolved.
    if (!realpath(w.c_str(), real) || (b->followsym != 1 && w != real)) {
      nlprintf(1837, w.c_str());
      continue;
    }
    if (!optAddDomainEntry(obj, w.c_str(), &b->fileSpaceList)) return RC_NO_MEMORY;
  }
  return rc;
}

int optFsTypeCallBack(optionObject* obj, const char* value, char* tokenBuffer,
                      int, const optionTableEntry* row, int setFlag, uint8_t) {
  if (!usable(obj) || !row) return RC_BAD_ARG;
  if (setFlag != 1) return 0;
  clientOptions* b = obj->optP;
  Words words(commasToBlanks(value));
  std::string w;
  int slot = 0;
  int rc;
  while ((rc = words.next(&w)) == 0 && !w.empty()) {
    publish(tokenBuffer, w);
    // Turns filtering off and takes no slot.
    if (w == "*") {
      b->filterFS = 0;
      continue;
    }
    if (w.size() > kFsTypeMax) return OPT_RC_INVALID;
    // Words after the third are not stored, but the loop goes on so that their length and quoting
    // are still checked.
    if (slot >= 3) continue;
    StrUpper(w.data());
    char* copy = ZQV_STRDUP(w.c_str());
    if (!copy) return RC_NO_MEMORY;
    // The old string is freed only after the new copy exists, so a failed allocation leaves the
    // slot valid.
    if (b->FSTypes[slot]) ZQV_FREE(b->FSTypes[slot]);
    b->FSTypes[slot++] = copy;
  }
  return rc;
}

int optMachineNameCallBack(optionObject* obj, const char* value,
                           char* tokenBuffer, int, const optionTableEntry* row,
                           int setFlag, uint8_t) {
  if (!usable(obj) || !row) return RC_BAD_ARG;
  Words words(value ? value : "");
  std::string w;
  if (words.next(&w) != 0) return OPT_RC_BAD_QUOTES;
  publish(tokenBuffer, w);
  // Done before the checks, so the name that is tested, compared and stored is the uppercase one.
  StrUpper(w.data());
  if (w.empty() || w.size() > kNodeNameMax) return OPT_RC_INVALID;
  if (optCheckNodeName(obj, w.c_str()) != 0) return OPT_RC_BAD_NODENAME;
  if (setFlag != 1) return 0;
  clientOptions* b = obj->optP;
  optPrivateData* pd = obj->privateData;
  // A name from the user's side marks the node as virtual, even when it equals the current name
  // and the special code is returned. A later system value then leaves it alone.
  if (pd->validMode == VALID_USER) {
    b->virtualMachine = 1;
    if (w == b->machineName) return OPT_RC_VIRTUAL_IS_HOST;
  } else if (pd->validMode == VALID_SYSTEM && b->virtualMachine == 1) {
    return 0;   // a virtual node name outranks the stanza's node name
  }
  storeMachineName(b, w);
  pd->nodeNameSet = 1;
  return 0;
}

int optLogRetentionCallBack(optionObject* obj, const char* value,
                            char* tokenBuffer, int, const optionTableEntry* row,
                            int setFlag, uint8_t) {
  if (!usable(obj) || !row) return RC_BAD_ARG;
  std::string text(value ? value : "");
  size_t comma = text.find(',');
  // Only the first comma separates: "30,S" is read as 30 days with disposition S.
  if (comma != std::string::npos) text[comma] = ' ';
  Words words(text);
  std::string days, disposition;
  if (words.next(&days) != 0 || words.next(&disposition) != 0) return OPT_RC_INVALID;
  publish(tokenBuffer, days);
  int kept = 0;
  if (!readKeepCount(days, &kept)) return OPT_RC_INVALID;
  // Only the first letter is looked at, in either case.
  bool save = !disposition.empty() && (disposition[0] == 's' || disposition[0] == 'S');
  if (!disposition.empty() && !save) return OPT_RC_INVALID;
  if (setFlag != 1) return 0;
  clientOptions* b = obj->optP;
  bool errorLog = row->id == OID_ERRORLOGRETENTION;
  (errorLog ? b->errorLogRetDays : b->schedLogRetDays) = static_cast<uint16_t>(kept);
  // Without a disposition word the earlier setting stays.
  if (save) (errorLog ? b->errorLogDisposition : b->schedLogDisposition) = 'S';
  return 0;
}

int optSchedRunsCallBack(optionObject* obj, const char* value, char* tokenBuffer,
                         int, const optionTableEntry* row, int setFlag, uint8_t) {
  if (!usable(obj) || !row) return RC_BAD_ARG;
  std::string w;
  if (!firstWord(value, tokenBuffer, &w)) return OPT_RC_INVALID;
  int runs = 0;
  if (!readKeepCount(w, &runs)) return OPT_RC_INVALID;
  if (setFlag == 1) obj->optP->scheduledRuns = static_cast<uint16_t>(runs);
  return 0;
}

// Takes effect immediately through the trace functions. With setFlag other than 1 the value is not
// even checked.
int optFlagCallBack(optionObject* obj, const char* value, char*, int,
                    const optionTableEntry* row, int setFlag, uint8_t) {
  if (!usable(obj) || !row) return RC_BAD_ARG;
  if (setFlag != 1) return 0;
  std::string text = commasToBlanks(value);
  int rc = 0;
  switch (row->transform) {
    case transformTestFlag: rc = trProcTestFlags(text.c_str()); break;
    case transformTraceFlag: rc = trEnable(text.c_str()); break;
    case transformTraceFile: {
      if (obj->optP->traceFileName[0]) return 0;   // the command line named one
      Words words(text);
      std::string name;
      if (words.next(&name) != 0 || name.empty()) return OPT_RC_INVALID;
      rc = trBegin(name.c_str());
      break;
    }
    default: return OPT_RC_INVALID;
  }
  // Callers see one code for any failure of the trace functions.
  return rc == 0 ? 0 : OPT_RC_INVALID;
}

int optRevokeAccessCallBack(optionObject* obj, const char* value,
                            char* tokenBuffer, int, const optionTableEntry* row,
                            int setFlag, uint8_t) {
  if (!usable(obj) || !row) return RC_BAD_ARG;
  Words words(commasToBlanks(value));
  std::string w;
  if (words.next(&w) != 0) return OPT_RC_INVALID;
  publish(tokenBuffer, w);
  StrUpper(w.data());
  clientOptions* b = obj->optP;
  if (w == "NONE") {
    // Sets every class bit; ACCESS below clears just bit 1, so 0xFFFF becomes 0xFFFE. The result
    // therefore depends on the order of the lines.
    if (setFlag == 1) b->remoteAccessClasses = 0xFFFF;
  } else if (w == "ACCESS") {
    if (setFlag == 1) b->remoteAccessClasses &= static_cast<uint16_t>(~1u);
  } else {
    return OPT_RC_INVALID;
  }
  return 0;
}

// Maps four keywords, in any case, to 0 through 3; an empty or unknown word is refused even when
// nothing is to be stored.
int optZR4LSACPCallBack(optionObject* obj, const char* value, char* tokenBuffer,
                        int, const optionTableEntry* row, int setFlag, uint8_t) {
  if (!usable(obj) || !row) return RC_BAD_ARG;
  std::string w;
  if (!firstWord(value, tokenBuffer, &w)) return OPT_RC_INVALID;
  StrUpper(w.data());
  int v;
  if (w == "NONE") v = 0;
  else if (w == "FSSPECIFIC") v = 1;
  else if (w == "ALL_LOCAL") v = 2;
  else if (w == "ALL") v = 3;
  else return OPT_RC_INVALID;
  if (setFlag == 1) obj->optP->acpSupport = static_cast<uint8_t>(v);
  return 0;
}

// Accepts any value and stores nothing; only the object and row pointers are checked.
int optMatchCharCallBack(optionObject* obj, const char*, char*, int,
                         const optionTableEntry* row, int, uint8_t) {
  return (obj && row) ? 0 : RC_BAD_ARG;
}

// Likewise has no effect on the options, whatever the value.
int optNWUserCallBack(optionObject* obj, const char*, char*, int,
                      const optionTableEntry* row, int, uint8_t) {
  return (obj && row) ? 0 : RC_BAD_ARG;
}
