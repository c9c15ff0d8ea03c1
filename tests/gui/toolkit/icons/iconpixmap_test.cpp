// Pictures to pixmaps, checked pixel by pixel through XGetImage at the
// depth of the test's server (24, 16 and 8).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <functional>

#include "guienv.h"
#include "icon.h"
#include "iconlibrary.h"
#include "icontestlib.h"

namespace {

// Each test has an Icon converted to a pixmap on a connection of its own and compares the result
// with values worked out from the picture's points. SetUp fills table_, which turns palette
// indices into pixel values, and the conversions and the expectations both use it. expectPixels
// takes over the pixmap and frees it, so a pixmap can be checked only once. The server's depth
// decides the mask put on each comparison and which rule applies to RGB pictures.
class IconPixmap : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(zqgui::displayName().c_str());
    ASSERT_NE(display_, nullptr);
    depth_ = DefaultDepth(display_, DefaultScreen(display_));
    // The expectations are chosen by depth, so a server started with another one must stop the
    // test here.
    ASSERT_EQ(depth_, zqgui::depth());
    root_ = DefaultRootWindow(display_);
    // Distinct pixel values that every depth holds: index i is i + 1.
    for (std::size_t i = 0; i < table_.size(); ++i) table_[i] = (i + 1) & mask();
  }
  // Runs even when SetUp gave up, so the display may be null.
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  // Depth 8 gives 0xFF. Table entry 255 is then 256 & 0xFF = 0, which none of the entries 1 to 255
  // uses, so the values stay distinct.
  unsigned long mask() const { return depth_ >= 32 ? ~0UL : (1UL << depth_) - 1; }

  // Every pixel of the pixmap against want(x, y); frees the pixmap.
  void expectPixels(Pixmap p, int w, int h, const std::function<unsigned long(int, int)>& want) {
    ASSERT_NE(p, 0u);
    XImage* img = XGetImage(display_, p, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    // Only mismatches are counted, and the first five are reported. A wholly wrong picture would
    // otherwise flood the output.
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((XGetPixel(img, x, y) & mask()) != (want(x, y) & mask()) && ++wrong <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << XGetPixel(img, x, y) << " not " << want(x, y);
    XDestroyImage(img);
    XFreePixmap(display_, p);
  }
  void pixmapSize(Pixmap p, int* w, int* h) {
    Window r;
    int x, y;
    unsigned pw, ph, bw, d;
    XGetGeometry(display_, p, &r, &x, &y, &pw, &ph, &bw, &d);
    *w = static_cast<int>(pw);
    *h = static_cast<int>(ph);
  }

  Display* display_ = nullptr;
  int depth_ = 0;
  Window root_ = 0;
  std::array<unsigned long, 256> table_{};
  // Small and different pixel values, which fit every depth tested.
  const int fg_ = 1;
  const int bg_ = 2;
};

TEST_F(IconPixmap, MissingNameGivesTheQuestionMark) {
  int w = 0, h = 0;
  Pixmap p = Icon::IconServerLoadToBitmap("no such picture", display_, root_, fg_, bg_, depth_, table_.data(), &w, &h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 16);
  // The default picture is one shared object: the last check gets the same pointer again, and
  // nothing here deletes it.
  Icon* q = Icon::IconLoadDefaultIcon();
  expectPixels(p, 16, 16, [&](int x, int y) { return q->GetIconPoint(x, y) ? fg_ : bg_; });
  EXPECT_EQ(q, Icon::IconLoadDefaultIcon());
}

TEST_F(IconPixmap, IndexedUnscaledUsesThePixelTable) {
  int w = 0, h = 0;
  Pixmap p = Icon::IconServerLoadToBitmap("bkarch", display_, root_, fg_, bg_, depth_, table_.data(), &w, &h);
  ASSERT_EQ(w, 48);
  ASSERT_EQ(h, 48);
  // The expected indices come straight from the built-in library and not from the conversion under
  // test.
  Icon src("bkarch", 0);
  expectPixels(p, w, h, [&](int x, int y) { return table_[src.GetIconPoint(x, y)]; });
}

TEST_F(IconPixmap, ScaledByTwoRepeatsEachPixelInABlock) {
  int w = 0, h = 0;
  Pixmap p = Icon::IconServerLoadToSizedBitmap("file", display_, root_, fg_, bg_, depth_, 24, 24, MOTIF_ICON_FIT,
                                               table_.data(), &w, &h, 0, 0);
  ASSERT_EQ(w, 24);
  ASSERT_EQ(h, 24);
  Icon src("file", 0);
  ASSERT_EQ(src.width, 12);
  // Source point (1, 0) must fill the target points (2, 0), (3, 0), (2, 1) and (3, 1).
  expectPixels(p, 24, 24, [&](int x, int y) { return table_[src.GetIconPoint(x / 2, y / 2)]; });
}

TEST_F(IconPixmap, ScaledByAFractionAndTransparency) {
  // The built-in pictures use indices below 20, which the table turns into the pixels 1 to 20.
  // 0x5A is 90, so a transparent point can't be mistaken for a painted one.
  const unsigned long clear = 0x5A & mask();
  struct Case {
    int rw, rh, mode;
    char transparent;
  };
  // Shrinking by the same factor both ways, by different factors, and a mode given by number. The
  // first case has transparency off, so its index 0 must be painted from the table.
  for (const Case& c : {Case{24, 24, MOTIF_ICON_FIT, 0}, Case{30, 17, MOTIF_ICON_EXACT, 1}, Case{16, 16, 2, 1}}) {
    int w = 0, h = 0;
    Pixmap p = Icon::IconServerLoadToSizedBitmap("backup", display_, root_, fg_, bg_, depth_, c.rw, c.rh,
                                                 static_cast<MotifIconConvertMode_t>(c.mode), table_.data(), &w, &h,
                                                 c.transparent, clear);
    ASSERT_EQ(w, c.rw);
    ASSERT_EQ(h, c.rh);
    Icon src("backup", 0);
    int transparentSeen = 0;
    expectPixels(p, w, h, [&](int x, int y) {
      // The picture is 40 x 40 and the division rounds down. At width 24, target column 1 reads
      // source column 1 and column 2 reads 80 / 24 = 3, so source column 2 is skipped.
      unsigned i = src.GetIconPoint(x * 40 / w, y * 40 / h);
      if (i == 0 && c.transparent) {
        ++transparentSeen;
        return clear;
      }
      return table_[i];
    });
    if (c.transparent) {
      // Without any point of index 0 the transparent cases would pass and prove nothing.
      EXPECT_GT(transparentSeen, 0);
    }
  }
}

TEST_F(IconPixmap, BitmapAndRgbPictures) {
  Icon bits(Icon::KindBitmap, 13, 5);
  Icon rgb(Icon::KindRgb, 7, 3);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) {
      bits.SetIconPoint(x, y, (x + y) % 3 == 0);
      rgb.SetIconPoint(x, y, static_cast<unsigned>(((x * 40) << 16) | ((y * 90) << 8) | (x * y * 10)));
    }
  expectPixels(bits.copyBitmapToPixmap(display_, root_, fg_, bg_, depth_), 13, 5,
               [&](int x, int y) { return bits.GetIconPoint(x, y) ? fg_ : bg_; });
  Visual* v = DefaultVisual(display_, DefaultScreen(display_));
  // The expected values below can be put together by shifting only when each colour has a whole
  // byte in the usual places.
  bool wholeBytes = v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 && v->blue_mask == 0xFF;
  // Both orders are tried because the result depends on which of the two values is larger.
  for (auto [fg, bg] : {std::pair{1, 2}, std::pair{2, 1}}) {
    Pixmap p = rgb.copyRgbToPixmap(display_, root_, fg, bg, depth_);
    expectPixels(p, 7, 3, [&](int x, int y) -> unsigned long {
      unsigned c = rgb.GetIconPoint(x, y);
      unsigned r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
      // Below 24 bits the picture becomes two-coloured by mean brightness. Point (6, 2) has 240,
      // 180 and 120, a mean of 180, and so gets bg, while the black point (0, 0) gets fg.
      if (depth_ < 24) return (r + g + b) / 3 < 128 ? fg : bg;
      if (!wholeBytes) return 0;
      // With fg above bg each colour is halved: a red of 240 becomes 120. In the other order the
      // colours stay as they are.
      int s = fg > bg ? 1 : 0;
      return ((r >> s) << 16) | ((g >> s) << 8) | (b >> s);
    });
  }
}

TEST_F(IconPixmap, BadSizesAndDepthsGiveNoPixmapAndKeepTheProgram) {
  Icon pic(Icon::KindIndexed, 4, 4);
  // A width of 0 and one of 40000 must both give no pixmap.
  EXPECT_EQ(pic.copyIndexToPixmap(display_, root_, fg_, bg_, depth_, 0, 4, table_.data(), 0, 0), 0u);
  EXPECT_EQ(pic.copyIndexToPixmap(display_, root_, fg_, bg_, depth_, 40000, 4, table_.data(), 0, 0), 0u);
  // A depth the screen does not have: the server's BadValue is trapped.
  int odd = depth_ == 24 ? 7 : 24 + 1;
  EXPECT_EQ(pic.copyIndexToPixmap(display_, root_, fg_, bg_, odd, table_.data()), 0u);
  EXPECT_EQ(pic.copyIndexToPixmap(display_, 0x7fffff0, fg_, bg_, depth_, table_.data()), 0u);  // BadDrawable
  // The connection still works.
  Pixmap p = pic.copyIndexToPixmap(display_, root_, fg_, bg_, depth_, table_.data());
  expectPixels(p, 4, 4, [&](int, int) { return table_[0]; });
}

TEST_F(IconPixmap, PointsAreBatchedByColour) {
  // A 40 x 40 picture of one colour needs two batches of points and one
  // foreground change; the request count shows it.
  Icon flat(Icon::KindIndexed, 40, 40);
  // NextRequest is the serial number the next request will get, so the difference counts the
  // requests sent in between. It is taken before expectPixels, whose own requests would be added.
  unsigned long before = NextRequest(display_);
  Pixmap p = flat.copyIndexToPixmap(display_, root_, fg_, bg_, depth_, table_.data());
  unsigned long used = NextRequest(display_) - before;
  // One request for each point would take 1600. The bound leaves room for creating the pixmap and
  // other set-up.
  EXPECT_LT(used, 20u);
  expectPixels(p, 40, 40, [&](int, int) { return table_[0]; });
}

}  // namespace
