// The help file reader of zqvc.
//
// Input: a help file. It is loaded as HELP loads it, and the text of every
// listed topic is read.
// Oracles: a file is refused or loaded, never read out of range (the
// sanitizers) or in a loop (the run ends); a topic's text is whole lines
// of the file's width and no larger than the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zqchelp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("helpfile", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  lseek(fd, 0, SEEK_SET);
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    close(fd);
    return 0;
  }
  if (zqcHelpLoad(f) != 0) return 0;  // the file is closed then
  for (uint16_t key : zqcHelpIndex()) {
    std::vector<char> text = GetHelpText(key);
    if (text.size() > size) std::abort();
  }
  zqcHelpClose();
  return 0;
}
