// The option files: the client options file, the system options file with
// its stanzas, the combined file and the update file.
//
// Input: one byte choosing the kind of file (its value modulo 4: combined,
// client, system, update), then the file. A relative INCLEXCL name reads
// scratch/ie, an include/exclude file of three statements.
// Oracles: the error record agrees with the result and names a line of the
// file; the same file read into a second fresh object gives the same
// result at the same line (nothing of one object leaks into the next).
#include <algorithm>
#include <string>

#include "optsupport.h"

namespace {

constexpr const char kIncludeFile[] = "EXCLUDE /tmp/*\nINCLUDE /home/.../*.c CLASS\nEXCLUDE.DIR /proc\n";

struct Outcome {
  int rc = 0;
  int line = 0;
  std::string token;
};

Outcome readAs(int kind, const std::string& path) {
  fuzz::Options o;
  char name[optPathSize];
  std::snprintf(name, sizeof name, "%s", path.c_str());
  Outcome out;
  out.rc = o.obj()->processOptions(o.obj(), kind, name, SRC_FILE, o.error());
  FUZZ_CHECK(o.error()->rc == out.rc, "the error record says %d, the call %d", o.error()->rc, out.rc);
  FUZZ_CHECK(std::string(name) == path, "the path buffer came back as %s", name);
  out.line = o.error()->lineNumber;
  out.token = o.error()->token;
  return out;
}

void start() {
  static bool started = false;
  if (started) return;
  started = true;
  fuzz::startOptions();
  fuzz::writeFile(fuzz::scratchPath("ie"), kIncludeFile, sizeof kIncludeFile - 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Params in(data, size);
  const int kind = in.byte() % 4;
  std::string_view text = in.rest();
  if (fuzz::actsOnTheMachine(text)) return 0;
  fuzz::HeapBalance heap;
  const std::string path = fuzz::scratchPath("options");
  fuzz::writeFile(path, text.data(), text.size());
  const size_t lines = std::count(text.begin(), text.end(), '\n') + text.size() / 1023 + 1;

  Outcome first = readAs(kind, path);
  FUZZ_CHECK(first.line >= 0 && static_cast<size_t>(first.line) <= std::max<size_t>(lines, 3),
             "error at line %d of a file of at most %zu lines", first.line, lines);
  Outcome second = readAs(kind, path);
  FUZZ_CHECK(first.rc == second.rc && first.line == second.line && first.token == second.token,
             "a second object reads the file otherwise: rc %d line %d, then rc %d line %d", first.rc, first.line,
             second.rc, second.line);
  heap.check();
  return 0;
}
