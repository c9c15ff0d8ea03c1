// BMP import against files that ImageMagick writes: each depth the reader
// takes, widths that need row padding, and the files it must refuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bmpinfo.h"
#include "icon.h"
#include "iconlibrary.h"
#include "icontestlib.h"

namespace {

using icontest::Bytes;
using icontest::readFile;
using icontest::writeFile;

struct Colour {
  int r, g, b;
  unsigned index;  // the standard index the import must give it
};

// The fixed colours map onto themselves, except that exact cyan is the
// transparent index; a near cyan is cyan, and (100, 100, 100) is nearer to
// dark grey (distance 1200) than to grey (2352).
const std::vector<Colour> kColours = {
    {0, 0, 0, 2},         {255, 255, 255, 3},   {255, 0, 0, 4},       {0, 255, 0, 5},       {0, 0, 255, 6},
    {0, 255, 255, 0},     {255, 0, 255, 8},     {255, 255, 0, 9},     {80, 80, 80, 10},     {128, 128, 128, 11},
    {170, 170, 170, 12},  {255, 128, 128, 13},  {128, 255, 128, 14},  {128, 128, 255, 15},  {128, 255, 255, 16},
    {255, 255, 128, 17},  {255, 128, 255, 18},  {0, 0, 128, 19},      {0, 254, 255, 7},     {100, 100, 100, 10},
};

class BmpImport : public icontest::InTempDir {
 protected:
  // Writes a w x h picture cycling through the first n colours as a PPM,
  // and has ImageMagick turn it into a BMP with the given options.
  std::string make(const char* name, int w, int h, int n, const char* options) {
    std::string ppm = std::string(name) + ".ppm";
    std::FILE* f = std::fopen(ppm.c_str(), "w");
    std::fprintf(f, "P3\n%d %d\n255\n", w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Colour& c = kColours[static_cast<std::size_t>((x + y * w) % n)];
        std::fprintf(f, "%d %d %d\n", c.r, c.g, c.b);
      }
    std::fclose(f);
    std::string bmp = std::string(name) + ".bmp";
    std::string cmd = std::string(ZQ_CONVERT) + " " + ppm + " " + options + " BMP3:" + bmp;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return bmp;
  }
  // The file's pixels as ImageMagick reads them back, as standard indices:
  // an outside reader of the same file (it may have merged near colours).
  std::vector<unsigned> decoded(const std::string& bmp, int w, int h) {
    std::string cmd = std::string(ZQ_CONVERT) + " " + bmp + " -compress none ppm:back.ppm";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::vector<unsigned> out;
    std::FILE* f = std::fopen("back.ppm", "r");
    int fw = 0, fh = 0, max = 0;
    if (f == nullptr || std::fscanf(f, "P3 %d %d %d", &fw, &fh, &max) != 3 || fw != w || fh != h) {
      ADD_FAILURE() << "ImageMagick could not read " << bmp;
      if (f != nullptr) std::fclose(f);
      return out;
    }
    for (int i = 0; i < w * h; ++i) {
      int r = -1, g = -1, b = -1;
      EXPECT_EQ(std::fscanf(f, "%d %d %d", &r, &g, &b), 3);
      unsigned index = 99;
      for (const Colour& c : kColours)
        if (c.r == r && c.g == g && c.b == b) index = c.index;
      out.push_back(index);
    }
    std::fclose(f);
    return out;
  }
  static int header(const Bytes& file, std::size_t at, int width) {
    int v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | file[at + static_cast<std::size_t>(i)];
    return v;
  }
};

TEST_F(BmpImport, EachDepthMapsOntoTheStandardColours) {
  struct Case {
    int bits, w, h, n;
    const char* options;
    int stride;
  };
  const Case cases[] = {
      {1, 12, 3, 2, "-type Palette -compress None", 4},   // 2 bytes of bits padded to 4
      {1, 33, 2, 2, "-type Palette -compress None", 8},
      {4, 5, 4, 10, "-type Palette -compress None", 4},   // odd width: the last high nibble only
      {8, 3, 7, 20, "-type Palette -compress None", 4},
      {8, 4, 5, 20, "-type Palette -compress None", 4},
      {8, 5, 4, 20, "-type Palette -compress None", 8},
      {24, 3, 7, 20, "-type TrueColor -compress None", 12},
      {24, 4, 5, 20, "-type TrueColor -compress None", 12},
  };
  ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
  for (const Case& c : cases) {
    std::string name = "d" + std::to_string(c.bits) + "w" + std::to_string(c.w);
    SCOPED_TRACE(name);
    std::string bmp = make(name.c_str(), c.w, c.h, c.n, c.options);
    Bytes file = readFile(bmp);
    ASSERT_GE(file.size(), 54u);
    ASSERT_EQ(header(file, 28, 2), c.bits) << "ImageMagick chose another depth";
    ASSERT_EQ(header(file, 30, 4), 0);

    BMPInfoType reader;
    reader.setFileName(bmp.c_str());
    ASSERT_EQ(reader.analyze(), BMPInfoType::kOk);
    EXPECT_EQ(reader.bytesPerLine, c.stride);
    EXPECT_EQ(reader.type, c.bits == 24 ? 3 : 1);
    reader.close();

    ASSERT_EQ(Icon::AddBMPtoIcons(bmp.c_str(), name.c_str()), 1);
    Icon pic(name.c_str(), 1);
    ASSERT_EQ(pic.kind, Icon::KindIndexed);
    ASSERT_EQ(pic.width, c.w);
    ASSERT_EQ(pic.height, c.h);
    std::vector<unsigned> want = decoded(bmp, c.w, c.h);
    ASSERT_EQ(want.size(), static_cast<std::size_t>(c.w * c.h));
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) EXPECT_EQ(pic.GetIconPoint(x, y), want[static_cast<std::size_t>(y * c.w + x)]) << x << "," << y;
    if (c.bits == 24) {
      // Direct colours are the source's own: near cyan is cyan, exact cyan transparent.
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
          EXPECT_EQ(pic.GetIconPoint(x, y), kColours[static_cast<std::size_t>((x + y * c.w) % c.n)].index);
    }
    if (c.bits < 24) {
      // The file's colours are kept in the palette.
      for (int i = 0; i < c.n; ++i) {
        uint32_t rgb = static_cast<uint32_t>(kColours[static_cast<std::size_t>(i)].r << 16 |
                                             kColours[static_cast<std::size_t>(i)].g << 8 |
                                             kColours[static_cast<std::size_t>(i)].b);
        bool found = false;
        for (int k = 0; k < pic.colorCount; ++k) found = found || pic.palette[k] == rgb;
        EXPECT_TRUE(found) << std::hex << rgb;
      }
      EXPECT_EQ(pic.colorCount, reader.colorTableEntries);
    }
  }
}

TEST_F(BmpImport, RefusedFilesSaveNothing) {
  ASSERT_EQ(IconLibrary::IconLibCreate(), 1);
  Icon keep(Icon::KindIndexed, 2, 2);
  keep.SetIconPoint(1, 1, 5);
  for (const char* n : {"neg", "rle", "short", "notbmp", "missing", "deep", "hugewidth"}) ASSERT_EQ(keep.IconSaveIcon(n), 1);
  Bytes library = readFile("icons.ncc");

  std::string good = make("good", 5, 4, 20, "-type Palette -compress None");
  Bytes bytes = readFile(good);
  auto variant = [&](const char* name, std::size_t at, int32_t v) {
    Bytes b = bytes;
    iconPutInt(&b[at], v);
    writeFile(std::string(name) + ".bmp", b);
  };
  variant("neg", 22, -4);  // rows stored top first
  Bytes deep = bytes;
  deep[28] = 16;  // 16 bits per pixel, still uncompressed
  writeFile("deep.bmp", deep);
  variant("hugewidth", 18, 40000);
  Bytes shortFile(bytes.begin(), bytes.end() - 5);  // the top row cannot be read
  writeFile("short.bmp", shortFile);
  Bytes notBmp = bytes;
  notBmp[0] = 'X';
  writeFile("notbmp.bmp", notBmp);
  std::string rle = make("rle", 5, 4, 20, "-type Palette -compress RLE");
  ASSERT_EQ(header(readFile(rle), 30, 4), 1) << "ImageMagick wrote no compressed file";

  struct Case {
    const char* name;
    int analyze;
  };
  const Case cases[] = {
      {"neg", BMPInfoType::kOk},           {"rle", BMPInfoType::kUnsupported},
      {"short", BMPInfoType::kOk},         {"notbmp", BMPInfoType::kNotBmp},
      {"missing", BMPInfoType::kUnreadable}, {"deep", BMPInfoType::kUnsupported},
      {"hugewidth", BMPInfoType::kUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = std::string(c.name) + ".bmp";
    BMPInfoType reader;
    reader.setFileName(file.c_str());
    EXPECT_EQ(reader.analyze(), c.analyze);
    EXPECT_EQ(Icon::AddBMPtoIcons(file.c_str(), c.name), 0);
  }
  EXPECT_EQ(readFile("icons.ncc"), library);
  EXPECT_EQ(Icon::AddBMPtoIcons(good.c_str(), "good"), 1);
}

TEST_F(BmpImport, ReaderRestartsAndExpandsRows) {
  std::string bmp = make("rows", 12, 3, 2, "-type Palette -compress None");
  BMPInfoType reader;
  EXPECT_STREQ(reader.fileName, "empty-file");
  reader.setFileName(bmp.c_str());
  ASSERT_EQ(reader.analyze(), BMPInfoType::kOk);
  EXPECT_EQ(reader.width, 12);
  EXPECT_EQ(reader.actualLine, 2);
  EXPECT_EQ(reader.count, 2);
  for (int r = 0; r < 3; ++r) ASSERT_EQ(reader.readData(), BMPInfoType::kOk);
  EXPECT_EQ(reader.readData(), BMPInfoType::kUnreadable);
  ASSERT_EQ(reader.resetFile(), BMPInfoType::kOk);
  ASSERT_EQ(reader.readData(), BMPInfoType::kOk);  // the bottom row again
  EXPECT_EQ(reader.bufferSize, 12);
  // Bottom row y = 2: colours cycle from x + 24.
  for (int x = 0; x < 12; ++x) {
    const Colour& c = kColours[static_cast<std::size_t>((x + 24) % 2)];
    const unsigned char* e = reader.colorTable[reader.buffer[x]];
    EXPECT_EQ(e[0], c.r);
    EXPECT_EQ(e[2], c.b);
  }
}

}  // namespace
