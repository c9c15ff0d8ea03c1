// Pictures in memory: pixel access of each kind, saving and loading every
// record kind, the X bitmap reader, the default picture and sizing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "icon.h"
#include "iconlibrary.h"
#include "icontestlib.h"

namespace {

// Pictures of each kind are filled point by point and then checked in their raw bytes, through
// GetIconPoint, or after a round trip through the icon library. The tests on this fixture use
// relative file names; those that save call IconLibCreate first, then store a picture with
// IconSaveIcon and load it again by name. X bitmap text takes another constructor, which reads a
// file directly and leaves a picture of width 0 when it fails.
class IconFile : public icontest::InTempDir {};

// Replaces the previous content, so one file name can serve a whole table of cases. The close
// flushes the text, which must happen before an Icon reads the file.
void writeText(const char* path, const std::string& text) {
  std::FILE* f = std::fopen(path, "w");
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

TEST(IconPoints, BitmapRowsAreNotPaddedAndOutsideIsIgnored) {
  Icon bits(Icon::KindBitmap, 12, 2);
  ASSERT_NE(bits.data, nullptr);
  bits.SetIconPoint(0, 1, 1);
  EXPECT_EQ(bits.data[1], 0x10);  // row 1 starts at bit 4 of byte 1
  // Pixel (11, 1) is bit 12 + 11 = 23, the top bit of byte 2. Only bit 0 of the value counts, so 3
  // sets it.
  bits.SetIconPoint(11, 1, 3);
  EXPECT_EQ(bits.data[2], 0x80);
  bits.SetIconPoint(11, 1, 2);  // bit 0 clear: cleared
  EXPECT_EQ(bits.data[2], 0x00);
  for (Icon* icon : {&bits}) {
    // Without a range check x = 12 would reach bit 12, which belongs to (0, 1), and y = 2 would
    // reach bit 24, past the three bytes of the picture.
    icon->SetIconPoint(12, 0, 1);
    icon->SetIconPoint(-1, 0, 1);
    icon->SetIconPoint(0, 2, 1);
    // Bit 12 is still set from (0, 1), so a 0 here comes from the range check and not from a clear
    // bit.
    EXPECT_EQ(icon->GetIconPoint(12, 0), 0u);
    EXPECT_EQ(icon->GetIconPoint(-1, 0), 0u);
  }
  EXPECT_EQ(bits.data[0], 0);
  Icon rgb(Icon::KindRgb, 2, 1);
  // Three bytes per pixel with the highest byte of the value first, so pixel 1 occupies bytes 3 to
  // 5.
  rgb.SetIconPoint(1, 0, 0x123456);
  EXPECT_EQ(rgb.data[3], 0x12);
  EXPECT_EQ(rgb.data[5], 0x56);
  EXPECT_EQ(rgb.GetIconPoint(1, 0), 0x123456u);
  Icon indexed(Icon::KindIndexed, 3, 3);
  // An indexed point keeps no bits above the low byte: 0x113 comes back as 0x13.
  indexed.SetIconPoint(2, 2, 0x113);
  EXPECT_EQ(indexed.GetIconPoint(2, 2), 0x13u);
}

TEST(IconPoints, BlankPicturesOutOfRangeAreEmpty) {
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 5}, {32768, 1}, {1, 32768}}) {
    Icon icon(Icon::KindIndexed, w, h);
    EXPECT_EQ(icon.data, nullptr);
    EXPECT_EQ(icon.width, 0);
    EXPECT_EQ(icon.GetIconPoint(0, 0), 0u);
    // Writing to a picture without data must do nothing, since there is no buffer behind it.
    icon.SetIconPoint(0, 0, 1);
  }
  Icon wrongKind(7, 4, 4);
  EXPECT_EQ(wrongKind.data, nullptr);
}

TEST(IconPoints, DefaultPictureIsTheQuestionMark) {
  Icon* q = Icon::IconLoadDefaultIcon();
  // Both calls return the same object, so a change made through one pointer shows through the
  // other.
  ASSERT_EQ(q, Icon::IconLoadDefaultIcon());
  EXPECT_EQ(q->width, 16);
  EXPECT_EQ(q->height, 16);
  EXPECT_EQ(q->kind, Icon::KindBitmap);
  EXPECT_EQ(q->colorCount, 2);
  EXPECT_EQ(q->palette[0], 0xFFFFFFu);
  EXPECT_EQ(q->staticData, 1);
  // Two bytes per row, lowest bit leftmost: row 1 is 0x80, 0x03, which sets pixels 7, 8 and 9.
  const unsigned char want[32] = {0x00, 0x00, 0x80, 0x03, 0xc0, 0x02, 0x30, 0x04, 0x10, 0x04, 0x00,
                                  0x04, 0x00, 0x02, 0x80, 0x01, 0x40, 0x00, 0x40, 0x00, 0x40, 0x02,
                                  0x80, 0x01, 0x00, 0x00, 0x80, 0x01, 0x80, 0x01, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(q->data, want, 32), 0);
}

TEST(IconSize, FitExactAndOtherModes) {
  struct Case {
    // Source size, requested size, mode and expected size. Mode 0 keeps the proportions and also
    // enlarges: 412x90 into 100x100 gives 90 * 100 / 412 = 21.8, rounded to 22. 1000x1 would round
    // to height 0 but is held at 1, and a requested width of 0 keeps the source size.
    int w, h, rw, rh, mode, nw, nh;
  };
  const Case cases[] = {
      {40, 20, 24, 24, 0, 24, 12}, {40, 20, 24, 24, 1, 24, 24}, {40, 20, 24, 24, 2, 24, 24},
      {10, 10, 24, 24, 0, 24, 24}, {12, 12, 24, 24, 0, 24, 24}, {412, 90, 100, 100, 0, 100, 22},
      {30, 40, 20, 20, 0, 15, 20}, {1000, 1, 24, 24, 0, 24, 1},  {40, 40, 0, 24, 0, 40, 40},
  };
  for (const Case& c : cases) {
    // Neither -1 is a possible result, so an output left unwritten fails the comparison.
    int nw = -1, nh = -1;
    Icon::calculateNewSize(c.w, c.h, c.rw, c.rh, &nw, &nh, static_cast<MotifIconConvertMode_t>(c.mode));
    EXPECT_EQ(nw, c.nw) << c.w << "x" << c.h << " mode " << c.mode;
    EXPECT_EQ(nh, c.nh) << c.w << "x" << c.h << " mode " << c.mode;
  }
}

TEST_F(IconFile, EveryKindSavesAndLoadsBack) {
  ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
  Icon bits(Icon::KindBitmap, 13, 3);
  Icon indexed(Icon::KindIndexed, 5, 4);
  Icon rgb(Icon::KindRgb, 3, 2);
  // The loop covers more than any of the three pictures holds and relies on SetIconPoint ignoring
  // points outside.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 13; ++x) {
      bits.SetIconPoint(x, y, (x * 7 + y) % 3 == 0);
      indexed.SetIconPoint(x, y, static_cast<unsigned>((x + y) % 20));
      rgb.SetIconPoint(x, y, static_cast<unsigned>(0x10203 * (x + 1) * (y + 2)));
    }
  // Count and palette entry are set by hand so that the round trip has palette data to preserve;
  // no pixel uses index 19.
  indexed.colorCount = 20;
  indexed.palette[19] = 0x000080;
  ASSERT_EQ(bits.IconSaveIcon("bits"), 1);
  ASSERT_EQ(indexed.IconSaveIcon("indexed"), 1);
  ASSERT_EQ(rgb.IconSaveIcon("rgb"), 1);
  // A picture without data and a missing name are both refused with 0.
  EXPECT_EQ(Icon().IconSaveIcon("empty"), 0);
  EXPECT_EQ(indexed.IconSaveIcon(nullptr), 0);
  for (Icon* want : {&bits, &indexed, &rgb}) {
    const char* name = want == &bits ? "bits" : want == &indexed ? "indexed" : "rgb";
    Icon got(name, 1);
    ASSERT_EQ(got.kind, want->kind) << name;
    ASSERT_EQ(got.width, want->width);
    ASSERT_EQ(got.height, want->height);
    EXPECT_EQ(std::memcmp(got.data, want->data, static_cast<std::size_t>(Icon::pixelBytes(got.kind, got.width, got.height))), 0);
    EXPECT_EQ(got.colorCount, want == &indexed ? 20 : 2);
  }
  EXPECT_EQ(Icon("indexed", 1).palette[19], 0x000080u);
  // The bitmap record: width, height and then the bits.
  int kind = 0, length = 0;
  IconLibrary* h = IconLibrary::IconLibReadOpen("bits", &kind, &length, 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(kind, IconLibrary::kKindBitmap);
  // 13 x 3 = 39 bits fill 5 bytes, because rows follow each other without padding; the 8 bytes
  // before them hold the two sizes.
  EXPECT_EQ(length, 8 + 5);
  IconLibrary::IconLibReadClose(h);
}

TEST_F(IconFile, XbmReader) {
  struct Case {
    const char* what;
    std::string text;
    // Zeros mean that the reader must reject the text.
    int w, h;
  };
  const std::string bits = "static unsigned char q_bits[] = {\n";
  const Case cases[] = {
      {"twelve by two", "#define q_width 12\n#define q_height 2\n" + bits + "   0xff, 0x0f, 0x01, 0x08};\n", 12, 2},
      {"data across lines, upper case", "#define q_width 12\n#define q_height 2\n" + bits + "0XFF,\n0x0F, 0x01,\n 0x08 };\n", 12, 2},
      {"short data", "#define q_width 12\n#define q_height 2\n" + bits + "0xff, 0x0f };\n", 12, 2},
      {"no width", "#define q_height 2\n" + bits + "0xff };\n", 0, 0},
      {"no height", "#define q_width 12\n" + bits + "0xff };\n", 0, 0},
      {"zero width", "#define q_width 0\n#define q_height 2\n" + bits + "0xff };\n", 0, 0},
      {"negative height", "#define q_width 8\n#define q_height -2\n" + bits + "0xff };\n", 0, 0},
      {"huge width", "#define q_width 99999999999\n#define q_height 2\n" + bits + "0xff };\n", 0, 0},
      {"no bits line", "#define q_width 8\n#define q_height 2\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeText("q.xbm", c.text);
    // With a null name the second argument is the path of an X bitmap file.
    Icon icon(nullptr, "q.xbm");
    EXPECT_EQ(icon.width, c.w);
    EXPECT_EQ(icon.height, c.h);
    if (c.w == 0) {
      EXPECT_EQ(icon.data, nullptr);
      continue;
    }
    EXPECT_EQ(icon.kind, Icon::KindBitmap);
    EXPECT_EQ(icon.colorCount, 2);
    // The file pads each row to whole bytes while the picture does not, so rows are repacked. Row
    // 0 is 0xff, 0x0f, twelve set pixels; row 1 is 0x01, 0x08, which sets x = 0 and x = 8 + 3 =
    // 11.
    for (int x = 0; x < 12; ++x) EXPECT_EQ(icon.GetIconPoint(x, 0), 1u) << x;
    // Data that ends early does not reject the picture: the row without bytes stays clear.
    bool shortData = std::string(c.what) == "short data";
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(icon.GetIconPoint(x, 1), !shortData && (x == 0 || x == 11) ? 1u : 0u) << x;
  }
  Icon missing(nullptr, "no-such.xbm");
  EXPECT_EQ(missing.width, 0);
}

TEST_F(IconFile, XbmAgreesWithImageMagick) {
  // An outside reader of the same format, on a bitmap shipped with X.
  const char* path = "/usr/include/X11/bitmaps/Excl";
  if (access(path, R_OK) != 0) GTEST_SKIP() << path;
  std::string cmd = std::string(ZQ_CONVERT) + " xbm:" + path + " -compress none pbm:excl.pbm";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::FILE* f = std::fopen("excl.pbm", "r");
  ASSERT_NE(f, nullptr);
  int w = 0, h = 0;
  ASSERT_EQ(std::fscanf(f, "P1 %d %d", &w, &h), 2);
  Icon icon(nullptr, path);
  ASSERT_EQ(icon.width, w);
  ASSERT_EQ(icon.height, h);
  int set = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int v = 0;
      // One digit at a time, because plain PBM may write its pixels without spaces between them. A
      // 1 is black, which matches a set bit.
      ASSERT_EQ(std::fscanf(f, " %1d", &v), 1);
      EXPECT_EQ(icon.GetIconPoint(x, y), static_cast<unsigned>(v)) << x << "," << y;
      set += v;
    }
  std::fclose(f);
  // Two blank pictures would agree as well, so a minimum of set pixels shows that something was
  // really compared.
  EXPECT_GT(set, 100);
}

}  // namespace
