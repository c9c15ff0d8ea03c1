// The option string an application gives to the interface library.
//
// Input: the string (up to its first NUL byte).
// Oracles: the result is 0, 177 or 400; a refused string leaves the error
// record with line number 1 and the string as the mask shows it; masking
// twice changes nothing more than masking once; the same string in a
// second fresh object gives the same result and record (nothing of one
// object leaks into the next); the run gives back all it took.
#include <cstring>
#include <string>

#include "apiopts.h"
#include "optsupport.h"

namespace {

struct Outcome {
  int rc = 0;
  int line = 0;
  std::string text, token;
};

Outcome parse(const std::string& s) {
  fuzz::Options o;
  // As the library reads the string: after the client options file.
  optSetClientType(o.obj(), ctCLAPI);
  optSetValidMode(o.obj(), VALID_USER);
  Outcome out;
  out.rc = ParseOptString(o.obj(), s.c_str(), o.error());
  out.line = o.error()->lineNumber;
  out.text = o.error()->line;
  out.token = o.error()->token;
  return out;
}

// The string as option-file lines, one a token, for the test of options
// that act on the machine.
std::string asLines(const std::string& s) {
  std::string lines;
  size_t pos = 0;
  while (pos < s.size()) {
    while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
    size_t end = pos;
    while (end < s.size() && !std::isspace(static_cast<unsigned char>(s[end]))) ++end;
    if (end > pos + 1) {
      std::string token = s.substr(pos + 1, end - pos - 1);
      size_t eq = token.find('=');
      if (eq != std::string::npos) token[eq] = ' ';
      lines += token + "\n";
    }
    pos = end;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startOptions();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  if (fuzz::actsOnTheMachine(asLines(s))) return 0;
  fuzz::HeapBalance heap;
  Outcome first = parse(s);
  FUZZ_CHECK(first.rc == 0 || first.rc == 177 || first.rc == 400, "result %d", first.rc);
  const std::string masked = apiMaskOptionString(s.c_str());
  FUZZ_CHECK(apiMaskOptionString(masked.c_str()) == masked, "masking again changed %s", masked.c_str());
  if (first.rc == 400) {
    FUZZ_CHECK(first.line == 1, "line %d", first.line);
    FUZZ_CHECK(first.text == masked.substr(0, 1023), "the record shows %s", first.text.c_str());
  } else {
    FUZZ_CHECK(first.text.empty() && first.line == 0, "a record for result %d", first.rc);
  }
  Outcome second = parse(s);
  FUZZ_CHECK(second.rc == first.rc && second.text == first.text && second.token == first.token,
             "a second object gave %d for %d", second.rc, first.rc);
  heap.check();
  return 0;
}
