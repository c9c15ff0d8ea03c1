/*
 * Keeps a picture's pixels in one packed block and moves them between memory, library records and
 * X11 bitmap text. Loading reads a record through IconLoad, checks the promised size against the
 * bytes that remain, and only then calls allocate; saving writes the same layout back. The bitmap
 * text reader sets its pixels through SetIconPoint. A failed load leaves data null and both sides
 * 0, which is how callers recognise an empty picture. The block is freed with the icon unless
 * staticData marks it as borrowed.
 */
#include "icon.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "iconlibrary.h"

const unsigned char default_colors[18][3] = {
    {0, 0, 0},       {255, 255, 255}, {255, 0, 0},     {0, 255, 0},     {0, 0, 255},     {0, 255, 255},
    {255, 0, 255},   {255, 255, 0},   {80, 80, 80},    {128, 128, 128}, {170, 170, 170}, {255, 128, 128},
    {128, 255, 128}, {128, 128, 255}, {128, 255, 255}, {255, 255, 128}, {255, 128, 255}, {0, 0, 128},
};

namespace {

// A question mark, 16 x 16.
unsigned char questionMarkBits[32] = {0x00, 0x00, 0x80, 0x03, 0xc0, 0x02, 0x30, 0x04, 0x10, 0x04, 0x00,
                                      0x04, 0x00, 0x02, 0x80, 0x01, 0x40, 0x00, 0x40, 0x00, 0x40, 0x02,
                                      0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x80, 0x01, 0x00, 0x00};
Icon defaultIcon;

constexpr int kPaletteBytes = 256 * 3;
constexpr int kXbmLine = 98;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The side given by the first decimal number behind word; -1 when there is
// none or it is out of range.
int xbmSide(const char* word) {
  // The search also stops at a minus sign, so "-5" is read as -5 and refused instead of passing as
  // 5.
  const char* p = word;
  while (*p != 0 && !(*p >= '0' && *p <= '9') && *p != '-') ++p;
  char* end = nullptr;
  long v = std::strtol(p, &end, 10);
  if (end == p || v < 1 || v > Icon::kMaxSide) return -1;
  return static_cast<int>(v);
}

}  // namespace

int64_t Icon::pixelBytes(int k, int w, int h) {
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return -1;
  // 64 bits are needed: the largest RGB picture takes 32767 * 32767 * 3 = 3221028867 bytes, more
  // than a 32-bit int holds.
  int64_t n = int64_t{w} * h;
  switch (k) {
    // Rows follow each other without padding, so only the total is rounded up: 10 x 3 is 30 bits,
    // hence 4 bytes.
    case KindBitmap: return (n + 7) / 8;
    case KindIndexed: return n;
    case KindRgb: return n * 3;
    default: return -1;
  }
}

// The fields are set only after the memory is obtained. The old data pointer is overwritten, not
// freed, so the icon must be empty on entry.
bool Icon::allocate(int k, int w, int h) {
  int64_t n = pixelBytes(k, w, h);
  if (n < 0) return false;
  data = new ("Icon", "unsigned char", "pixels") unsigned char[static_cast<std::size_t>(n)];
  if (data == nullptr) return false;
  kind = k;
  width = w;
  height = h;
  return true;
}

void Icon::clear() {
  if (!staticData) delete[] data;
  data = nullptr;
  staticData = 0;
  width = height = kind = colorCount = 0;
  std::memset(palette, 0, sizeof palette);
}

Icon::Icon(int k, int w, int h) { allocate(k, w, h); }

Icon::Icon(const char* name, int fromFile) { loadFromLibrary(name, fromFile); }

Icon::Icon(const char*, const char* xbmFile) { readXbm(xbmFile); }

Icon::~Icon() {
  if (!staticData) delete[] data;
}

Icon* Icon::IconLoadDefaultIcon() {
  if (defaultIcon.data == nullptr) {
    defaultIcon.width = defaultIcon.height = 16;
    defaultIcon.kind = KindBitmap;
    defaultIcon.colorCount = 2;
    defaultIcon.palette[0] = 0xFFFFFF;
    defaultIcon.palette[1] = 0x000000;
    // The bits are a static array; this flag keeps clear and the destructor, which also runs at
    // program exit, from calling delete[] on them.
    defaultIcon.staticData = 1;
    defaultIcon.data = questionMarkBits;
  }
  return &defaultIcon;
}

unsigned int Icon::GetIconPoint(int x, int y) const {
  if (data == nullptr || x < 0 || y < 0 || x >= width || y >= height) return 0;
  std::size_t p = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
  switch (kind) {
    // At width 10, point (3, 2) is p = 23, which is bit 7 of byte 2.
    case KindBitmap: return (data[p / 8] >> (p % 8)) & 1u;
    case KindIndexed: return data[p];
    case KindRgb: return (unsigned{data[3 * p]} << 16) | (unsigned{data[3 * p + 1]} << 8) | data[3 * p + 2];
    default: return 0;
  }
}

void Icon::SetIconPoint(int x, int y, unsigned int value) {
  if (data == nullptr || x < 0 || y < 0 || x >= width || y >= height) return;
  std::size_t p = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
  switch (kind) {
    case KindBitmap: {
      auto bit = static_cast<unsigned char>(1u << (p % 8));
      data[p / 8] = static_cast<unsigned char>((value & 1u) ? (data[p / 8] | bit) : (data[p / 8] & ~bit));
      break;
    }
    case KindIndexed: data[p] = static_cast<unsigned char>(value); break;
    case KindRgb:
      data[3 * p] = static_cast<unsigned char>(value >> 16);
      data[3 * p + 1] = static_cast<unsigned char>(value >> 8);
      data[3 * p + 2] = static_cast<unsigned char>(value);
      break;
    default: break;
  }
}

void Icon::loadFromLibrary(const char* name, int fromFile) {
  int recordKind = 0;
  IconLoad load(name, &recordKind, fromFile ? 1 : 0);
  if (!load.found()) return;
  int k = recordKind == IconLibrary::kKindBitmap    ? KindBitmap
          : recordKind == IconLibrary::kKindIndexed ? KindIndexed
          : recordKind == IconLibrary::kKindRgb     ? KindRgb
                                                    : 0;
  if (k == 0) return;
  // IconLoadGetInt returns 0 both for a stored 0 and for missing bytes, so the length of the
  // header is checked first.
  if (load.remaining < (k == KindIndexed ? 12 : 8)) return;
  int w = load.IconLoadGetInt();
  int h = load.IconLoadGetInt();
  int count = k == KindIndexed ? load.IconLoadGetInt() : 2;
  // The record must hold every pixel its sizes promise.
  int64_t need = pixelBytes(k, w, h);
  // remaining has already dropped by the header, so this compares what follows it: an indexed 16 x
  // 16 picture needs 256 + 768 = 1024 bytes. Checking before allocate keeps a bad record from
  // claiming a large block, and makes the cast of need to int below lossless.
  if (need < 0 || need + (k == KindIndexed ? kPaletteBytes : 0) > load.remaining) return;
  unsigned char rgb[kPaletteBytes];
  if (k == KindIndexed) {
    if (!load.IconLoadGetBytes(rgb, kPaletteBytes)) return;
    for (int i = 0; i < 256; ++i)
      palette[i] = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
  } else {
    palette[0] = 0xFFFFFF;
    palette[1] = 0x000000;
  }
  if (!allocate(k, w, h) || !load.IconLoadGetBytes(data, static_cast<int>(need))) {
    // The palette is already filled here, so clear resets it along with any pixels.
    clear();
    return;
  }
  colorCount = count < 0 ? 0 : (count > 256 ? 256 : count);
}

void Icon::readXbm(const char* xbmFile) {
  if (xbmFile == nullptr) return;
  FILE* f = std::fopen(xbmFile, "re");
  if (f == nullptr) return;
  int w = -1;
  int h = -1;
  bool bits = false;
  char line[kXbmLine + 1];
  while (!bits && std::fgets(line, sizeof line, f) != nullptr) {
    line[std::strcspn(line, "\n")] = 0;
    // Searching behind the word skips digits in the picture's own name: "icon16_width 24" gives
    // 24.
    if (const char* p = std::strstr(line, "_width")) w = xbmSide(p + 6);
    else if (const char* q = std::strstr(line, "_height")) h = xbmSide(q + 7);
    else if (std::strstr(line, "bits") != nullptr) bits = true;
  }
  if (!bits || w < 1 || h < 1 || !allocate(KindBitmap, w, h)) {
    std::fclose(f);
    return;
  }
  colorCount = 2;
  palette[0] = 0xFFFFFF;
  // In the text each row is padded to whole bytes, unlike the rows in memory: width 10 takes 2
  // bytes per row, and the last 6 bits are dropped by the x < w test below.
  int perRow = (w + 7) / 8;
  int c = 0;
  for (int y = 0; y < h && c != EOF; ++y) {
    for (int k = 0; k < perRow; ++k) {
      while ((c = std::fgetc(f)) != EOF && c != 'x' && c != 'X') {
      }
      // A file that ends early is still accepted: c stays EOF, which ends the outer loop too, and
      // the remaining pixels keep their zero fill.
      if (c == EOF) break;
      int value = 0;
      for (int digits = 0; digits < 2; ++digits) {
        int d = std::fgetc(f);
        int v = d == EOF ? -1 : hexValue(static_cast<char>(d));
        if (v < 0) {
          // The character behind a short number goes back to the stream for the next search;
          // "0x5," gives 5.
          if (d != EOF) std::ungetc(d, f);
          break;
        }
        value = value * 16 + v;
      }
      for (int b = 0; b < 8; ++b) {
        int x = 8 * k + b;
        // The lowest bit is the leftmost pixel, so 0x03 in the first byte sets x = 0 and 1. Only
        // ones are written, which relies on the block starting zeroed.
        if (x < w && ((value >> b) & 1)) SetIconPoint(x, y, 1);
      }
    }
  }
  std::fclose(f);
}

int Icon::IconSaveIcon(const char* name) {
  if (name == nullptr || data == nullptr) return 0;
  int recordKind = kind == KindBitmap    ? IconLibrary::kKindBitmap
                   : kind == KindIndexed ? IconLibrary::kKindIndexed
                   : kind == KindRgb     ? IconLibrary::kKindRgb
                                         : 0;
  int64_t n = pixelBytes(kind, width, height);
  // The margin of 1024 covers the longest header, 12 + 768 = 780 bytes, so the whole record length
  // fits an int.
  if (recordKind == 0 || n < 0 || n > INT32_MAX - 1024) return 0;
  unsigned char head[12 + kPaletteBytes];
  int headLength = 8;
  iconPutInt(head, width);
  iconPutInt(head + 4, height);
  if (kind == KindIndexed) {
    iconPutInt(head + 8, colorCount);
    for (int i = 0; i < 256; ++i) {
      head[12 + 3 * i] = static_cast<unsigned char>(palette[i] >> 16);
      head[13 + 3 * i] = static_cast<unsigned char>(palette[i] >> 8);
      head[14 + 3 * i] = static_cast<unsigned char>(palette[i]);
    }
    headLength = 12 + kPaletteBytes;
  }
  // Opened only after the picture has passed its checks, so an empty or oversized one never
  // reaches the library.
  IconLibrary* out = IconLibrary::IconLibWriteOpen(name, recordKind);
  if (out == nullptr) return 0;
  bool ok = out->IconLibWriteWrite(head, headLength) == headLength &&
            out->IconLibWriteWrite(data, static_cast<int>(n)) == static_cast<int>(n);
  if (!ok) out->writeFailed = 1;  // the close then takes the record back
  // The close stands left of && so that it runs even when a write failed.
  return IconLibrary::IconLibWriteClose(out) && ok ? 1 : 0;
}

void Icon::calculateNewSize(int w, int h, int requestedWidth, int requestedHeight, int* newWidth, int* newHeight,
                            MotifIconConvertMode_t mode) {
  int nw = requestedWidth;
  int nh = requestedHeight;
  if (mode == MOTIF_ICON_FIT) {
    if (w < 1 || h < 1 || requestedWidth < 1 || requestedHeight < 1) {
      nw = w;
      nh = h;
    } else {
      // The larger ratio decides, so both sides fit: 100 x 50 into 40 x 40 has ratios 2.5 and 1.25
      // and becomes 40 x 20. Small pictures are enlarged the same way: 16 x 16 into 32 x 32 has
      // ratio 0.5 and becomes 32 x 32.
      long double ratio = static_cast<long double>(w) / requestedWidth;
      long double r2 = static_cast<long double>(h) / requestedHeight;
      if (r2 > ratio) ratio = r2;
      nw = static_cast<int>(w / ratio + 0.5L);
      nh = static_cast<int>(h / ratio + 0.5L);
      if (nw > requestedWidth) nw = requestedWidth;
      if (nh > requestedHeight) nh = requestedHeight;
      // A very long picture still shows one row or column.
      if (nw < 1) nw = 1;
      if (nh < 1) nh = 1;
    }
  }
  if (newWidth != nullptr) *newWidth = nw;
  if (newHeight != nullptr) *newHeight = nh;
}

IconLoad::IconLoad(const char* name, int* kind, char fromFile) {
  int length = 0;
  *kind = 0;
  library = IconLibrary::IconLibReadOpen(name, kind, &length, fromFile);
  if (library != nullptr) total = remaining = length;
}

IconLoad::~IconLoad() { IconLibrary::IconLibReadClose(library); }

int IconLoad::IconLoadGetInt() {
  unsigned char b[4];
  if (!IconLoadGetBytes(b, 4)) return 0;
  return iconGetInt(b);
}

int IconLoad::IconLoadGetBytes(void* buffer, int n) {
  if (library == nullptr || n < 0 || remaining < n) return 0;
  auto* p = static_cast<unsigned char*>(buffer);
  // One read may deliver less than asked, so it repeats until n bytes are in. remaining drops only
  // on full success; after a failure part way it no longer matches the read position, and
  // loadFromLibrary gives up on the record.
  for (int got = 0; got < n;) {
    int r = library->IconLibReadRead(p + got, n - got);
    if (r <= 0) return 0;
    got += r;
  }
  remaining -= n;
  return 1;
}
