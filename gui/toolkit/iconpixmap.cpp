// Pictures to X pixmaps: every pixel drawn as a point, in batches of one
// colour, through one GC whose foreground changes only with the colour.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>

#include "icon.h"

namespace {

constexpr int kBatch = 999;
constexpr unsigned long kAllBits = ~0UL;

// X reports errors later and through a process-wide handler, whose default
// ends the program. A conversion runs with a handler of our own in place
// that notes errors of its own requests (and hands on any other), and ends
// with one round trip; a pixmap that failed is then given back. The one
// round trip comes at the end so that the drawing overlaps it.
int trappedError = 0;
unsigned long trapFrom = 0;
XErrorHandler previousHandler = nullptr;

int trapHandler(Display* d, XErrorEvent* e) {
  if (e->serial >= trapFrom) {
    if (trappedError == 0) trappedError = e->error_code;
    return 0;
  }
  return previousHandler != nullptr ? previousHandler(d, e) : 0;
}

class PixmapRequest {
 public:
  // Sizes outside what X can hold are refused before any request.
  PixmapRequest(Display* d, unsigned long drawable, int w, int h, int depth) : display_(d) {
    if (d == nullptr || w < 1 || h < 1 || w > Icon::kMaxSide || h > Icon::kMaxSide || depth < 1 || depth > 32) return;
    trappedError = 0;
    trapFrom = NextRequest(d);
    previousHandler = XSetErrorHandler(trapHandler);
    trapping_ = true;
    pixmap = XCreatePixmap(d, drawable, static_cast<unsigned>(w), static_cast<unsigned>(h),
                           static_cast<unsigned>(depth));
  }
  ~PixmapRequest() { finish(); }
  PixmapRequest(const PixmapRequest&) = delete;
  PixmapRequest& operator=(const PixmapRequest&) = delete;

  // The pixmap once every request of the conversion went through; 0 when
  // the server refused one (BadValue, BadDrawable, BadAlloc, ...).
  Pixmap finish() {
    if (!trapping_) return pixmap;
    XSync(display_, False);
    if (trappedError != 0 && pixmap != 0) {
      XFreePixmap(display_, pixmap);
      XSync(display_, False);
      pixmap = 0;
    }
    XSetErrorHandler(previousHandler);
    previousHandler = nullptr;
    trapping_ = false;
    return pixmap;
  }

  Pixmap pixmap = 0;

 private:
  Display* display_;
  bool trapping_ = false;
};

// Consecutive points of one colour, drawn when the colour changes, when the
// batch is full, and at the end. With a fixed GC per colour (bitmap and
// threshold) the GC is chosen by the caller; otherwise one GC follows the
// colour.
class PointBatch {
 public:
  PointBatch(Display* d, Pixmap p, GC gc, unsigned long gcColour) : display_(d), pixmap_(p), gc_(gc), colour_(gcColour) {}
  ~PointBatch() { flush(); }
  PointBatch(const PointBatch&) = delete;
  PointBatch& operator=(const PointBatch&) = delete;

  void add(int x, int y, unsigned long colour) {
    if (colour != colour_ || n_ == kBatch) {
      flush();
      if (colour != colour_) {
        XSetForeground(display_, gc_, colour);
        colour_ = colour;
      }
    }
    points_[n_].x = static_cast<short>(x);
    points_[n_].y = static_cast<short>(y);
    ++n_;
  }
  void flush() {
    if (n_ > 0) XDrawPoints(display_, pixmap_, gc_, points_.data(), n_, CoordModeOrigin);
    n_ = 0;
  }

 private:
  Display* display_;
  Pixmap pixmap_;
  GC gc_;
  unsigned long colour_;  // the GC's foreground
  int n_ = 0;
  std::array<XPoint, kBatch> points_{};
};

GC makeGC(Display* d, Pixmap p, unsigned long foreground) {
  XGCValues v{};
  v.foreground = foreground;
  return XCreateGC(d, p, GCForeground, &v);
}

void fill(Display* d, Pixmap p, GC gc, int w, int h) {
  XFillRectangle(d, p, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

// The shift of a colour mask of the default visual; 24 for a mask that is
// not one whole byte.
int get_shift(unsigned long mask) {
  switch (mask) {
    case 0x0000FF: return 0;
    case 0x00FF00: return 8;
    case 0xFF0000: return 16;
    default: return 24;
  }
}

// Two fixed GCs: the background fills the pixmap, the points of isSet(x, y)
// go in the foreground.
template <typename IsSet>
Pixmap twoColourPixmap(Display* display, unsigned long drawable, int w, int h, int depth, int foreground,
                       int background, IsSet isSet) {
  PixmapRequest request(display, drawable, w, h, depth);
  Pixmap p = request.pixmap;
  if (p == 0) return 0;
  GC bg = makeGC(display, p, static_cast<unsigned long>(background));
  GC fg = makeGC(display, p, static_cast<unsigned long>(foreground));
  fill(display, p, bg, w, h);
  {
    PointBatch batch(display, p, fg, static_cast<unsigned long>(foreground));
    auto colour = static_cast<unsigned long>(foreground);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (isSet(x, y)) batch.add(x, y, colour);
  }
  XFreeGC(display, fg);
  XFreeGC(display, bg);
  return request.finish();
}

// One GC that follows each pixel's colour; at depth 24 and more the pixmap is
// first filled with the all-bits value.
template <typename ColourAt>
Pixmap colourPixmap(Display* display, unsigned long drawable, int w, int h, int depth, ColourAt colourAt) {
  PixmapRequest request(display, drawable, w, h, depth);
  Pixmap p = request.pixmap;
  if (p == 0) return 0;
  GC gc = makeGC(display, p, kAllBits);
  if (depth >= 24) fill(display, p, gc, w, h);
  {
    PointBatch batch(display, p, gc, kAllBits);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) batch.add(x, y, colourAt(x, y));
  }
  XFreeGC(display, gc);
  return request.finish();
}

}  // namespace

Pixmap Icon::copyBitmapToPixmap(Display* display, unsigned long drawable, int foreground, int background, int depth) {
  if (kind != KindBitmap || data == nullptr) return 0;
  return twoColourPixmap(display, drawable, width, height, depth, foreground, background,
                         [this](int x, int y) { return GetIconPoint(x, y) != 0; });
}

Pixmap Icon::copyRgbToPixmap(Display* display, unsigned long drawable, int foreground, int background, int depth) {
  if (kind != KindRgb || data == nullptr || display == nullptr) return 0;
  if (depth < 24) {
    return twoColourPixmap(display, drawable, width, height, depth, foreground, background, [this](int x, int y) {
      unsigned v = GetIconPoint(x, y);
      return ((v >> 16) + ((v >> 8) & 0xFF) + (v & 0xFF)) / 3 < 128;
    });
  }
  Visual* visual = DefaultVisual(display, DefaultScreen(display));
  int rs = get_shift(visual->red_mask);
  int gs = get_shift(visual->green_mask);
  int bs = get_shift(visual->blue_mask);
  int halve = foreground > background ? 1 : 0;
  return colourPixmap(display, drawable, width, height, depth, [&](int x, int y) {
    unsigned v = GetIconPoint(x, y);
    unsigned long r = ((v >> 16) & 0xFF) >> halve;
    unsigned long g = ((v >> 8) & 0xFF) >> halve;
    unsigned long b = (v & 0xFF) >> halve;
    auto shifted = [](unsigned long c, int s) { return s < 24 ? c << s : 0UL; };
    return shifted(r, rs) | shifted(g, gs) | shifted(b, bs);
  });
}

Pixmap Icon::copyIndexToPixmap(Display* display, unsigned long drawable, int, int, int depth,
                               unsigned long* pixelTable) {
  if (kind != KindIndexed || data == nullptr || pixelTable == nullptr) return 0;
  return colourPixmap(display, drawable, width, height, depth,
                      [&](int x, int y) { return pixelTable[GetIconPoint(x, y)]; });
}

Pixmap Icon::copyIndexToPixmap(Display* display, unsigned long drawable, int, int, int depth, int targetWidth,
                               int targetHeight, unsigned long* pixelTable, char transparent,
                               unsigned long transparentPixel) {
  if (kind != KindIndexed || data == nullptr || pixelTable == nullptr) return 0;
  PixmapRequest request(display, drawable, targetWidth, targetHeight, depth);
  Pixmap p = request.pixmap;
  if (p == 0) return 0;
  GC gc = makeGC(display, p, kAllBits);
  {
    PointBatch batch(display, p, gc, kAllBits);
    for (int ty = 0; ty < targetHeight; ++ty) {
      int y = static_cast<int>(int64_t{ty} * height / targetHeight);
      for (int tx = 0; tx < targetWidth; ++tx) {
        int x = static_cast<int>(int64_t{tx} * width / targetWidth);
        unsigned index = GetIconPoint(x, y);
        batch.add(tx, ty, index == 0 && transparent ? transparentPixel : pixelTable[index]);
      }
    }
  }
  XFreeGC(display, gc);
  return request.finish();
}

namespace {

// The named picture, or the default one when it is missing or empty.
Icon* pictureFor(const char* name) {
  auto* icon = new ("Icon", "Icon", "for display") Icon(name, 0);
  if (icon != nullptr && icon->width > 0 && icon->height > 0) return icon;
  delete icon;
  return Icon::IconLoadDefaultIcon();
}

void release(Icon* icon) {
  if (icon != Icon::IconLoadDefaultIcon()) delete icon;
}

}  // namespace

Pixmap Icon::IconServerLoadToBitmap(const char* name, Display* display, unsigned long drawable, int foreground,
                                    int background, int depth, unsigned long* pixelTable, int* w, int* h) {
  Icon* icon = pictureFor(name);
  Pixmap p = 0;
  switch (icon->kind) {
    case KindBitmap: p = icon->copyBitmapToPixmap(display, drawable, foreground, background, depth); break;
    case KindIndexed: p = icon->copyIndexToPixmap(display, drawable, foreground, background, depth, pixelTable); break;
    case KindRgb: p = icon->copyRgbToPixmap(display, drawable, foreground, background, depth); break;
    default: break;
  }
  if (w != nullptr) *w = icon->width;
  if (h != nullptr) *h = icon->height;
  release(icon);
  return p;
}

Pixmap Icon::IconServerLoadToSizedBitmap(const char* name, Display* display, unsigned long drawable, int foreground,
                                         int background, int depth, int requestedWidth, int requestedHeight,
                                         MotifIconConvertMode_t mode, unsigned long* pixelTable, int* newWidth,
                                         int* newHeight, char transparent, unsigned long transparentPixel) {
  Icon* icon = pictureFor(name);
  int nw = 0;
  int nh = 0;
  calculateNewSize(icon->width, icon->height, requestedWidth, requestedHeight, &nw, &nh, mode);
  Pixmap p = 0;
  switch (icon->kind) {
    case KindBitmap: p = icon->copyBitmapToPixmap(display, drawable, foreground, background, depth); break;
    case KindIndexed:
      p = icon->copyIndexToPixmap(display, drawable, foreground, background, depth, nw, nh, pixelTable, transparent,
                                  transparentPixel);
      break;
    case KindRgb: p = icon->copyRgbToPixmap(display, drawable, foreground, background, depth); break;
    default: break;
  }
  if (newWidth != nullptr) *newWidth = nw;
  if (newHeight != nullptr) *newHeight = nh;
  release(icon);
  return p;
}
