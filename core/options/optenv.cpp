// Directories and file names taken from the environment before any option
// file is read.
#include <cstdlib>
#include <cstring>
#include <string>

#include "instdir.h"
#include "nls.h"
#include "optfiles.h"
#include "optrc.h"
#include "optinclexcl.h"
#include "optspecial.h"
#include "optobject.h"
#include "strutil.h"
#include "trace.h"

static const char trSrcFile[] = "optenv.cpp";

namespace {

constexpr const char kRepository[] = "zqcameng.txt";
constexpr unsigned kMsgEnvTooLong = 1160;
constexpr const char kErrorLog[] = "zqverror.log";
constexpr const char kApiErrorLog[] = "zqierror.log";

void dropTrailingSlash(std::string* s) {
  if (!s->empty() && s->back() == '/') s->pop_back();
}

// dir + "/" + file with the file part lower-cased; false when it does not
// fit the field.
bool joinLower(const char* dir, const char* file, char* out, size_t outSize) {
  std::string tail(file);
  StrLower(tail.data());
  std::string full = dir[0] ? std::string(dir) + "/" + tail : tail;
  if (full.size() >= outSize) return false;
  memcpy(out, full.c_str(), full.size() + 1);
  return true;
}

bool store(char* field, size_t size, const std::string& value) {
  if (value.size() >= size) return false;
  memcpy(field, value.c_str(), value.size() + 1);
  return true;
}

// The variable the last initialisation refused, and the longest value its
// field takes.
const char* refusedVariable = nullptr;
int refusedLimit = 0;

int refuse(const char* variable, size_t fieldSize) {
  refusedVariable = variable;
  refusedLimit = static_cast<int>(fieldSize) - 1;
  return OPT_RC_ENV_TOO_LONG;
}

// The installation directory named by the variable, else the built-in
// one. A value too long for the field is refused rather than swapped for
// another directory; the built-in one is kept so that the refusal can be
// reported from its message repository.
int takeDirectory(clientOptions* b, const char* variable, const char* value) {
  std::string dir = (value && value[0]) ? value : psGetInstallDir();
  dropTrailingSlash(&dir);
  if (store(b->zq_dir, sizeof(b->zq_dir), dir)) return 0;
  store(b->zq_dir, sizeof(b->zq_dir), psGetInstallDir());
  return refuse(variable, sizeof(b->zq_dir));
}

int programsInit(optionObject* obj) {
  clientOptions* b = obj->optP;
  const char* dirVar = getenv("ZQV_DIR");
  const char* cfgVar = getenv("ZQV_CONFIG");
  const char* logVar = getenv("ZQV_LOG");
  if (Trace[TR_CONFIG]) trNlsPrintf(trSrcFile, __LINE__, 21312);

  int rc = takeDirectory(b, "ZQV_DIR", dirVar);
  if (cfgVar && !store(b->zq_config, sizeof(b->zq_config), cfgVar) && rc == 0)
    rc = refuse("ZQV_CONFIG", sizeof(b->zq_config));
  joinLower(b->zq_dir, kRepository, b->language, sizeof(b->language));

  std::string log;
  if (logVar) log = logVar;
  else if (dirVar) log = dirVar;
  dropTrailingSlash(&log);
  if (!store(b->zq_log, sizeof(b->zq_log), log)) {
    b->zq_log[0] = '\0';
    if (rc == 0) rc = refuse(logVar ? "ZQV_LOG" : "ZQV_DIR", sizeof(b->zq_log));
  }
  if (Trace[TR_CONFIG]) {
    if (logVar) trNlsPrintf(trSrcFile, __LINE__, 21315);
    if (logVar || dirVar) trNlsPrintf(trSrcFile, __LINE__, 21314, b->zq_log);
  }
  joinLower(b->zq_log, kErrorLog, b->error_log, sizeof(b->error_log));
  return rc;
}

int apiInit(optionObject* obj) {
  clientOptions* b = obj->optP;
  int rc = 0;
  if (!b->zq_dir[0]) rc = takeDirectory(b, "ZQVI_DIR", getenv("ZQVI_DIR"));
  if (!b->zq_config[0]) {
    const char* cfgVar = getenv("ZQVI_CONFIG");
    if (cfgVar && !store(b->zq_config, sizeof(b->zq_config), cfgVar) && rc == 0)
      rc = refuse("ZQVI_CONFIG", sizeof(b->zq_config));
  }
  joinLower(b->zq_dir, kRepository, b->language, sizeof(b->language));
  if (!b->zq_log[0]) {
    const char* logVar = getenv("ZQVI_LOG");
    std::string log = logVar ? logVar : "";
    dropTrailingSlash(&log);
    store(b->zq_log, sizeof(b->zq_log), log);
  }
  std::string name = b->error_log[0] ? std::string(b->error_log) : kApiErrorLog;
  std::string full = b->zq_log[0] ? std::string(b->zq_log) + "/" + name : name;
  store(b->error_log, sizeof(b->error_log), full);
  return rc;
}

}  // namespace

int optEnvVarInitialize(optionObject* obj, const char* /*programPath*/) {
  refusedVariable = nullptr;
  refusedLimit = 0;
  if (!obj || !obj->optP || !obj->privateData) return RC_BAD_ARG;
  if (obj->privateData->clitype == ctCLAPI) return apiInit(obj);
  return programsInit(obj);
}

int optEnvVarInit(optionObject* obj) { return optEnvVarInitialize(obj, nullptr); }

int optNwEnvVarInit(optionObject* obj, const char* path) {
  return optEnvVarInitialize(obj, path);
}

const char* optEnvVarRefused(int* limit) {
  if (limit) *limit = refusedLimit;
  return refusedVariable;
}

int optReportEnvVarError(int rc, FILE* stream) {
  if (rc != OPT_RC_ENV_TOO_LONG || !refusedVariable) return 0;
  nlfprintf(stream ? stream : stderr, kMsgEnvTooLong, refusedVariable, refusedLimit);
  return 1;
}
