// The 80 built-in pictures to pixmaps on a private Xvfb at depth 24: our
// conversion, which draws runs of one colour as batches of up to 999
// points, beside the same pictures drawn one XDrawPoint per pixel (the form
// before batching), with and without a round trip per picture (our
// conversion ends with one, to learn whether the server refused the
// pixmap). Time and X requests (NextRequest) per round of all 80.
//
// The outside reference is Xlib's own way with an array of pixels: the
// same pixels (read back once from our pixmaps) set into an XImage with
// XPutPixel and sent with one XPutImage to a new pixmap, one round trip a
// picture as ours.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "icon.h"
#include "iconlibrary.h"
#include "sidebyside.h"
#include "xvfb.h"

namespace {

std::vector<std::string> pictureNames() {
  std::vector<std::string> names;
  IconLibrary* s = IconLibrary::IconLibSearchOpen(0);
  char name[IconLibrary::kNameBuffer];
  int kind = 0, length = 0;
  while (s != nullptr && s->IconLibSearchNext(name, &kind, &length)) names.emplace_back(name);
  IconLibrary::IconLibSearchClose(s);
  return names;
}

// One point per pixel, the foreground set whenever the colour changes.
Pixmap pointByPoint(Display* d, Window root, const char* name, int depth, unsigned long* table) {
  Icon icon(name, 0);
  Pixmap p = XCreatePixmap(d, root, static_cast<unsigned>(icon.width), static_cast<unsigned>(icon.height),
                           static_cast<unsigned>(depth));
  XGCValues v{};
  v.foreground = ~0UL;
  GC gc = XCreateGC(d, p, GCForeground, &v);
  unsigned long colour = ~0UL;
  for (int y = 0; y < icon.height; ++y)
    for (int x = 0; x < icon.width; ++x) {
      unsigned long c = table[icon.GetIconPoint(x, y)];
      if (c != colour) XSetForeground(d, gc, colour = c);
      XDrawPoint(d, p, gc, x, y);
    }
  XFreeGC(d, gc);
  return p;
}

// A picture's pixels as our conversion left them in its pixmap.
struct Pixels {
  int w = 0, h = 0;
  std::vector<unsigned long> v;
};

Pixels readBack(Display* d, Pixmap p, int w, int h) {
  Pixels r;
  XImage* img = XGetImage(d, p, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (img == nullptr) return r;
  r.w = w;
  r.h = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) r.v.push_back(XGetPixel(img, x, y));
  XDestroyImage(img);
  return r;
}

Pixmap putImage(Display* d, Window root, int depth, const Pixels& px) {
  Visual* visual = DefaultVisual(d, DefaultScreen(d));
  XImage* img = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                             static_cast<unsigned>(px.w), static_cast<unsigned>(px.h), 32, 0);
  img->data = static_cast<char*>(std::malloc(static_cast<size_t>(img->bytes_per_line) * px.h));
  for (int y = 0; y < px.h; ++y)
    for (int x = 0; x < px.w; ++x) XPutPixel(img, x, y, px.v[static_cast<size_t>(y * px.w + x)]);
  Pixmap p = XCreatePixmap(d, root, static_cast<unsigned>(px.w), static_cast<unsigned>(px.h),
                           static_cast<unsigned>(depth));
  GC gc = XCreateGC(d, p, 0, nullptr);
  XPutImage(d, p, gc, img, 0, 0, 0, 0, static_cast<unsigned>(px.w), static_cast<unsigned>(px.h));
  XFreeGC(d, gc);
  XDestroyImage(img);
  XSync(d, False);
  return p;
}

}  // namespace

int main() {
  zqgui::Xvfb server(24);
  if (!server.ok()) {
    std::fprintf(stderr, "no Xvfb: %s\n", server.error().c_str());
    return 1;
  }
  Display* d = XOpenDisplay(server.display().c_str());
  if (d == nullptr) return 1;
  Window root = DefaultRootWindow(d);
  int depth = DefaultDepth(d, DefaultScreen(d));
  unsigned long table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned long>(i) * 0x010203UL;
  std::vector<std::string> names = pictureNames();
  if (names.size() != 80) return 1;

  unsigned long oursRequests = 0, refRequests = 0, syncedRequests = 0;
  auto round = [&](int how, unsigned long* requests) {
    std::vector<Pixmap> made;
    unsigned long before = NextRequest(d);
    double ns = bench::timeNs([&] {
      for (const std::string& n : names) {
        made.push_back(how == 0 ? Icon::IconServerLoadToBitmap(n.c_str(), d, root, 1, 0, depth, table, nullptr, nullptr)
                                : pointByPoint(d, root, n.c_str(), depth, table));
        if (how == 2) XSync(d, False);
      }
      XSync(d, False);
    });
    *requests = NextRequest(d) - before;
    for (Pixmap p : made) XFreePixmap(d, p);
    XSync(d, False);
    return ns / static_cast<double>(names.size());
  };
  bench::Pair r = bench::sideBySide(
      15, [&] { return round(0, &oursRequests); }, [&] { return round(1, &refRequests); });
  bench::Pair s = bench::sideBySide(
      15, [&] { return round(0, &oursRequests); }, [&] { return round(2, &syncedRequests); });
  std::printf("80 built-in pictures to pixmaps (depth %d), per picture:\n", depth);
  std::printf("  batched points, one round trip     %10.0f ns  %7lu X requests a round\n", r.ours, oursRequests);
  std::printf("  point by point                     %10.0f ns  %7lu X requests a round\n", r.ref, refRequests);
  std::printf("  point by point, one round trip     %10.0f ns  %7lu X requests a round\n", s.ref, syncedRequests);
  std::printf("  time ratio batched / point by point: %.3f; with a round trip each: %.3f\n", r.ratio, s.ratio);
  std::printf("  requests ratio batched / point by point: %.4f\n",
              static_cast<double>(oursRequests) / static_cast<double>(refRequests));

  std::vector<Pixels> pixels;
  for (const std::string& n : names) {
    int w = 0, h = 0;
    Pixmap p = Icon::IconServerLoadToBitmap(n.c_str(), d, root, 1, 0, depth, table, &w, &h);
    pixels.push_back(readBack(d, p, w, h));
    XFreePixmap(d, p);
  }
  unsigned long imageRequests = 0;
  bench::Pair x = bench::sideBySide(
      15, [&] { return round(0, &oursRequests); },
      [&] {
        std::vector<Pixmap> made;
        unsigned long before = NextRequest(d);
        double ns = bench::timeNs([&] {
          for (const Pixels& px : pixels) made.push_back(putImage(d, root, depth, px));
        });
        imageRequests = NextRequest(d) - before;
        for (Pixmap p : made) XFreePixmap(d, p);
        XSync(d, False);
        return ns / static_cast<double>(pixels.size());
      });
  std::printf("  XPutImage of the same pixels, one round trip %6.0f ns  %7lu X requests a round\n", x.ref,
              imageRequests);
  std::printf("  time ratio batched / XPutImage: %.2f\n", x.ratio);
  XCloseDisplay(d);
  return 0;
}
