// The command parser of zqvc over the lines of a macro file.
//
// Input: the macro file. Each line is parsed as zqvc parses a macro line
// (nothing is run).
// Oracles: a line parses to a code the parser gives; a parsed command has
// no more operands than its table allows, each pointing into the line
// buffer; what a line took from the tracked heap goes back with the
// option object.
#include <set>
#include <string>

#include "clcparse.h"
#include "cmdtable.h"
#include "heap.h"
#include "optsupport.h"
#include "zqvccb.h"

static const char trSrcFile[] = "fuzz/cmdline.cpp";

namespace {

// Options whose value acts on the machine (see optsupport.h), given with
// a dash anywhere on a line.
bool actsOnTheMachine(std::string_view text) {
  if (fuzz::actsOnTheMachine(text)) return true;
  std::string t(text);
  for (size_t at = t.find('-'); at != std::string::npos; at = t.find('-', at + 1)) {
    std::string rest = t.substr(at + 1);
    size_t end = rest.find_first_of("= \t\n\r");
    if (fuzz::actsOnTheMachine(rest.substr(0, end))) return true;
  }
  return false;
}

bool inLine(const char* p) {
  const char* base = zqvcCB.commandLine;
  return p >= base && p < base + sizeof zqvcCB.commandLine;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startOptions();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (actsOnTheMachine(text)) return 0;
  fuzz::HeapBalance heap;
  const std::string path = fuzz::scratchPath("macro");
  fuzz::writeFile(path, text.data(), text.size());
  {
    fuzz::Options o;
    zqvcCB = zqvcCB_t{};
    zqvcCB.input = std::fopen(path.c_str(), "re");
    FUZZ_CHECK(zqvcCB.input != nullptr, "open %s", path.c_str());
    zqvcCB.macroFiles[0] = zqvcCB.input;
    zqvcCB.macroDepth = 1;
    clcResetParser();
    static const std::set<int> codes = {0, 1, -1, 400, 102, UT_RC_QUOTE};
    for (int lines = 0; zqvcCB.macroDepth > 0; ++lines) {
      FUZZ_CHECK(lines <= static_cast<int>(size) + 1, "more lines than the file holds");
      int rc = clcParseCmdLine(0, nullptr, nullptr);
      FUZZ_CHECK(codes.count(rc) || (rc > 100 && rc < 1000), "code %d", rc);
      if (rc != 0 || zqvcCB.command == ZQC_CMD_NONE) continue;
      int limit = cmdOperandLimit(zqvcCB.command, zqvcCB.subCommand);
      int given = zqvcCB.operandCount - (cmdSubTable(zqvcCB.command).rows ? 1 : 0);
      FUZZ_CHECK(limit < 0 || given <= limit, "%d operands for command %d", given, zqvcCB.command);
      for (int i = 0; i < zqvcCB.operandCount; ++i)
        FUZZ_CHECK(inLine(zqvcCB.operands[i]), "operand %d outside the line", i);
    }
    if (zqvcCB.operands) ZQV_FREE(zqvcCB.operands);
    zqvcCB = zqvcCB_t{};
  }
  heap.check();
  return 0;
}
