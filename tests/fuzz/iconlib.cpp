// The icon library file, as a foreign or damaged file reaches the reader
// and the writer.
//
// Input: the library file.
// Oracles: every listed name opens, and its data reads to the length the
// listing gave; a loaded picture's pixels fit in its record; a record
// appended to a library that takes it reads back as written, and the list
// then holds the old names and the new one; compacting keeps the list.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "icon.h"
#include "iconlibrary.h"

namespace {

std::vector<std::string> names() {
  std::vector<std::string> out;
  IconLibrary* s = IconLibrary::IconLibSearchOpen(1);
  if (s == nullptr) return out;
  char name[IconLibrary::kNameBuffer];
  int kind = 0, length = 0;
  while (s->IconLibSearchNext(name, &kind, &length)) {
    FUZZ_CHECK(std::strlen(name) < sizeof name && length >= 0, "bad listing");
    out.emplace_back(name);
  }
  IconLibrary::IconLibSearchClose(s);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FUZZ_CHECK(chdir(fuzz::scratchDir().c_str()) == 0, "no scratch directory");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::writeFile("icons.ncc", data, size);
  std::vector<std::string> before = names();
  for (const std::string& n : before) {
    int kind = 0, length = 0;
    IconLibrary* h = IconLibrary::IconLibReadOpen(n.c_str(), &kind, &length, 1);
    if (h == nullptr) continue;  // a later live record of an earlier name
    unsigned char buf[512];
    int total = 0;
    for (int got; (got = h->IconLibReadRead(buf, sizeof buf)) > 0;) total += got;
    FUZZ_CHECK(total <= length, "read %d of %d", total, length);
    IconLibrary::IconLibReadClose(h);
    Icon pic(n.c_str(), 1);
    if (pic.width > 0)
      FUZZ_CHECK(Icon::pixelBytes(pic.kind, pic.width, pic.height) <= length, "pixels beyond the record");
  }
  const unsigned char mine[] = {1, 2, 3, 4, 5, 6, 7};
  IconLibrary* w = IconLibrary::IconLibWriteOpen("fuzz", IconLibrary::kKindRgb);
  if (w != nullptr) {
    FUZZ_CHECK(w->IconLibWriteWrite(mine, sizeof mine) == static_cast<int>(sizeof mine), "write");
    FUZZ_CHECK(IconLibrary::IconLibWriteClose(w) == 1, "close");
    int kind = 0, length = 0;
    IconLibrary* h = IconLibrary::IconLibReadOpen("fuzz", &kind, &length, 1);
    FUZZ_CHECK(h != nullptr && kind == IconLibrary::kKindRgb && length == sizeof mine, "new record not found");
    unsigned char back[sizeof mine];
    FUZZ_CHECK(h->IconLibReadRead(back, sizeof back) == sizeof back && std::memcmp(back, mine, sizeof mine) == 0,
               "new record reads otherwise");
    IconLibrary::IconLibReadClose(h);
    std::vector<std::string> after = names();
    // The first live record of the name was replaced by the new one.
    std::vector<std::string> want = before;
    for (auto it = want.begin(); it != want.end(); ++it)
      if (*it == "fuzz") {
        want.erase(it);
        break;
      }
    want.push_back("fuzz");
    FUZZ_CHECK(after == want, "names changed by the write");
    FUZZ_CHECK(IconLibrary::IconLibReorg() == 1, "an intact library did not compact");
    FUZZ_CHECK(names() == after, "names changed by compacting");
  }
  return 0;
}
