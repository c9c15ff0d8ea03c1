// The standard colours' pixel values on the visual the server offers: the
// tests run at depths 24, 16 and 8.

// GoogleTest comes before the X headers, whose macros (None, Bool) it would meet.
#include <gtest/gtest.h>

#include "colormodel.h"

#include <bit>
#include <set>

#include "guienv.h"

namespace {

TEST(ColourModelShift, PutsTheTopBitOnTheMasksTopBit) {
  struct Case {
    unsigned long mask;
    int shift;
  };
  const Case cases[] = {
      {0, 0},          {0xFF0000, 16}, {0xFF00, 8}, {0xFF, 0},          {0xF800, 8},
      {0x7E0, 3},      {0x1F, -3},     {0x7C00, 7}, {0x3FF00000UL, 22}, {0x1, -7},
  };
  for (const auto& c : cases) EXPECT_EQ(getShift(c.mask), c.shift) << std::hex << c.mask;
}

TEST(ColourModelShift, PixelsOfKnownLayouts) {
  const MotifRgb pink{255, 128, 128}, navy{0, 0, 128};
  EXPECT_EQ(truePixelFor(pink, 0xFF0000, 0xFF00, 0xFF), 0xFF8080UL);
  EXPECT_EQ(truePixelFor(navy, 0xFF0000, 0xFF00, 0xFF), 0x80UL);
  // 5-6-5: the top five, six and five bits of each byte.
  EXPECT_EQ(truePixelFor(pink, 0xF800, 0x7E0, 0x1F), 0xFC10UL);
  EXPECT_EQ(truePixelFor(navy, 0xF800, 0x7E0, 0x1F), 0x10UL);
  EXPECT_EQ(truePixelFor(MotifRgb{255, 255, 255}, 0xF800, 0x7E0, 0x1F), 0xFFFFUL);
}

// The colour the server holds for a pixel, as 8-bit components.
MotifRgb serverColour(MotifApplication& a, unsigned long pixel) {
  XColor c{};
  c.pixel = pixel;
  XQueryColor(a.display, a.colormap, &c);
  return {static_cast<std::uint8_t>(c.red >> 8), static_cast<std::uint8_t>(c.green >> 8),
          static_cast<std::uint8_t>(c.blue >> 8)};
}

// The bits of an 8-bit component that a mask of this width keeps.
std::uint8_t kept(std::uint8_t v, unsigned long mask) {
  int bits = std::popcount(mask);
  return bits >= 8 ? v : static_cast<std::uint8_t>(v & (0xFF << (8 - bits)));
}

TEST(ColourModel, VisualMatchesTheScreen) {
  MotifApplication& a = zqgui::app();
  EXPECT_EQ(a.depth, zqgui::depth());
  EXPECT_EQ(a.trueColor, zqgui::depth() > 8 ? 1 : 0);
  ASSERT_NE(a.visual, nullptr);
  EXPECT_EQ(a.visual->c_class, zqgui::depth() > 8 ? TrueColor : PseudoColor);
  EXPECT_NE(a.colormap, 0UL);
  for (int i = 2; i < kMotifStandardColors; i++) EXPECT_EQ(a.colors[i], MotifStandardColors[i]) << i;
  EXPECT_EQ(a.colors[0], (MotifRgb{0, 0, 0}));
  EXPECT_EQ(a.colors[20], (MotifRgb{0, 0, 0}));
}

// Xvfb offers the visuals of its one depth only, so a deep visual is there
// exactly when the screen is deep.
TEST(ColourModel, DeepVisualsAreFoundByDepth) {
  MotifApplication& a = zqgui::app();
  int screen = DefaultScreen(a.display);
  EXPECT_EQ(GetMaxDepth(a.display, screen), zqgui::depth() == 24 ? 24 : 8);
  EXPECT_EQ(is24BitPossible(a.display, screen), zqgui::depth() > 8);
}

TEST(ColourModel, TrueColourPixelsFollowTheMasks) {
  MotifApplication& a = zqgui::app();
  if (!a.trueColor) GTEST_SKIP() << "index-colour screen";
  const Visual* v = a.visual;
  if (a.depth == 24) {
    EXPECT_EQ(a.getPixelForIndex(19), 0x80UL);
    EXPECT_EQ(a.getPixelForIndex(13), 0xFF8080UL);
  }
  if (a.depth == 16) {
    EXPECT_EQ(a.getPixelForIndex(19), 0x10UL);
    EXPECT_EQ(a.getPixelForIndex(13), 0xFC10UL);
  }
  // The server reads each pixel back as the standard colour, to the bits
  // the visual keeps.
  for (int i = 2; i < kMotifStandardColors; i++) {
    MotifRgb want = MotifStandardColors[i], got = serverColour(a, a.getPixelForIndex(i));
    EXPECT_EQ(kept(got[0], v->red_mask), kept(want[0], v->red_mask)) << "colour " << i;
    EXPECT_EQ(kept(got[1], v->green_mask), kept(want[1], v->green_mask)) << "colour " << i;
    EXPECT_EQ(kept(got[2], v->blue_mask), kept(want[2], v->blue_mask)) << "colour " << i;
  }
}

TEST(ColourModel, IndexColourCellsHoldTheStandardColours) {
  MotifApplication& a = zqgui::app();
  if (a.trueColor) GTEST_SKIP() << "true-colour screen";
  std::set<unsigned long> cells;
  for (int i = 2; i < 22; i++) {
    cells.insert(a.indexPixels[i]);
    MotifRgb want = i < kMotifStandardColors ? MotifStandardColors[i] : MotifRgb{0, 0, 0};
    EXPECT_EQ(serverColour(a, a.indexPixels[i]), want) << "cell " << i;
  }
  EXPECT_EQ(cells.size(), 20u) << "twenty cells of their own";
  for (int i = 0; i < kMotifStandardColors; i++) EXPECT_EQ(a.getPixelForIndex(i), a.indexPixels[i]);
  // Read-write cells: the application can change what they show.
  XColor c{};
  c.pixel = a.indexPixels[4];
  c.red = 0x1200;
  c.flags = DoRed | DoGreen | DoBlue;
  XStoreColor(a.display, a.colormap, &c);
  EXPECT_EQ(serverColour(a, a.indexPixels[4]), (MotifRgb{0x12, 0, 0}));
  XColor back = {};
  back.pixel = a.indexPixels[4];
  back.red = 0xFF00;
  back.flags = DoRed | DoGreen | DoBlue;
  XStoreColor(a.display, a.colormap, &back);
}

TEST(ColourModel, BackgroundAndForegroundComeFromTheDefaults) {
  MotifApplication& a = zqgui::app();
  unsigned long bg = a.getPixelForIndex(0), fg = a.getPixelForIndex(1);
  EXPECT_NE(bg, fg);
  MotifRgb b = serverColour(a, bg), f = serverColour(a, fg);
  EXPECT_GT(b[0] + b[1] + b[2], f[0] + f[1] + f[2]) << "a light background behind dark text";
  EXPECT_EQ(a.getPixelForIndex(-1), 0UL);
  EXPECT_EQ(a.getPixelForIndex(256), 0UL);
}

}  // namespace
