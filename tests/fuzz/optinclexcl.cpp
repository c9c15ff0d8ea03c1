// The include/exclude file.
//
// Input: the file.
// Oracles: no two statements of the file list agree in mode, function and
// pattern (a repeated statement adds nothing); the list written out again
// as an include/exclude file, oldest statement first, reads back to the
// same list: modes, functions, patterns and classes.
#include <cctype>
#include <string>
#include <vector>

#include "optsupport.h"

namespace {

struct Statement {
  int mode;
  int func;
  std::string pattern;
  std::string mgmtClass;
  bool operator==(const Statement&) const = default;
};

// Oldest first, as the file lists them.
std::vector<Statement> fileList(const clientOptions* b) {
  std::vector<Statement> out;
  for (const OptInclExcl* e = b->fileInExList; e; e = e->nextP)
    out.insert(out.begin(), Statement{e->mode, e->func, e->rawForm ? e->rawForm : "",
                                      e->mcInfo.mcName ? e->mcInfo.mcName : ""});
  return out;
}

struct Read {
  int rc;
  std::vector<Statement> list;
};

Read readFile(const std::string& path) {
  fuzz::Options o;
  std::string option = "INCLEXCL " + path;
  FUZZ_CHECK(o.obj()->validateAnyOptionStr(o.obj(), option.c_str(), 1, SRC_FILE) == 0, "INCLEXCL refused");
  Read r;
  r.rc = optProcIEFile(o.obj(), o.error(), 0);
  r.list = fileList(o.block());
  return r;
}

// The keyword of the first include/exclude row with this mode and function.
const char* keywordOf(int mode, int func) {
  for (const optionTableEntry& row : optionTable) {
    if (row.rule != ruleIncludeExclude || row.parm1 != mode || row.parm2 != func) continue;
    for (const optSharedTableEntry& k : optSharedOptionTable)
      if (k.id == row.id) return k.keyword;
  }
  return nullptr;
}

// A word as the reader takes it back: bare when it holds no blank or quote,
// else in the quote it does not hold. False when it holds both quotes.
bool quoted(const std::string& w, std::string* out) {
  bool single = w.find('\'') != std::string::npos, dbl = w.find('"') != std::string::npos;
  if (single && dbl) return false;
  bool bare = !w.empty() && !single && !dbl;
  for (unsigned char c : w) bare = bare && !std::isspace(c);
  if (bare) *out += w;
  else *out += (dbl ? "'" : "\"") + w + (dbl ? "'" : "\"");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startOptions();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (fuzz::actsOnTheMachine(text)) return 0;
  fuzz::HeapBalance heap;
  const std::string path = fuzz::scratchPath("inclexcl");
  fuzz::writeFile(path, text.data(), text.size());
  Read first = readFile(path);

  for (size_t i = 0; i < first.list.size(); ++i)
    for (size_t j = i + 1; j < first.list.size(); ++j) {
      const Statement& a = first.list[i];
      const Statement& b = first.list[j];
      FUZZ_CHECK(!(a.mode == b.mode && a.func == b.func && a.pattern == b.pattern),
                 "statement %zu repeats statement %zu", j, i);
    }

  std::string rewritten;
  bool writable = true;
  for (const Statement& s : first.list) {
    const char* keyword = keywordOf(s.mode, s.func);
    FUZZ_CHECK(keyword != nullptr, "no keyword for mode %d function %d", s.mode, s.func);
    std::string line = std::string(keyword) + " ";
    writable = writable && quoted(s.pattern, &line);
    if (!s.mgmtClass.empty()) {
      line += " ";
      writable = writable && quoted(s.mgmtClass, &line);
    }
    // A longer line would come back in pieces.
    writable = writable && line.size() <= 1022;
    rewritten += line + "\n";
  }
  if (writable) {
    const std::string again = fuzz::scratchPath("inclexcl.again");
    fuzz::writeFile(again, rewritten.data(), rewritten.size());
    Read second = readFile(again);
    FUZZ_CHECK(second.rc == 0, "the written list is refused with %d", second.rc);
    FUZZ_CHECK(second.list == first.list, "the written list reads back otherwise (%zu statements, then %zu)",
               first.list.size(), second.list.size());
  }
  heap.check();
  return 0;
}
