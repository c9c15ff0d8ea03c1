// Reading the option files into the option object.
#include "optfiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "heap.h"
#include "instdir.h"
#include "match.h"
#include "optinclexcl.h"
#include "optfiles.h"
#include "optinclexcl.h"
#include "optspecial.h"
#include "optobject.h"
#include "optsharedtable.h"
#include "strutil.h"
#include "switchprocess.h"
#include "trace.h"

static const char trSrcFile[] = "optfiles.cpp";

char gStrOSAnyMatch = '*';
char gStrOSExactMatch = '?';

namespace {

constexpr int kLineSize = 1024;
// The client options files in the installation directory.
constexpr const char kUserOptFile[] = "zqv.opt";
constexpr const char kApiUserOptFile[] = "api/zqv.opt";
constexpr const char kSysOptFile[] = "zqv.sys";
constexpr int kStanzaNameMax = 64;

bool usable(const optionObject* obj) {
  return obj && obj->optP && obj->privateData;
}

void copyBounded(char* out, size_t outSize, const char* text) {
  size_t len = strnlen(text, outSize - 1);
  memcpy(out, text, len);
  out[len] = '\0';
}

// Copies a name into the caller's path buffer when there is one.
void returnPath(char* path, const char* name) {
  if (path) copyBounded(path, optPathSize, name);
}

int idOf(const char* word) { return optGetOptionId(word); }

// One line of an options file, split into its keyword and the rest.
struct Line {
  char text[kLineSize];
  char keyword[kLineSize];
  const char* rest;
  bool comment;
  int id;   // the keyword's option id, 999 when unknown or a comment
};

// Reads the next line: a line longer than 1023 characters comes in pieces,
// each taken as a line of its own.  false at the end of the file.
bool readLine(FILE* f, Line* l) {
  if (!fgets(l->text, sizeof(l->text), f)) return false;
  size_t len = strlen(l->text);
  if (len > 0 && l->text[len - 1] == '\n') l->text[--len] = '\0';
  if (len > 0 && l->text[len - 1] == '\r') l->text[--len] = '\0';
  const char* cursor = l->text;
  GetToken(&cursor, l->keyword, sizeof(l->keyword));
  StrUpper(l->keyword);
  l->comment = (l->keyword[0] == '\0' || l->keyword[0] == '*');
  l->id = l->comment ? optLastId : idOf(l->keyword);
  while (*cursor == ' ' || *cursor == '\t') ++cursor;
  l->rest = cursor;
  return true;
}

void describe(optError* error, const Line& l, int number) {
  error->lineNumber = number;
  copyBounded(error->line, sizeof(error->line), l.text);
  copyBounded(error->token, sizeof(error->token), l.keyword);
}

// The ids of the keywords that the readers test for, looked up once: the
// keyword table is searched for the line's own keyword only.
struct ReaderIds {
  int optFile = idOf("OPTFILE");
  int nodeName = idOf("NODENAME");
  int clusterNode = idOf("CLUSTERNODE");
  int inclExcl = idOf("INCLEXCL");
  int serverName = idOf("SERVERNAME");
  int backupServer = idOf("BACKUPSERVER");
  int archiveServer = idOf("ARCHIVESERVER");
  // The options allowed before the first stanza of the system options file.
  int globals[14] = {
      idOf("DEFAULTSERVER"),    idOf("MIGRATESERVER"),     idOf("BACKUPSERVER"),
      idOf("ARCHIVESERVER"),    idOf("CHECKTHRESHOLDS"),   idOf("RECONCILEINTERVAL"),
      idOf("MAXTHRESHOLDPROC"), idOf("MAXRECONCILEPROC"),  idOf("MINRECALLDAEMONS"),
      idOf("MAXRECALLDAEMONS"), idOf("MIGFILEEXPIRATION"), idOf("MINMIGFILESIZE"),
      idOf("OVERLAPRECALL"),    idOf("KERNELMESSAGES")};
};

const ReaderIds& ids() {
  static const ReaderIds known;
  return known;
}

// The line's option id, or a code: 109 unknown, 292 OPTFILE.  *skip is set
// for the node names that the command line's pre-scan already took.
int lineId(optionObject* obj, const Line& l, int* id, bool* skip) {
  *skip = false;
  *id = l.id;
  if (*id >= optLastId) return RC_BAD_ARG;
  if (*id == ids().optFile) return OPT_RC_OPTFILE;
  optPrivateData* pd = obj->privateData;
  if ((*id == ids().nodeName && pd->preparsedNodename) ||
      (*id == ids().clusterNode && pd->preparsedClusterNode))
    *skip = true;
  return 0;
}

bool readsIncludeFile(const optPrivateData* pd) {
  switch (pd->clitype) {
    case ctCLBackup: case ctGUIBackup: case ctCLSpaceMGT: case ctCLAPI:
    case ctDIAGENT:
      return true;
    default:
      return false;
  }
}

// Validates one option line; after a successful INCLEXCL the include/exclude
// file is read at once where the caller asks for it.
int processLine(optionObject* obj, const Line& l, int number, uint8_t source,
                optError* error, bool includeFileNow) {
  int id = 0;
  bool skip = false;
  int rc = lineId(obj, l, &id, &skip);
  if (rc != 0 || skip) return rc;
  rc = optValidateOption2(obj, l.rest, l.keyword, number, 1, source, id);
  if (rc == 0 && includeFileNow && id == ids().inclExcl &&
      readsIncludeFile(obj->privateData)) {
    rc = optProcIEFile(obj, error, 0);
    if (rc != 0) return rc;
    // The include/exclude file's lines described themselves; this line did
    // not fail.
  }
  if (rc != 0) describe(error, l, number);
  return rc;
}

// Reads a file line by line into the object until the end or the first
// failure.
int processUserLines(optionObject* obj, FILE* f, uint8_t source,
                     optError* error, bool includeFileNow) {
  Line l;
  int number = 0;
  while (readLine(f, &l)) {
    ++number;
    describe(error, l, number);
    if (l.comment) continue;
    int rc = processLine(obj, l, number, source, error, includeFileNow);
    if (rc != 0) return rc;
  }
  return 0;
}

int finishUserFile(optionObject* obj, int traceMsg) {
  // Cluster node names belong to other platforms; bClusterNode is never on
  // in this build.
  if (Trace[TR_CONFIG]) {
    trNlsPrintf(trSrcFile, __LINE__, traceMsg);
    optDisplay(obj);
  }
  return 0;
}

bool isRegularFile(FILE* f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
}

// Whence the client options file came when no path was given: the
// variable that names it, or null for the built-in name.
const char* userFileVariable(optionObject* obj) {
  if (obj->privateData->clitype == ctCLAPI)
    return obj->optP->zq_config[0] || getenv("ZQVI_CONFIG") ? "ZQVI_CONFIG" : nullptr;
  return getenv("ZQV_CONFIG") ? "ZQV_CONFIG" : nullptr;
}

bool userFileMustExist(optionObject* obj) {
  if (obj->privateData->clitype == ctCLAPI) return obj->optP->zq_config[0] != '\0';
  const char* cfg = getenv("ZQV_CONFIG");
  return cfg != nullptr;
}

int procUserOptions(optionObject* obj, char* path, uint8_t source,
                    optError* error, bool combined) {
  clientOptions* b = obj->optP;
  optPrivateData* pd = obj->privateData;
  if (!combined) pd->validMode = VALID_USER;
  optSetOptionDefaults(obj, 0);
  strcpy(b->schedLogName, "zqvsched.log");
  gStrOSAnyMatch = '*';
  gStrOSExactMatch = '?';
  strcpy(b->netbiosName, "TAVO");
  if (Trace[TR_CONFIG]) {
    trNlsPrintf(trSrcFile, __LINE__, 21304);
    optDisplay(obj);
  }
  pd->gotSpecChars = 0;
  optSpecialChars(obj);

  if (pd->clitype != ctCLAdmin && !pd->preparsedNodename) {
    char host[66] = {0};
    if (gethostname(host, 65) == 0) {
      host[65] = '\0';
      StrUpper(host);
      copyBounded(b->machineName, sizeof(b->machineName), host);
    }
  }

  bool named = path && path[0];
  FILE* f = optOpenUserOptionFile(obj, path, "r");
  const char* used = path ? path : "";
  copyBounded(error->fileName, sizeof(error->fileName), used);
  if (!f) {
    if (!combined && !userFileMustExist(obj)) return 0;
    return OPT_RC_FILE_NOT_FOUND;
  }
  // A directory opens for reading but gives no line: refused, with what
  // named it, rather than read as an empty file.
  if (!isRegularFile(f)) {
    fclose(f);
    const char* by = named ? "OPTFILE" : userFileVariable(obj);
    copyBounded(error->token, sizeof(error->token), by ? by : "");
    return OPT_RC_NOT_A_FILE;
  }
  int rc = processUserLines(obj, f, source, error, combined);
  fclose(f);
  if (rc != 0) return rc;
  return finishUserFile(obj, 21306);
}

int procUpdateOptions(optionObject* obj, char* path, uint8_t source,
                      optError* error) {
  obj->privateData->validMode = VALID_USER;
  FILE* f = optOpenUserOptionFile(obj, path, "r");
  copyBounded(error->fileName, sizeof(error->fileName), path ? path : "");
  if (!f) return OPT_RC_FILE_NOT_FOUND;
  int rc = processUserLines(obj, f, source, error, false);
  fclose(f);
  if (rc != 0) return rc;
  return finishUserFile(obj, 21306);
}

// The name of a SERVERNAME line, upper-cased; false when it is not 1 to 64
// characters.
bool stanzaName(const Line& l, char* name) {
  char word[kLineSize];
  const char* cursor = l.rest;
  GetToken(&cursor, word, sizeof(word));
  StrUpper(word);
  size_t len = strlen(word);
  if (len < 1 || len > kStanzaNameMax) return false;
  memcpy(name, word, len + 1);
  return true;
}

bool isGlobalOption(int id) {
  for (int g : ids().globals)
    if (id == g) return true;
  return false;
}

// The part before the first stanza: only the global options. *stanza is
// set, and l holds its SERVERNAME line, when one was reached.
int readGlobalPart(optionObject* obj, FILE* f, uint8_t source, optError* error, Line& l,
                   bool* stanza) {
  clientOptions* b = obj->optP;
  int number = 0;
  *stanza = false;
  while (readLine(f, &l)) {
    ++number;
    describe(error, l, number);
    if (l.comment) continue;
    int id = l.id;
    if (id == ids().serverName) {
      *stanza = true;
      return 0;
    }
    if (id >= optLastId || !isGlobalOption(id)) return OPT_RC_BEFORE_STANZA;
    if (optValidateOption2(obj, l.rest, l.keyword, number, 1, source, id) != 0) return OPT_RC_INVALID;
    if (id == ids().backupServer && !b->serverName[0] &&
        obj->privateData->clitype != ctCLSpaceMGT)
      strcpy(b->serverName, b->backupServerName);
    else if (id == ids().archiveServer && !b->serverName[0] &&
             !b->backupServerName[0])
      strcpy(b->serverName, b->archiveServerName);
  }
  return 0;
}

// The servers the global part left unnamed: DEFAULTSERVER, else for the
// migration server the first stanza's name.
int defaultServers(clientOptions* b, const Line& firstStanza) {
  if (!b->serverName[0] && b->defaultServerName[0])
    strcpy(b->serverName, b->defaultServerName);
  if (b->migrateServerName[0]) return 0;
  if (b->defaultServerName[0]) {
    strcpy(b->migrateServerName, b->defaultServerName);
    return 0;
  }
  char name[kStanzaNameMax + 1];
  if (!stanzaName(firstStanza, name)) return OPT_RC_INVALID;
  strcpy(b->migrateServerName, name);
  return 0;
}

// From the top again: the stanza of the server wanted (the first one when
// none is named) is read into the object, up to the next stanza.
int readStanza(optionObject* obj, FILE* f, uint8_t source, optError* error, bool* chosen) {
  clientOptions* b = obj->optP;
  rewind(f);
  int number = 0;
  int rc = 0;
  char wanted[kStanzaNameMax + 1];
  copyBounded(wanted, sizeof(wanted), b->serverName);
  StrUpper(wanted);
  Line l;
  while (rc == 0 && readLine(f, &l)) {
    ++number;
    describe(error, l, number);
    if (l.comment) continue;
    if (l.id != ids().serverName) {
      if (*chosen) rc = processLine(obj, l, number, source, error, true);
      continue;
    }
    if (*chosen) break;   // the next stanza ends the chosen one
    char name[kStanzaNameMax + 1];
    if (!stanzaName(l, name)) return OPT_RC_INVALID;
    if (!wanted[0]) {
      strcpy(b->serverName, name);
      *chosen = true;
    } else if (strcmp(name, wanted) == 0) {
      *chosen = true;
    }
  }
  return rc;
}

// What a read system file must have given, and the local file systems the
// backup clients then look up.
int finishSysFile(optionObject* obj, optError* error, const char* used) {
  clientOptions* b = obj->optP;
  optPrivateData* pd = obj->privateData;
  if (!b->tcpServerAddr[0]) {
    copyBounded(error->fileName, sizeof(error->fileName), used);
    return OPT_RC_NO_TCPSERVERADDR;
  }
  switch (pd->clitype) {
    case ctCLBackup: case ctGUIBackup: case ctCLSpaceMGT: case ctDIAGENT:
      if (!b->domainList || pd->gotAllLocal) {
        DomainEntry* last = b->domainList;
        while (last && last->next) last = last->next;
        pd->LastNotAllLocal = last;
        int rc = optGetLocalFS(obj);
        pd->refreshLocal = 1;
        return rc;
      }
      return 0;
    default:
      return 0;
  }
}

int procSysOptions(optionObject* obj, char* path, uint8_t source,
                   optError* error) {
  clientOptions* b = obj->optP;
  optPrivateData* pd = obj->privateData;
  FILE* f = optOpenSystemOptionFile(obj, path, "r");
  const char* used = path ? path : "";
  copyBounded(error->fileName, sizeof(error->fileName), used);
  if (!f) return OPT_RC_FILE_NOT_FOUND;

  pd->validMode = VALID_SYSTEM;
  Line l;
  bool sawStanza = false;
  bool chosen = false;
  int rc = readGlobalPart(obj, f, source, error, l, &sawStanza);
  if (rc == 0 && sawStanza) rc = defaultServers(b, l);
  if (rc == 0 && sawStanza) rc = readStanza(obj, f, source, error, &chosen);
  fclose(f);

  if (rc == 0 && !chosen) {
    copyBounded(error->token, sizeof(error->token), b->serverName);
    rc = OPT_RC_NO_STANZA;
  }
  if (rc == 0) rc = finishSysFile(obj, error, used);
  if (rc == 0 && Trace[TR_CONFIG]) {
    trNlsPrintf(trSrcFile, __LINE__, 21303);
    optDisplay(obj);
  }
  pd->validMode = VALID_USER;
  return rc;
}

}  // namespace

optError* new_optError(void) {
  auto* e = static_cast<optError*>(ZQV_CALLOC(1, sizeof(optError)));
  if (e) optErrorReset(e);
  return e;
}

void delete_optError(optError* error) {
  if (error) ZQV_FREE(error);
}

int optErrorReset(optError* error) {
  if (!error) return RC_BAD_ARG;
  memset(error, 0, sizeof(*error));
  error->newError = new_optError;
  error->deleteError = delete_optError;
  error->reset = optErrorReset;
  error->log = optErrorLog;
  return 0;
}

// The caller reports the failure itself.
void optErrorLog(optError*) {}

int optBuildFullName(optionObject*, const char* dir, const char* name,
                     char delimiter, char* out, int outSize) {
  if (!dir || !name || !out || outSize <= 0) return RC_BAD_ARG;
  std::string full(dir);
  if (!full.empty()) full += delimiter;
  full += name;
  if (full.size() >= static_cast<size_t>(outSize)) return OPT_RC_INVALID;
  memcpy(out, full.c_str(), full.size() + 1);
  return 0;
}

FILE* optOpenUserOptionFile(optionObject* obj, char* path, const char* mode) {
  if (!usable(obj) || !mode) return nullptr;
  std::string name;
  if (path && path[0]) {
    name = path;
  } else {
    const char* fromEnv = nullptr;
    if (obj->privateData->clitype == ctCLAPI)
      fromEnv = obj->optP->zq_config[0] ? obj->optP->zq_config : getenv("ZQVI_CONFIG");
    else
      fromEnv = getenv("ZQV_CONFIG");
    if (fromEnv) name = fromEnv;
    else name = std::string(psGetInstallDir()) + "/" + (obj->privateData->clitype == ctCLAPI ? kApiUserOptFile : kUserOptFile);
    returnPath(path, name.c_str());
  }
  if (Trace[TR_CONFIG])
    trPrintf(trSrcFile, __LINE__,
             "optOpenUserOptionFile(): Opening user options file '%s' .\n",
             name.c_str());
  return fopen(name.c_str(), mode);
}


FILE* optOpenSystemOptionFile(optionObject* obj, char* path, const char* mode) {
  if (!usable(obj) || !mode) return nullptr;
  char name[optPathSize];
  if (path && path[0]) {
    copyBounded(name, sizeof(name), path);
  } else {
    if (optBuildFullName(obj, obj->optP->zq_dir, kSysOptFile, '/', name,
                         sizeof(name)) != 0)
      return nullptr;
    returnPath(path, name);
  }
  FILE* f = fopen(name, mode);
  if (!f && Trace[TR_CONFIG]) trNlsPrintf(trSrcFile, __LINE__, 21301, name);
  return f;
}

int optProcessOptions(optionObject* obj, int type, char* path, uint8_t source,
                      optError* error) {
  if (!usable(obj) || !error) return RC_BAD_ARG;
  if (path) copyBounded(error->fileName, sizeof(error->fileName), path);
  optPrivateData* pd = obj->privateData;
  uint8_t savedSource = pd->fileSource;
  pd->fileSource = source;
  int rc;
  switch (type) {
    case OPT_FILE_COMBINED:
      pd->validMode = VALID_COMBINED;
      rc = procUserOptions(obj, path, source, error, true);
      break;
    case OPT_FILE_USER:
      rc = procUserOptions(obj, path, source, error, false);
      break;
    case OPT_FILE_SYSTEM:
      rc = procSysOptions(obj, path, source, error);
      break;
    case OPT_FILE_UPDATE:
      rc = procUpdateOptions(obj, path, source, error);
      break;
    default:
      rc = RC_BAD_ARG;
      break;
  }
  pd->fileSource = savedSource;
  error->rc = rc;
  return rc;
}

int optProcIEFile(optionObject* obj, optError* error, int dfs) {
  if (!usable(obj) || !error) return RC_BAD_ARG;
  optPrivateData* pd = obj->privateData;
  clientOptions* b = obj->optP;
  int savedMode = pd->validMode;
  pd->validMode = dfs ? VALID_DFSINCLEXCL : VALID_INCLEXCL;
  std::string name = (dfs ? b->dfsInclExcl : b->inclExcl) ? (dfs ? b->dfsInclExcl : b->inclExcl) : "";
  if (!name.empty() && name.back() == '\n') name.pop_back();
  FILE* f = name.empty() ? nullptr : fopen(name.c_str(), "r");
  if (!f) {
    if (Trace[TR_CONFIG]) trNlsPrintf(trSrcFile, __LINE__, 21302, name.c_str());
    pd->validMode = savedMode;
    copyBounded(error->fileName, sizeof(error->fileName), name.c_str());
    return OPT_RC_INCLEXCL_FILE;
  }
  uint8_t source = pd->fileSource ? pd->fileSource : uint8_t{SRC_FILE};
  Line l;
  int number = 0;
  int rc = 0;
  while (readLine(f, &l)) {
    ++number;
    if (l.comment) continue;
    int id = 0;
    bool skip = false;
    rc = lineId(obj, l, &id, &skip);
    if (rc == 0 && !skip)
      rc = optValidateOption2(obj, l.rest, l.keyword, number, 1, source, id);
    SwitchProcess(0);
    if (rc != 0) {
      describe(error, l, number);
      copyBounded(error->fileName, sizeof(error->fileName), name.c_str());
      break;
    }
  }
  fclose(f);
  pd->validMode = savedMode;
  return rc;
}
