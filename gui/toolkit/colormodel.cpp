// Standard colours, visuals and colormaps.

#include "colormodel.h"

#include <X11/Xutil.h>

#include <bit>

// Entries 2 to 19 repeat default_colors in icon.cpp in the same order, so changing one table alone
// makes the two disagree.
const std::array<MotifRgb, kMotifStandardColors> MotifStandardColors = {{
    {255, 0, 0},     {0, 255, 0},     {0, 0, 0},       {255, 255, 255}, {255, 0, 0},
    {0, 255, 0},     {0, 0, 255},     {0, 255, 255},   {255, 0, 255},   {255, 255, 0},
    {80, 80, 80},    {128, 128, 128}, {170, 170, 170}, {255, 128, 128}, {128, 255, 128},
    {128, 128, 255}, {128, 255, 255}, {255, 255, 128}, {255, 128, 255}, {0, 0, 128},
}};

// bit_width minus 1 is the index of the mask's top bit, and 7 that of an 8-bit component: mask
// 0xF800 gives 16 - 1 - 7 = 8, mask 0x1F gives 5 - 1 - 7 = -3.
int getShift(unsigned long mask) { return mask ? std::bit_width(mask) - 1 - 7 : 0; }

namespace {

unsigned long component(std::uint8_t value, unsigned long mask) {
  int shift = getShift(mask);
  unsigned long v = value;
  // Shifting by a negative count is undefined, hence the two branches. The mask then cuts off bits
  // that do not fit: 255 under 0xF800 becomes 0xFF00, then 0xF800; 200 under 0x1F becomes 25.
  return (shift >= 0 ? v << shift : v >> -shift) & mask;
}

// The first visual of the screen with this depth whose class is one of the
// two given, trying the first class over all visuals before the second.
Visual* findVisual(Display* display, int screen, int depth, int first, int second) {
  XVisualInfo templ{};
  templ.screen = screen;
  templ.depth = depth;
  int n = 0;
  XVisualInfo* list = XGetVisualInfo(display, VisualScreenMask | VisualDepthMask, &templ, &n);
  Visual* found = nullptr;
  // With the class as the outer loop, a later visual of the first class beats an earlier one of
  // the second. The Visual belongs to the display and stays valid once the list is freed.
  for (int cls : {first, second})
    for (int i = 0; i < n && !found; i++)
      if (list[i].c_class == cls) found = list[i].visual;
  if (list) XFree(list);
  return found;
}

XColor cellColor(unsigned long pixel, const MotifRgb& rgb) {
  XColor c{};
  c.pixel = pixel;
  c.red = static_cast<unsigned short>(rgb[0] << 8);
  c.green = static_cast<unsigned short>(rgb[1] << 8);
  c.blue = static_cast<unsigned short>(rgb[2] << 8);
  c.flags = DoRed | DoGreen | DoBlue;
  return c;
}

}  // namespace

unsigned long truePixelFor(const MotifRgb& rgb, unsigned long redMask, unsigned long greenMask,
                           unsigned long blueMask) {
  return component(rgb[0], redMask) | component(rgb[1], greenMask) | component(rgb[2], blueMask);
}

Visual* GetTrueColorVisual(Display* display, int screen) {
  return findVisual(display, screen, DefaultDepth(display, screen), TrueColor, DirectColor);
}

Colormap GetTrueColorXMap(Display* display, int screen) {
  Visual* visual = GetTrueColorVisual(display, screen);
  if (!visual) return 0;
  Colormap map = XCreateColormap(display, RootWindow(display, screen), visual, AllocNone);
  if (visual->c_class == DirectColor) {
    // AllocNone leaves the cells of a DirectColor map undefined, so greys from 0 to 65280 are
    // allocated in steps of 256. A refusal ends the ramp early, but the map is still returned.
    for (int i = 0; i < 256; i++) {
      XColor grey{};
      grey.red = grey.green = grey.blue = static_cast<unsigned short>(i * 256);
      if (!XAllocColor(display, map, &grey)) break;
    }
  }
  return map;
}

Visual* GetIndexColorVisual(Display* display, int screen) {
  return findVisual(display, screen, 8, PseudoColor, TrueColor);
}

// This is the screen's shared default map, so unlike the result of GetTrueColorXMap it is not the
// caller's to free.
Colormap GetIndexColorXMap(Display* display, int screen) { return DefaultColormap(display, screen); }

int GetMaxDepth(Display* display, int screen) {
  XVisualInfo templ{};
  templ.screen = screen;
  templ.depth = 24;
  int n = 0;
  XVisualInfo* list = XGetVisualInfo(display, VisualScreenMask | VisualDepthMask, &templ, &n);
  int depth = 8;
  for (int i = 0; i < n; i++)
    if (list[i].c_class == PseudoColor || list[i].c_class == TrueColor || list[i].c_class == DirectColor) depth = 24;
  if (list) XFree(list);
  return depth;
}

bool is24BitPossible(Display* display, int screen) {
  return DefaultDepth(display, screen) > 8 || GetMaxDepth(display, screen) == 24;
}

int allocColors(Display* display, Colormap colormap, int count, unsigned long* pixels, const MotifRgb* rgb) {
  int got = 0;
  for (; got < count; got++) {
    unsigned long pixel = 0;
    // Single-cell requests obtain as many cells as the map has left, where one request for all of
    // them would fail as a whole. Entries of pixels from the returned number on are not written.
    if (!XAllocColorCells(display, colormap, False, nullptr, 0, &pixel, 1)) break;
    pixels[got] = pixel;
    XColor c = cellColor(pixel, rgb[got]);
    XStoreColor(display, colormap, &c);
  }
  return got;
}

void releaseColors(Display* display, Colormap colormap, int count, unsigned long* pixels) {
  for (int i = 0; i < count; i++) {
    XColor black = cellColor(pixels[i], MotifRgb{0, 0, 0});
    // Black is stored while the cell is still allocated, since storing into a freed cell is an X
    // error.
    XStoreColor(display, colormap, &black);
    XFreeColors(display, colormap, &pixels[i], 1, 0);
  }
}
