// Builds the application object from its arguments, writes what it found
// as key=value lines, records one layout measure and ends.

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "freecells.h"
#include "motifapplication.h"

int main(int argc, char** argv) {
  auto* app = new MotifApplication(&argc, argv, "probe");
  std::printf("width=%d\n", app->getAverageCharWidth());
  std::printf("font=%d\n", app->defaultFont && app->defaultFont->fid ? 1 : 0);
  std::printf("fontset=%d\n", app->defaultFontSet ? 1 : 0);
  std::printf("ctype=%s\n", std::setlocale(LC_CTYPE, nullptr));
  std::printf("numeric=%s\n", std::setlocale(LC_NUMERIC, nullptr));
  std::printf("mbmax=%d\n", static_cast<int>(MB_CUR_MAX));
  app->printInfoNumber("Cell Height", 17);
  // The display stays open after the application object goes: what it
  // gave back can be counted.
  Display* display = app->display;
  int depth = app->depth;
  delete app;
  if (depth <= 8) std::printf("freecells=%d\n", freeColorCells(display, DefaultColormap(display, DefaultScreen(display))));
  return 0;
}
