// Shared pieces of the option-file fuzz targets: a fresh option object per
// run, and the test that keeps an input from reaching outside the fuzzer.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "fuzzsupport.h"
#include "optfiles.h"
#include "optinclexcl.h"
#include "optobject.h"
#include "optsharedtable.h"
#include "optspecial.h"
#include "strutil.h"

namespace fuzz {

// The installation directory is the scratch directory, which is also the
// working directory, so that relative file names stay inside it.
inline void startOptions() {
  static bool started = false;
  if (started) return;
  started = true;
  startCore();
  for (const char* v : {"ZQV_CONFIG", "ZQV_LOG", "ZQVI_CONFIG"}) unsetenv(v);
  setenv("ZQV_DIR", scratchDir().c_str(), 1);
  FUZZ_CHECK(chdir(scratchDir().c_str()) == 0, "chdir");
}

// An option object as a backup client starts it, released at the end of
// the scope (with the program's pointer to it).
class Options {
 public:
  Options() {
    obj_ = new_optionObject(ctCLBackup, nullptr);
    FUZZ_CHECK(obj_ != nullptr, "new_optionObject");
    optionObjectP = obj_;
    FUZZ_CHECK(obj_->envVarInit(obj_) == 0, "envVarInit");
    error_ = new_optError();
    FUZZ_CHECK(error_ != nullptr, "new_optError");
  }
  ~Options() {
    delete_optError(error_);
    delete_optionObject(obj_);
    optionObjectP = nullptr;
  }
  Options(const Options&) = delete;
  Options& operator=(const Options&) = delete;

  optionObject* obj() const { return obj_; }
  clientOptions* block() const { return obj_->optP; }
  optError* error() const { return error_; }

 private:
  optionObject* obj_ = nullptr;
  optError* error_ = nullptr;
};

// Options whose value makes the reader act on the machine rather than on
// the option block: TRACEFILE creates the named file (as root, anywhere),
// TRACEFLAGS and TESTFLAGS change the whole process. Inputs that use them
// are not run; their rules are plain and tested elsewhere.
inline bool actsOnTheMachine(std::string_view text) {
  static const std::set<int> ids = [] {
    std::set<int> s;
    for (const optionTableEntry& row : optionTable)
      if (row.callback == optFlagCallBack) s.insert(row.id);
    return s;
  }();
  // Device and kernel files never end, or block, when a file option names them.
  for (const char* dir : {"/dev", "/proc", "/sys", "/run"})
    if (text.find(dir) != std::string_view::npos) return true;
  // Lines as the reader cuts them: at a newline or after 1023 bytes.
  for (size_t pos = 0; pos < text.size();) {
    size_t nl = text.find('\n', pos);
    size_t end = std::min(nl == std::string_view::npos ? text.size() : nl + 1, pos + 1023);
    std::string line(text.substr(pos, end - pos));
    pos = end;
    line.resize(std::strlen(line.c_str()));
    char keyword[1024];
    const char* cursor = line.c_str();
    GetToken(&cursor, keyword, sizeof keyword);
    StrUpper(keyword);
    if (keyword[0] && keyword[0] != '*' && ids.count(optGetOptionId(keyword))) return true;
  }
  return false;
}

}  // namespace fuzz
