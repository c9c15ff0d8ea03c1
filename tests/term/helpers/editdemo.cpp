// Edits lines on its terminal and shows each one in brackets, for the
// tests that look at the screen a real terminal emulator draws.
#include <cstdio>

#include "heap.h"
#include "zqeditor.h"

int main() {
  zqCoreInit();
  editorHandle_t* h = nullptr;
  if (StartEditor(&h, 0) != 0) return 2;
  char buf[256];
  for (;;) {
    std::fputs("> ", stdout);
    std::fflush(stdout);
    char* line = Edit(h, buf, sizeof buf, 2);
    if (!line || line[0] == 'q') break;
    std::printf("[%s]\n", line);
  }
  EndEditor(h);
  zqCoreCleanUp();
  return 0;
}
