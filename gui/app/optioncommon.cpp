// The preferences record: read from the option files, routed and written
// back to them.

#include "optioncommon.h"

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "filereplace.h"
#include "heap.h"
#include "nls.h"
#include "nlsinfo.h"
#include "optcommmethod.h"
#include "optfiles.h"
#include "optionfile.h"
#include "optlang.h"
#include "optobject.h"
#include "optsharedtable.h"
#include "opttable.h"

namespace {

#define MASK(field) {static_cast<unsigned>(offsetof(optCommonGuiData, field.mask))
constexpr unsigned short kEnd = 0;

}  // namespace

const optOffsetPair optOffsetTable[optOffsetPairs + 1] = {
    MASK(nodeName), OID_NODENAME},
    MASK(bookReader), OID_BOOKS},
    MASK(treeViewAfterBackup), OID_GUITREEVIEWAFTERBACKUP},
    MASK(promptBeforeMount), OID_TAPEPROMPT},
    MASK(kbPerTxn), OID_TXNBYTELIMIT},
    MASK(errorLog.pathFileName), OID_ERRORLOGNAME},
    MASK(errorLog), OID_ERRORLOGRETENTION},
    MASK(compress), OID_COMPRESSION},
    MASK(compressAlways), OID_COMPRESSALWAYS},
    MASK(memoryEfficient), OID_MEMORYEFFICIENTBACKUP},
    MASK(changingRetries), OID_CHANGINGRETRIES},
    MASK(dirMC), OID_DIRMC},
    MASK(replace), OID_REPLACE},
    MASK(schedMode), OID_SCHEDMODE},
    MASK(queryHours), OID_QUERYSCHEDPERIOD},
    MASK(tcpClientAddress), OID_TCPCLIENTADDRESS},
    MASK(tcpClientPort), OID_TCPCLIENTPORT},
    MASK(retryPeriod), OID_RETRYPERIOD},
    MASK(cmdRetries), OID_MAXCMDRETRIES},
    MASK(postSchedCmd), OID_POSTSCHEDULECMD},
    MASK(preSchedCmd), OID_PRESCHEDULECMD},
    MASK(schedLog.pathFileName), OID_SCHEDLOGNAME},
    MASK(schedLog), OID_SCHEDLOGRETENTION},
    MASK(protocol), OID_COMMMETHOD},
    MASK(restartDuration), OID_COMMRESTARTDURATION},
    MASK(restartInterval), OID_COMMRESTARTINTERVAL},
    MASK(largeBuffers), OID_LARGECOMMBUFFERS},
    MASK(namedPipeName), OID_NAMEDPIPENAME},
    MASK(shmPort), OID_SHMPORT},
    MASK(shmQueueName), OID_SHMQUEUENAME},
    MASK(tcpBuffSize), OID_TCPBUFFSIZE},
    MASK(tcpNoDelay), OID_TCPNODELAY},
    MASK(tcpPort), OID_TCPPORT},
    MASK(tcpServerAddress), OID_TCPSERVERADDRESS},
    MASK(tcpWindowSize), OID_TCPWINDOWSIZE},
    MASK(cpicBufferSize), OID_CPICBUFFERSIZE},
    MASK(cpicModeName), OID_CPICMODENAME},
    MASK(symbolicDestination), OID_SYMBOLICDESTINATION},
    MASK(tpName), OID_TPNAME},
    MASK(partnerLuName), OID_PARTNERLUNAME},
    MASK(jqwCommBuffer), OID_JQWCOMMBUFFERBYTES},
    MASK(jqwPartnerLu), OID_JQWPARTNERLUNAME},
    MASK(jqwSendBuffer), OID_JQWSENDBUFFERBYTES},
    MASK(jqwTpName), OID_JQWTPNAME},
    MASK(ipxBufferSize), OID_IPXBUFFERSIZE},
    MASK(ipxServerAddress), OID_IPXSERVERADDRESS},
    MASK(ipxSocket), OID_IPXSOCKET},
    MASK(netbiosBufferSize), OID_NETBIOSBUFFERSIZE},
    MASK(netbiosName), OID_NETBIOSNAME},
    MASK(netbiosServerName), OID_NETBIOSSERVERNAME},
    MASK(netbiosTimeout), OID_NETBIOSTIMEOUT},
    MASK(lanAdapter), OID_LANADAPTER},
    MASK(language), OID_LANGUAGE},
    MASK(languageText), OID_LANGUAGE},
    MASK(dateFormat), OID_DATEFORMAT},
    MASK(timeFormat), OID_TIMEFORMAT},
    MASK(numberFormat), OID_NUMBERFORMAT},
    {0, kEnd},
};
#undef MASK

static_assert(sizeof optOffsetTable / sizeof optOffsetTable[0] == optOffsetPairs + 1);

namespace {

constexpr uint16_t kNoPruning = 10000;
constexpr int kLineSize = 2048;

// The keyword values of COMMMETHOD and LANGUAGE by the record's index.
constexpr const char* kLanguageWords[] = {"ameng",   "german",   "french",   "spanish", "italian",    "swedish",
                                          "japanese", "schinese", "tchinese", "korean",  "bportuguese"};
static_assert(sizeof kLanguageWords / sizeof kLanguageWords[0] == 11);

const char* protocolWord(int index) {
  return index >= 0 && index < OPT_PROTOCOLS ? optCommMethodTable[index].keyword : optCommMethodTable[0].keyword;
}
const char* languageWord(int index) { return index >= 0 && index <= 10 ? kLanguageWords[index] : kLanguageWords[0]; }

template <int N>
void copyText(optGuiText<N>& field, const char* text, size_t maxChars) {
  size_t n = text ? strnlen(text, maxChars) : 0;
  if (n > N - 1) n = N - 1;
  std::memcpy(field.text, text ? text : "", n);
  field.text[n] = '\0';
}

template <typename T, typename V>
void setNumber(optGuiNumber<T>& field, V value, T minimum, T maximum) {
  field.value = static_cast<T>(value);
  field.minimum = minimum;
  field.maximum = maximum;
}

void deriveLog(optLogFrame& log, const char* name, uint16_t days, int disposition) {
  copyText(log.pathFileName, name, 1279);
  log.pruned = days != kNoPruning;
  log.days = log.pruned ? days : 0;
  log.minimumDays = 0;
  log.maximumDays = 9999;
  log.save = disposition == 'S';
}

// Option values a format maps 1..n to 0..n-1; anything else 0.
int formatIndex(int value, int count) { return value >= 1 && value <= count ? value - 1 : 0; }

// Whether the option file's syntax can carry value: a line end would start
// an option line of its own; inside double quotes a double quote ends the
// value, and a bare value ends at a blank and may not hold a quote.
bool carriable(const char* value, bool quoted) {
  if (std::strpbrk(value, "\n\r")) return false;
  return quoted ? std::strchr(value, '"') == nullptr : std::strpbrk(value, "\"' \t") == nullptr;
}

// What the running client shows, which reading the option files again
// would change: the display formats and the error log's name. Put back
// when the reading is done.
class RunningClientGuard {
 public:
  RunningClientGuard() {
    if (nls) formats = *nls;
    if (NlsGlobalObject* g = getNlsGlobalObjectHandle()) {
      set[0] = g->numberFormatSet;
      set[1] = g->dateFormatSet;
      set[2] = g->timeFormatSet;
      if (g->instData && g->instData->errorLogName) {
        errorLog = g->instData->errorLogName;
        hadErrorLog = true;
      }
    }
    anyMatch = gStrOSAnyMatch;
    exactMatch = gStrOSExactMatch;
  }
  ~RunningClientGuard() {
    if (nls) *nls = formats;
    if (NlsGlobalObject* g = getNlsGlobalObjectHandle()) {
      g->numberFormatSet = set[0];
      g->dateFormatSet = set[1];
      g->timeFormatSet = set[2];
      if (hadErrorLog) nlResetErrorLogName(errorLog.c_str());
    }
    gStrOSAnyMatch = anyMatch;
    gStrOSExactMatch = exactMatch;
  }
  RunningClientGuard(const RunningClientGuard&) = delete;
  RunningClientGuard& operator=(const RunningClientGuard&) = delete;

 private:
  NlsInfoObject formats{};
  int set[3] = {};
  std::string errorLog;
  bool hadErrorLog = false;
  char anyMatch = '*', exactMatch = '?';
};

}  // namespace

// One save: the files as loaded for it and the stored record as it
// becomes once the save succeeds.
class optionCommonClass::Save {
 public:
  optCommonGuiData next{};
  bool userWritable = false, systemWritable = false;
  bool userTouched = false, systemTouched = false;
};

optionCommonClass::optionCommonClass(zqBool_t systemFileFlag, optionObject*) : systemFile(systemFileFlag) {
  options = new_optionObject(0, nullptr);
  if (options) optSetClientTypeAny(options);
  userFile = new ("optionCommonClass", "optionUserFileClass", "client file") optionUserFileClass(options);
  if (systemFile)
    systemFileObject = new ("optionCommonClass", "optionSystemFileClass", "system file") optionSystemFileClass(options);
  stored = new ("optionCommonClass", "optCommonGuiData", "stored") optCommonGuiData{};
}

optionCommonClass::~optionCommonClass() {
  delete userFile;
  delete systemFileObject;
  delete stored;
  if (options) delete_optionObject(options);
}

clientOptions* optionCommonClass::getClientOptions(optError* errorRecord) {
  if (!options || !userFile) return nullptr;
  userFile->freeResources();
  if (systemFileObject) systemFileObject->freeResources();
  RunningClientGuard keep;
  optEnvVarInit(options);
  char path[optPathSize] = "";
  if (systemFile) {
    if (optProcessOptions(options, OPT_FILE_USER, path, SRC_EDITOR, errorRecord) != 0) return nullptr;
    optErrorReset(errorRecord);
    char systemPath[optPathSize] = "";
    if (optProcessOptions(options, OPT_FILE_SYSTEM, systemPath, SRC_EDITOR, errorRecord) != 0) return nullptr;
  } else if (optProcessOptions(options, OPT_FILE_COMBINED, path, SRC_EDITOR, errorRecord) != 0) {
    return nullptr;
  }
  return optGetOptionP(options);
}

int optionCommonClass::getDirMCList(char*** list) {
  if (list) *list = nullptr;
  return 0;
}

int optionCommonClass::deriveGuiData(const clientOptions* o, optCommonGuiData* r) {
  if (!o || !r) return 0;
  *r = optCommonGuiData{};
  copyText(r->nodeName, o->machineName, 64);
  std::snprintf(r->serverName, sizeof r->serverName, "%s", o->serverName);
  copyText(r->bookReader, o->booksCmd, 1279);
  r->treeViewAfterBackup.value = o->guiTreeViewAfterBackup ? 1 : 0;
  r->promptBeforeMount.value = o->tapePrompt == 1;
  setNumber(r->kbPerTxn, o->maxTxnByteLimit / 1024, 300, 2097152);
  deriveLog(r->errorLog, o->error_log, o->errorLogRetDays, o->errorLogDisposition);
  r->compress.value = o->compression ? 1 : 0;
  r->compressAlways.value = o->compressal ? 1 : 0;
  r->memoryEfficient.value = o->slowIncr ? 1 : 0;
  setNumber(r->changingRetries, o->maxRetries, 0, 4);
  getDirMCList(&r->dirMC.list);
  switch (o->replace) {
    case 2: r->replace.choice = 2; break;
    case 3: r->replace.choice = 1; break;
    case 4: r->replace.choice = 2, r->replace.readOnly = 1; break;
    default: break;
  }
  r->schedMode.value = o->schedMode == 2 ? 1 : 0;
  setNumber<uint16_t>(r->queryHours, o->querySchedPeriod, 1, 9999);
  copyText(r->tcpClientAddress, o->tcpClientAddr, 64);
  setNumber(r->tcpClientPort, o->tcpClientPortNum, 1000, 32767);
  setNumber<uint16_t>(r->retryPeriod, o->retryPeriod, 1, 9999);
  setNumber<uint16_t>(r->cmdRetries, o->maxCmdRetries, 0, 9999);
  copyText(r->postSchedCmd, o->postScheduleCmd, 1279);
  copyText(r->preSchedCmd, o->preScheduleCmd, 1279);
  deriveLog(r->schedLog, o->schedLogName, o->schedLogRetDays, o->schedLogDisposition);
  uint32_t environment = 0;
  optGetEnvironmentType(options, &environment);
  for (int i = 0; i < OPT_PROTOCOLS; ++i) {
    r->protocolAvailable[i] = (optCommMethodTable[i].environment & environment) != 0;
    if (optCommMethodTable[i].method == o->commMethod && r->protocol.value == 0) r->protocol.value = i;
  }
  setNumber<uint16_t>(r->restartDuration, o->commRestartDuration, 0, 9999);
  setNumber<uint16_t>(r->restartInterval, o->commRestartInterval, 0, 65535);
  r->largeBuffers.value = o->useExtendedDataVerb ? 1 : 0;
  copyText(r->namedPipeName, o->pipeName, 63);
  setNumber(r->shmPort, o->shmPortNum, 1000, 32767);
  copyText(r->shmQueueName, o->servqueueName, 31);
  r->tcpBuffSize.value = static_cast<int>(o->tcpBuffSize / 1024);
  r->tcpBuffSize.minimum = 1;
  r->tcpBuffSize.maximum = r->tcpBuffSize.secondMaximum = 512;
  r->tcpNoDelay.value = o->tcpDelay ? 1 : 0;
  setNumber(r->tcpPort, o->tcpPortNum, 1000, 32767);
  copyText(r->tcpServerAddress, o->tcpServerAddr, 64);
  setNumber(r->tcpWindowSize, o->tcpWindowSize / 1024, 1, 2048);
  setNumber(r->cpicBufferSize, o->dCPICBufSize / 1024, 1, 31);
  copyText(r->cpicModeName, o->modeName, 8);
  copyText(r->symbolicDestination, o->sym_dest_name, 8);
  copyText(r->tpName, o->TP_name, 64);
  copyText(r->partnerLuName, o->partner_LU_name, 17);
  setNumber<uint16_t>(r->jqwCommBuffer, o->dJQWCommBufSize, 271, 32767);
  copyText(r->jqwPartnerLu, o->dJQWPartnerLu, 17);
  setNumber<uint16_t>(r->jqwSendBuffer, o->dJQWSendBufSize, 271, 32767);
  copyText(r->jqwTpName, o->dJQWTpname, 64);
  setNumber(r->ipxBufferSize, o->ipxBuffSize / 1024, 1, 16);
  // Both are hex digits without a terminator in the option block.
  copyText(r->ipxServerAddress, o->ipxServerAddress, sizeof o->ipxServerAddress);
  copyText(r->ipxSocket, o->ipxSocket, sizeof o->ipxSocket);
  setNumber(r->netbiosBufferSize, o->netbiosBufSize / 1024, 1, 31);
  copyText(r->netbiosName, o->netbiosName, 16);
  copyText(r->netbiosServerName, o->serverbiosName, 16);
  setNumber(r->netbiosTimeout, o->netbiosTimeout, 0, 120);
  setNumber(r->lanAdapter, o->lanAdapter, 0, 1);
  char abbreviation[sizeof o->langAbbrev];
  std::snprintf(abbreviation, sizeof abbreviation, "%s", o->langAbbrev);
  int language = 0;
  if (optLangAbbrev2Radio(abbreviation, &language, 1) != 0 || language < 0 || language > 10) language = 0;
  r->language.value = language;
  copyText(r->languageText, o->language, 1023);
  r->dateFormat.value = formatIndex(o->date_format, 5);
  r->timeFormat.value = formatIndex(o->time_format, 4);
  r->numberFormat.value = formatIndex(o->number_format, 6);
  r->masksReady = getBitMasks(r);
  return 1;
}

int optionCommonClass::getBitMasks(optCommonGuiData* record) {
  if (!record) return 0;
  uint32_t environment = 0;
  optGetEnvironmentType(options, &environment);
  auto* bytes = reinterpret_cast<unsigned char*>(record);
  for (const optOffsetPair* p = optOffsetTable; p->option != kEnd; ++p) {
    uint8_t source = 0;
    optGetSourceEntry(options, p->option, &source);
    // The file bits are this class's own: only the definition routes.
    unsigned char mask = static_cast<unsigned char>(source & ~OPT_MASK_FILES);
    const optionTableEntry* row = optFindTableRow(p->option);
    if (!systemFile || (row && (row->validModes & VALID_USER)))
      mask |= OPT_MASK_USER_FILE;
    else
      mask |= OPT_MASK_SYSTEM_FILE;
    int forced = 0;
    if (optionObjectP) optIsOptServerForced(optionObjectP, p->option, &forced);
    bool otherPlatform = row && row->environment != ENV_ANY && !(row->environment & environment);
    if (forced || otherPlatform) mask &= static_cast<unsigned char>(~OPT_MASK_FILES);
    bytes[p->offset] = mask;
  }
  return 1;
}

optCommonGuiData* optionCommonClass::getCommonGuiData(optError* errorRecord) {
  if (!errorRecord || !userFile || !stored || (systemFile && !systemFileObject)) return nullptr;
  clientOptions* block = getClientOptions(errorRecord);
  if (!block) return nullptr;
  auto* result = new ("optionCommonClass", "optCommonGuiData", "result") optCommonGuiData{};
  if (!result) return nullptr;
  if (!deriveGuiData(block, stored)) {
    delete result;
    return nullptr;
  }
  *result = *stored;
  // An option whose file cannot be written cannot be edited.
  auto clear = [result](unsigned char bits) {
    auto* bytes = reinterpret_cast<unsigned char*>(result);
    for (const optOffsetPair* p = optOffsetTable; p->option != kEnd; ++p) bytes[p->offset] &= ~bits;
  };
  if (systemFile) {
    if (!systemFileObject->openFile("r+")) clear(OPT_MASK_SYSTEM_FILE);
    systemFileObject->freeResources();
  }
  if (!userFile->openFile("r+")) clear(systemFile ? OPT_MASK_USER_FILE : OPT_MASK_FILES);
  userFile->freeResources();
  return result;
}

int optionCommonClass::setOptionString(const optCommonGuiData* record, unsigned char mask, const char* line,
                                       Save& save) {
  if (!line || !record || !userFile || (systemFile && !systemFileObject)) return 0;
  if (mask & OPT_MASK_USER_FILE || (!systemFile && (mask & OPT_MASK_FILES))) {
    save.userTouched = true;
    return userFile->setOptionString(line);
  }
  if (systemFile && (mask & OPT_MASK_SYSTEM_FILE)) {
    save.systemTouched = true;
    return systemFileObject->setOptionString(record->serverName, line);
  }
  return 1;
}

// A file that cannot be opened for update is still read, so that lines
// routed to it are found; it is then never rewritten.
int optionCommonClass::loadFiles(Save& save) {
  auto load = [this](optionFileClass* file, bool* writable) {
    *writable = file->getFile("r+") == 1;
    if (*writable || file->getFile("r") == 1) return true;
    failure.kind = optSaveFailure::kFileNotWritable;
    // The option layer names the file even when it cannot open it.
    char path[optPathSize] = "";
    FILE* f = file == userFile ? optOpenUserOptionFile(options, path, "r") : optOpenSystemOptionFile(options, path, "r");
    if (f) std::fclose(f);
    std::snprintf(failure.path, sizeof failure.path, "%s", path);
    return false;
  };
  if (!load(userFile, &save.userWritable)) return 0;
  if (systemFile && !load(systemFileObject, &save.systemWritable)) return 0;
  return 1;
}

// Both new files are written before either is renamed over its old one.
int optionCommonClass::writeFiles(Save& save) {
  struct File {
    optionFileClass* file;
    bool writable, touched;
    cgPendingReplace pending;
  } files[2] = {{userFile, save.userWritable, save.userTouched, {}},
                {systemFileObject, save.systemWritable, save.systemTouched, {}}};
  for (File& f : files) {
    if (!f.file) continue;
    if (!f.writable) {
      if (!f.touched) continue;
      failure.kind = optSaveFailure::kFileNotWritable;
      f.file->getPathFileName(failure.path);
      return 0;
    }
    char path[optionFileClass::kPathSize] = "";
    f.file->getPathFileName(path);
    if (int rc = f.file->prepareFile(f.pending); rc != 0) {
      failure.kind = optSaveFailure::kWriteFailed;
      failure.error = rc;
      std::snprintf(failure.path, sizeof failure.path, "%s", path);
      return 0;
    }
  }
  for (File& f : files) {
    if (!f.pending.prepared()) continue;
    if (int rc = f.pending.commit(); rc != 0) {
      failure.kind = optSaveFailure::kWriteFailed;
      failure.error = rc;
      std::snprintf(failure.path, sizeof failure.path, "%s", f.pending.targetPath().c_str());
      return 0;
    }
  }
  return 1;
}

int optionCommonClass::setCommonGuiData(const optCommonGuiData* now) {
  failure = optSaveFailure{};
  if (!userFile || !now || !stored || (systemFile && !systemFileObject)) return 0;
  const optSharedTable* table = optGetShTabP(options);
  auto keyword = [table](int id) {
    const char* k = optSTGetKeyWord(table, id);
    return k ? k : "";
  };
  auto save = std::make_unique<Save>();
  save->next = *stored;
  optCommonGuiData& next = save->next;
  if (!loadFiles(*save)) return 0;
  bool ok = true;
  // One line, formatted, to the file that mask names.
  auto line = [&](int id, unsigned char mask, const char* format, ...) {
    if (!ok) return;
    char text[kLineSize];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0 || n >= kLineSize || setOptionString(now, mask, text, *save) != 1) {
      ok = false;
      failure.kind = optSaveFailure::kLineRefused;
      std::snprintf(failure.keyword, sizeof failure.keyword, "%s", keyword(id));
    }
  };
  // A text option, written when it changed (and, unless always, only when
  // it is not empty).
  auto setGuiString = [&](int id, const auto& field, auto& storedField, bool quoted, bool always) {
    if (!ok || (!always && !field.text[0]) || std::strcmp(field.text, storedField.text) == 0) return;
    if (!carriable(field.text, quoted)) {
      ok = false;
      failure.kind = optSaveFailure::kLineRefused;
      std::snprintf(failure.keyword, sizeof failure.keyword, "%s", keyword(id));
      return;
    }
    line(id, field.mask, quoted ? "%s \"%s\"" : "%s %s", keyword(id), field.text);
    std::snprintf(storedField.text, sizeof storedField.text, "%s", field.text);
  };
  auto flag = [&](int id, const optGuiInt& field, optGuiInt& storedField) {
    if (field.value == storedField.value) return;
    line(id, field.mask, "%s %s", keyword(id), field.value ? "YES" : "NO");
    storedField.value = field.value;
  };
  auto number = [&](int id, const auto& field, auto& storedField) {
    if (field.value == storedField.value) return;
    line(id, field.mask, "%s %d", keyword(id), static_cast<int>(field.value));
    storedField.value = field.value;
  };
  auto choice = [&](int id, const optGuiInt& field, optGuiInt& storedField, const char* value) {
    if (field.value == storedField.value) return;
    line(id, field.mask, "%s %s", keyword(id), value);
    storedField.value = field.value;
  };
  auto log = [&](int nameId, int retentionId, const optLogFrame& l, optLogFrame& s) {
    setGuiString(nameId, l.pathFileName, s.pathFileName, true, false);
    if (l.pruned == s.pruned && l.days == s.days && l.save == s.save) return;
    if (!l.pruned)
      line(retentionId, l.mask, "%s N", keyword(retentionId));
    else if (l.save)
      line(retentionId, l.mask, "%s %d S", keyword(retentionId), static_cast<int>(l.days));
    else
      line(retentionId, l.mask, "%s %d", keyword(retentionId), static_cast<int>(l.days));
    s.pruned = l.pruned, s.days = l.days, s.save = l.save;
  };

  setGuiString(OID_NODENAME, now->nodeName, next.nodeName, false, true);
  setGuiString(OID_BOOKS, now->bookReader, next.bookReader, true, true);
  flag(OID_GUITREEVIEWAFTERBACKUP, now->treeViewAfterBackup, next.treeViewAfterBackup);
  flag(OID_TAPEPROMPT, now->promptBeforeMount, next.promptBeforeMount);
  number(OID_TXNBYTELIMIT, now->kbPerTxn, next.kbPerTxn);
  log(OID_ERRORLOGNAME, OID_ERRORLOGRETENTION, now->errorLog, next.errorLog);
  flag(OID_COMPRESSION, now->compress, next.compress);
  if (next.compress.value == 1) flag(OID_COMPRESSALWAYS, now->compressAlways, next.compressAlways);
  flag(OID_MEMORYEFFICIENTBACKUP, now->memoryEfficient, next.memoryEfficient);
  number(OID_CHANGINGRETRIES, now->changingRetries, next.changingRetries);
  if (ok && now->dirMC.name && (!next.dirMC.name || std::strcmp(now->dirMC.name, next.dirMC.name) != 0)) {
    if (!carriable(now->dirMC.name, false)) {
      ok = false;
      failure.kind = optSaveFailure::kLineRefused;
      std::snprintf(failure.keyword, sizeof failure.keyword, "%s", keyword(OID_DIRMC));
    }
    line(OID_DIRMC, now->dirMC.mask, "%s %s", keyword(OID_DIRMC), now->dirMC.name);
  }
  if (now->replace.choice != next.replace.choice || now->replace.readOnly != next.replace.readOnly) {
    static constexpr const char* kReplace[] = {"PROMPT", "NO", "YES"};
    int c = now->replace.choice >= 0 && now->replace.choice <= 2 ? now->replace.choice : 0;
    line(OID_REPLACE, now->replace.mask, "%s %s", keyword(OID_REPLACE),
         c == 2 && now->replace.readOnly ? "ALL" : kReplace[c]);
    next.replace.choice = now->replace.choice;
    next.replace.readOnly = now->replace.readOnly;
  }
  // The schedule group. An address the user left as it was is not a change.
  bool addressChanged =
      now->tcpClientAddress.text[0] && std::strcmp(now->tcpClientAddress.text, next.tcpClientAddress.text) != 0;
  if (now->schedMode.value != next.schedMode.value || now->queryHours.value != next.queryHours.value ||
      now->tcpClientPort.value != next.tcpClientPort.value || addressChanged) {
    if (now->schedMode.value == 0) {
      number(OID_QUERYSCHEDPERIOD, now->queryHours, next.queryHours);
      line(OID_SCHEDMODE, now->schedMode.mask, "%s POLLING", keyword(OID_SCHEDMODE));
    } else {
      setGuiString(OID_TCPCLIENTADDRESS, now->tcpClientAddress, next.tcpClientAddress, false, false);
      number(OID_TCPCLIENTPORT, now->tcpClientPort, next.tcpClientPort);
      line(OID_SCHEDMODE, now->schedMode.mask, "%s PROMPTED", keyword(OID_SCHEDMODE));
    }
    next.schedMode.value = now->schedMode.value;
    next.queryHours.value = now->queryHours.value;
    next.tcpClientPort.value = now->tcpClientPort.value;
    if (now->tcpClientAddress.text[0]) copyText(next.tcpClientAddress, now->tcpClientAddress.text, 64);
  }
  number(OID_RETRYPERIOD, now->retryPeriod, next.retryPeriod);
  number(OID_MAXCMDRETRIES, now->cmdRetries, next.cmdRetries);
  setGuiString(OID_POSTSCHEDULECMD, now->postSchedCmd, next.postSchedCmd, true, true);
  setGuiString(OID_PRESCHEDULECMD, now->preSchedCmd, next.preSchedCmd, true, true);
  log(OID_SCHEDLOGNAME, OID_SCHEDLOGRETENTION, now->schedLog, next.schedLog);
  choice(OID_COMMMETHOD, now->protocol, next.protocol, protocolWord(now->protocol.value));
  number(OID_COMMRESTARTDURATION, now->restartDuration, next.restartDuration);
  number(OID_COMMRESTARTINTERVAL, now->restartInterval, next.restartInterval);
  flag(OID_LARGECOMMBUFFERS, now->largeBuffers, next.largeBuffers);
  setGuiString(OID_NAMEDPIPENAME, now->namedPipeName, next.namedPipeName, false, false);
  number(OID_SHMPORT, now->shmPort, next.shmPort);
  setGuiString(OID_SHMQUEUENAME, now->shmQueueName, next.shmQueueName, false, false);
  number(OID_TCPBUFFSIZE, now->tcpBuffSize, next.tcpBuffSize);
  flag(OID_TCPNODELAY, now->tcpNoDelay, next.tcpNoDelay);
  number(OID_TCPPORT, now->tcpPort, next.tcpPort);
  setGuiString(OID_TCPSERVERADDRESS, now->tcpServerAddress, next.tcpServerAddress, false, false);
  number(OID_TCPWINDOWSIZE, now->tcpWindowSize, next.tcpWindowSize);
  number(OID_CPICBUFFERSIZE, now->cpicBufferSize, next.cpicBufferSize);
  setGuiString(OID_CPICMODENAME, now->cpicModeName, next.cpicModeName, false, false);
  setGuiString(OID_SYMBOLICDESTINATION, now->symbolicDestination, next.symbolicDestination, false, false);
  setGuiString(OID_TPNAME, now->tpName, next.tpName, false, true);
  setGuiString(OID_PARTNERLUNAME, now->partnerLuName, next.partnerLuName, true, false);
  number(OID_JQWCOMMBUFFERBYTES, now->jqwCommBuffer, next.jqwCommBuffer);
  setGuiString(OID_JQWPARTNERLUNAME, now->jqwPartnerLu, next.jqwPartnerLu, true, false);
  number(OID_JQWSENDBUFFERBYTES, now->jqwSendBuffer, next.jqwSendBuffer);
  setGuiString(OID_JQWTPNAME, now->jqwTpName, next.jqwTpName, true, false);
  number(OID_IPXBUFFERSIZE, now->ipxBufferSize, next.ipxBufferSize);
  setGuiString(OID_IPXSERVERADDRESS, now->ipxServerAddress, next.ipxServerAddress, false, true);
  setGuiString(OID_IPXSOCKET, now->ipxSocket, next.ipxSocket, false, true);
  number(OID_NETBIOSBUFFERSIZE, now->netbiosBufferSize, next.netbiosBufferSize);
  setGuiString(OID_NETBIOSNAME, now->netbiosName, next.netbiosName, false, false);
  setGuiString(OID_NETBIOSSERVERNAME, now->netbiosServerName, next.netbiosServerName, false, false);
  number(OID_NETBIOSTIMEOUT, now->netbiosTimeout, next.netbiosTimeout);
  number(OID_LANADAPTER, now->lanAdapter, next.lanAdapter);
  choice(OID_LANGUAGE, now->language, next.language, languageWord(now->language.value));
  char format[3][12];
  std::snprintf(format[0], sizeof format[0], "%d", now->dateFormat.value + 1);
  std::snprintf(format[1], sizeof format[1], "%d", now->timeFormat.value + 1);
  std::snprintf(format[2], sizeof format[2], "%d", now->numberFormat.value + 1);
  choice(OID_DATEFORMAT, now->dateFormat, next.dateFormat, format[0]);
  choice(OID_TIMEFORMAT, now->timeFormat, next.timeFormat, format[1]);
  choice(OID_NUMBERFORMAT, now->numberFormat, next.numberFormat, format[2]);

  if (!ok || !writeFiles(*save)) return 0;
  *stored = next;
  return 1;
}
