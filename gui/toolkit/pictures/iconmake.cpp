// Builds the icon library from the pictures' text pixel maps and writes it
// as the C source of the built-in copy:
//
//   iconmake <work directory> <output .c file> <picture.pix>...
//
// The library is made as "icons.ncc" in the work directory, one indexed
// picture per file, named after the file and in the order given. A pixel
// map is a line "width height" and then one line per row, one character
// per pixel; lines beginning with '!' are comments. The characters:
//   .  0 transparent      k  2 black        w  3 white       r  4 red
//   g  5 green            b  6 blue         c  7 cyan        m  8 magenta
//   y  9 yellow           d 10 dark grey    a 11 grey        l 12 light grey
//   R 13 light red        G 14 light green  B 15 light blue  C 16 light cyan
//   Y 17 light yellow     M 18 light magenta n 19 navy
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "icon.h"
#include "iconlibrary.h"

namespace {

constexpr std::string_view kLegend = ".?kwrgbcmydalRGBCYMn";  // index = position; '?' (1) is never drawn
constexpr int kColours = 20;

int fail(const std::string& what) {
  std::fprintf(stderr, "iconmake: %s\n", what.c_str());
  return 1;
}

// The standard colours as the palette kept with each picture: 0 and 1 are
// set by the program's resources, shown here as light grey and black.
void setPalette(Icon* icon) {
  icon->colorCount = kColours;
  icon->palette[0] = 0xC0C0C0;
  icon->palette[1] = 0x000000;
  for (int i = 0; i < 18; ++i)
    icon->palette[2 + i] = (uint32_t{default_colors[i][0]} << 16) | (uint32_t{default_colors[i][1]} << 8) |
                           default_colors[i][2];
}

// Reads one pixel map into icon; an empty text on success, else the fault.
std::string readPixelMap(const std::string& path, Icon** icon) {
  std::ifstream in(path);
  if (!in) return "cannot open " + path;
  std::string line;
  std::vector<std::string> rows;
  int w = 0;
  int h = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '!') continue;
    if (w == 0) {
      if (std::sscanf(line.c_str(), "%d %d", &w, &h) != 2 || Icon::pixelBytes(Icon::KindIndexed, w, h) < 0)
        return path + ": first line must give width and height";
      continue;
    }
    rows.push_back(line);
  }
  if (w == 0 || static_cast<int>(rows.size()) != h) return path + ": wrong number of rows";
  auto* p = new Icon(Icon::KindIndexed, w, h);
  if (p->data == nullptr) {
    delete p;
    return path + ": out of memory";
  }
  setPalette(p);
  for (int y = 0; y < h; ++y) {
    if (static_cast<int>(rows[y].size()) != w) {
      delete p;
      return path + ": row " + std::to_string(y + 1) + " is not " + std::to_string(w) + " pixels wide";
    }
    for (int x = 0; x < w; ++x) {
      std::size_t index = kLegend.find(rows[y][x]);
      if (index == std::string_view::npos || index == 1) {
        delete p;
        return path + ": unknown pixel '" + std::string(1, rows[y][x]) + "' in row " + std::to_string(y + 1);
      }
      p->SetIconPoint(x, y, static_cast<unsigned>(index));
    }
  }
  *icon = p;
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return fail("usage: iconmake <work directory> <output .c file> <picture.pix>...");
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path out = fs::absolute(argv[2], ec);
  std::vector<fs::path> pictures;
  for (int i = 3; i < argc; ++i) pictures.push_back(fs::absolute(argv[i], ec));
  fs::create_directories(argv[1], ec);
  if (chdir(argv[1]) != 0) return fail(std::string("cannot enter ") + argv[1] + ": " + std::strerror(errno));
  if (!IconLibrary::IconLibCreate()) return fail("cannot create the library");
  for (const fs::path& pix : pictures) {
    Icon* icon = nullptr;
    std::string fault = readPixelMap(pix.string(), &icon);
    if (!fault.empty()) return fail(fault);
    std::string name = pix.stem().string();
    int saved = icon->IconSaveIcon(name.c_str());
    delete icon;
    if (!saved) return fail("cannot store " + name);
  }
  if (!IconLibrary::IconLibCreateCFile(out.c_str())) return fail("cannot write " + out.string());
  return 0;
}
