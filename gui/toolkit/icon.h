// One picture in memory: a bitmap, an indexed or an RGB picture, loaded from
// the icon library by name, saved back to it, read from an X11 bitmap text
// file, and turned into an X pixmap of any depth, unscaled or scaled.
//
// Pixels run row by row from the top, each row from the left; p = y * width + x.
//   bitmap (1):  ceil(w * h / 8) bytes; pixel p is bit p % 8 of byte p / 8,
//                least significant first; rows are not padded; 1 = foreground
//   indexed (2): w * h bytes, one index into the 20 standard colours each
//   RGB (3):     w * h * 3 bytes, red, green, blue
// Library record data (integers little-endian, iconlibrary.h):
//   77001  width, height, the bits
//   77002  width, height, colour count, 256 x (red, green, blue), the indices
//   77003  width, height, the RGB bytes
// Width and height are 1 to kMaxSide each; a record that holds other sizes,
// or fewer bytes than its pixels need, loads as an empty picture.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "memalloc.h"

class IconLibrary;

// 0: fit inside the requested size keeping the aspect ratio; 1, and any
// other value: exactly the requested size.
enum MotifIconConvertMode_t : int { MOTIF_ICON_FIT = 0, MOTIF_ICON_EXACT = 1 };

// The 18 fixed colours of indices 2 to 19, red, green, blue.
extern const unsigned char default_colors[18][3];

class Icon : public MotifStorage {
 public:
  enum Kind { KindBitmap = 1, KindIndexed = 2, KindRgb = 3 };
  // Sides beyond this cannot become a pixmap (X sizes are 16-bit).
  static constexpr int kMaxSide = 32767;

  Icon() = default;
  // The named picture from the built-in copy (fromFile 0) or "icons.ncc";
  // empty (width and height 0) when it is not there or its record is bad.
  Icon(const char* name, int fromFile);
  // A blank picture of that kind, zero-filled; empty when the sizes are out
  // of range or memory is short. Palette and colour count are not set.
  Icon(int kind, int width, int height);
  // An X11 bitmap text file; the name is not used. Empty when the file
  // cannot be read or lacks a positive, bounded width and height.
  Icon(const char* name, const char* xbmFile);
  ~Icon();
  Icon(const Icon&) = delete;
  Icon& operator=(const Icon&) = delete;

  // The question mark shown for a missing picture: filled once, never freed.
  static Icon* IconLoadDefaultIcon();

  // 0 outside the picture; bitmap 0/1, indexed the index, RGB 0xRRGGBB.
  unsigned int GetIconPoint(int x, int y) const;
  void SetIconPoint(int x, int y, unsigned int value);

  // Writes the picture as a library record under name (replacing a live one
  // of that name); 1 when every byte of the record was written.
  int IconSaveIcon(const char* name);

  // Imports a BMP file as the indexed picture iconName (bmpinfo.cpp); 1 when
  // it was saved, 0 when nothing was.
  static int AddBMPtoIcons(const char* bmpFile, const char* iconName);

  // Name to pixmap: the default picture when the name is missing; width and
  // height (either may be null) receive the picture's size. 0 when no pixmap
  // could be made.
  static Pixmap IconServerLoadToBitmap(const char* name, Display* display, unsigned long drawable, int foreground,
                                       int background, int depth, unsigned long* pixelTable, int* width, int* height);
  // pixelTable holds 256 pixels, one for each index byte.
  // The same scaled to the requested size (indexed pictures only; the others
  // keep their size); newWidth and newHeight receive the computed size.
  // With transparent set, index 0 is drawn in transparentPixel.
  static Pixmap IconServerLoadToSizedBitmap(const char* name, Display* display, unsigned long drawable,
                                            int foreground, int background, int depth, int requestedWidth,
                                            int requestedHeight, MotifIconConvertMode_t mode,
                                            unsigned long* pixelTable, int* newWidth, int* newHeight,
                                            char transparent, unsigned long transparentPixel);

  Pixmap copyBitmapToPixmap(Display* display, unsigned long drawable, int foreground, int background, int depth);
  Pixmap copyRgbToPixmap(Display* display, unsigned long drawable, int foreground, int background, int depth);
  Pixmap copyIndexToPixmap(Display* display, unsigned long drawable, int foreground, int background, int depth,
                           unsigned long* pixelTable);
  Pixmap copyIndexToPixmap(Display* display, unsigned long drawable, int foreground, int background, int depth,
                           int targetWidth, int targetHeight, unsigned long* pixelTable, char transparent,
                           unsigned long transparentPixel);

  // The size a picture is shown at for a requested size (see the mode).
  static void calculateNewSize(int width, int height, int requestedWidth, int requestedHeight, int* newWidth,
                               int* newHeight, MotifIconConvertMode_t mode);

  // Bytes of pixel data for a kind and size; -1 for another kind or sizes
  // outside 1 to kMaxSide.
  static int64_t pixelBytes(int kind, int width, int height);

  int width = 0;
  int height = 0;
  int kind = 0;
  int colorCount = 0;
  uint32_t palette[256] = {};  // 0x00RRGGBB; kept with the picture, not shown
  char staticData = 0;
  unsigned char* data = nullptr;

 private:
  void loadFromLibrary(const char* name, int fromFile);
  void readXbm(const char* xbmFile);
  bool allocate(int kind, int width, int height);
  void clear();
};

// The reader of one library record's data.
class IconLoad : public MotifStorage {
 public:
  IconLoad(const char* name, int* kind, char fromFile);
  ~IconLoad();
  IconLoad(const IconLoad&) = delete;
  IconLoad& operator=(const IconLoad&) = delete;

  bool found() const { return library != nullptr; }
  // The next 4 bytes as an integer; 0 when fewer remain.
  int IconLoadGetInt();
  // 1 when n bytes were read into buffer; 0 when fewer remain.
  int IconLoadGetBytes(void* buffer, int n);

  IconLibrary* library = nullptr;
  int total = 0;
  int remaining = 0;
};
