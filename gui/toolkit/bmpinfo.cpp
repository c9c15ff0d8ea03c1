/*
 * Turns an uncompressed bitmap file into an icon, holding one row in memory at a time. Analysis
 * opens the file, checks the headers, loads the colour table and leaves the file position at the
 * first pixel row; each read then takes the next padded row and expands it into a pixel buffer the
 * reader owns. The file position is the sole record of which row comes next, so analysis must
 * succeed before rows are read, and starting over means analysing again. The import at the end
 * drives this sequence, turns the rows upright and replaces file colours by the nearest fixed
 * ones.
 */
#include "bmpinfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "icon.h"

namespace {

constexpr int kFileHeader = 14;
constexpr int kInfoHeader = 40;

// Built by shifts, so the result depends neither on the host's byte order nor on alignment. Bytes
// 36 04 00 00 (hex) give 0x436, that is 1078.
uint32_t le32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
// Sizes are signed in the file: four bytes FF (hex) give -1, which is how a negative height is
// recognised.
int32_t les32(const unsigned char* p) { return static_cast<int32_t>(le32(p)); }

// The standard colour index for a file colour: exact (0, 255, 255) is the
// transparent index 0, anything else the nearest fixed colour (ties to the
// lower index).
unsigned char standardIndex(int r, int g, int b) {
  if (r == 0 && g == 255 && b == 255) return 0;
  int best = 0;
  // Higher than any real distance between colours with components 0 to 255, at most 3 * 255 * 255
  // = 195075, so the first entry replaces it.
  long bestDistance = 16777215;
  for (int k = 0; k < 18; ++k) {
    long dr = r - default_colors[k][0];
    long dg = g - default_colors[k][1];
    long db = b - default_colors[k][2];
    long d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  // The 18 fixed colours follow two reserved indices, so a match yields 2 to 19 and index 1 is
  // never returned.
  return static_cast<unsigned char>(2 + best);
}

}  // namespace

BMPInfoType::BMPInfoType() { std::snprintf(fileName, sizeof fileName, "%s", "empty-file"); }

BMPInfoType::~BMPInfoType() {
  close();
  delete[] buffer;
  delete[] rowBuffer;
}

void BMPInfoType::setFileName(const char* name) {
  std::snprintf(fileName, sizeof fileName, "%s", name != nullptr ? name : "");
}

void BMPInfoType::setBuffer(char* b) {
  delete[] buffer;
  buffer = reinterpret_cast<unsigned char*>(b);
  bufferSize = 0;  // unknown: readData makes one of the size it needs
}

// The -1 marks the file as closed, so closing twice does nothing. Descriptor 0 is valid, hence the
// test for >= 0.
void BMPInfoType::close() {
  if (file >= 0) ::close(file);
  file = -1;
}

// read may deliver less than asked: if 25 of 40 bytes arrive, the next pass asks for 15 at p + 25.
// An interrupted call is repeated; end of file or another error gives 0, so a partial block counts
// as failure.
int BMPInfoType::readFully(void* to, int n) {
  auto* p = static_cast<unsigned char*>(to);
  for (int got = 0; got < n;) {
    ssize_t r = read(file, p + got, static_cast<std::size_t>(n - got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return 0;
    got += static_cast<int>(r);
  }
  return 1;
}

// Fields are stored before they are checked, so after a refusal they hold the rejected file's
// values. Callers must look at the result first.
int BMPInfoType::readHeaders() {
  unsigned char fh[kFileHeader];
  unsigned char ih[kInfoHeader];
  if (!readFully(fh, kFileHeader) || !readFully(ih, kInfoHeader)) return kUnreadable;
  if (fh[0] != 'B' || fh[1] != 'M') return kNotBmp;
  dataOffset = le32(fh + 10);
  uint32_t infoSize = le32(ih);
  width = les32(ih + 4);
  height = les32(ih + 8);
  bitsPerPixel = ih[14] | (ih[15] << 8);
  compression = les32(ih + 16);
  colors = les32(ih + 32);
  usedColors = les32(ih + 36);
  if (colors == 0) colors = 256;
  if (colors < 0) colors = 0;
  colorTableEntries = colors;
  if (infoSize < kInfoHeader || compression != 0 || (bitsPerPixel != 1 && bitsPerPixel != 4 &&
                                                     bitsPerPixel != 8 && bitsPerPixel != 24))
    return kUnsupported;
  // A negative width passes here; analyze sizes the row as 0 and readData refuses it. The lower
  // bound on height keeps its negation in holdsAllRows within int.
  if (width > Icon::kMaxSide || height > Icon::kMaxSide || height < -Icon::kMaxSide) return kUnsupported;
  if (bitsPerPixel < 24) {
    // The table size comes from the space between headers and pixels, not from the header's colour
    // count: offset 1078 with a 40-byte header gives (1078 - 40 - 14) / 4 = 256. The signed 64-bit
    // type lets an offset that is too small go negative and become 0; the upper limit is the size
    // of colorTable.
    int64_t entries = (int64_t{dataOffset} - infoSize - kFileHeader) / 4;
    if (entries < 0) entries = 0;
    if (entries > 256) entries = 256;
    // Only 40 bytes of the information header were read, so a longer one is skipped here to reach
    // the table.
    if (lseek(file, off_t{kFileHeader} + infoSize, SEEK_SET) < 0) return kUnreadable;
    for (int i = 0; i < entries; ++i) {
      unsigned char e[4];
      if (!readFully(e, 4)) return kUnreadable;
      colorTable[i][0] = e[2];
      colorTable[i][1] = e[1];
      colorTable[i][2] = e[0];
    }
    colorTableEntries = static_cast<int>(entries);
  }
  if (lseek(file, off_t{dataOffset}, SEEK_SET) < 0) return kUnreadable;
  return kOk;
}

// Can be called again for another file, since the old descriptor and row buffer are released. If
// the headers are refused, the descriptor stays open until close, the next analyze or the
// destructor.
int BMPInfoType::analyze() {
  close();
  file = open(fileName, O_RDONLY | O_CLOEXEC);
  if (file < 0) return kUnreadable;
  int rc = readHeaders();
  if (rc != kOk) return rc;
  // Bytes per expanded pixel: three colour components or one index.
  type = bitsPerPixel == 24 ? 3 : 1;
  int w = width > 0 ? width : 0;
  // Bits are rounded up to bytes, then to a multiple of 4. Ten pixels of 4 bits make 40 bits, 5
  // bytes, so count is 1 and bytesPerLine is 8. count is the remainder, not the number of padding
  // bytes.
  int64_t unpadded = (int64_t{w} * bitsPerPixel + 7) / 8;
  count = static_cast<int>(unpadded % 4);
  bytesPerLine = static_cast<int>((unpadded + 3) / 4 * 4);
  actualLine = height - 1;
  delete[] rowBuffer;
  rowBuffer = new ("BMPInfoType", "unsigned char", "row") unsigned char[bytesPerLine > 0 ? bytesPerLine : 1];
  return rowBuffer != nullptr ? kOk : kUnreadable;
}

bool BMPInfoType::holdsAllRows() const {
  struct stat st;
  int rows = height < 0 ? -height : height;
  // An 8-bit picture of 100 by 100 pixels at offset 1078 needs 1078 + 100 * 100 = 11078 bytes. The
  // 64-bit product cannot overflow.
  return file >= 0 && fstat(file, &st) == 0 && st.st_size >= dataOffset + int64_t{bytesPerLine} * rows;
}

// Reads readHeight rows from the current position, and each call overwrites the pixels of the one
// before. On failure the buffer may be partly filled.
int BMPInfoType::readData() {
  if (file < 0 || rowBuffer == nullptr || width < 1) return kUnreadable;
  int64_t size = int64_t{readHeight} * width * type;
  // A buffer that is large enough is reused from row to row; otherwise it is replaced.
  if (buffer == nullptr || bufferSize < size) {
    delete[] buffer;
    buffer = new ("BMPInfoType", "unsigned char", "pixels") unsigned char[static_cast<std::size_t>(size)];
    bufferSize = buffer != nullptr ? static_cast<int>(size) : 0;
    if (buffer == nullptr) return kUnreadable;
  }
  cursor = buffer;
  for (int row = 0; row < readHeight; ++row) {
    if (!readFully(rowBuffer, bytesPerLine)) return kUnreadable;
    for (int x = 0; x < width; ++x) {
      switch (bitsPerPixel) {
        // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
        case 1: *cursor++ = static_cast<unsigned char>((rowBuffer[x / 8] >> (7 - x % 8)) & 1); break;
        // The even pixel is the high half of the byte, the odd one the low half.
        case 4: *cursor++ = static_cast<unsigned char>(x % 2 == 0 ? rowBuffer[x / 2] >> 4 : rowBuffer[x / 2] & 0x0F); break;
        case 8: *cursor++ = rowBuffer[x]; break;
        // Just 24 bits remain, as readHeaders refuses other depths. The file's blue, green, red
        // order is reversed.
        default:
          *cursor++ = rowBuffer[3 * x + 2];
          *cursor++ = rowBuffer[3 * x + 1];
          *cursor++ = rowBuffer[3 * x];
          break;
      }
    }
  }
  return kOk;
}

// Repeats the whole analysis, so it can fail like analyze if the file has changed.
int BMPInfoType::resetFile() {
  close();
  return analyze();
}

void BMPInfoType::print() const {
  std::fprintf(stderr, "Filepointer = %d\n", file);
  std::fprintf(stderr, "Filename = <%s>\n", fileName);
  std::fprintf(stderr, "width = %d height = %d\n", width, height);
  std::fprintf(stderr, "bitsPerPixel= %d\n", bitsPerPixel);
  std::fprintf(stderr, "compression= %d\n", compression);
  std::fprintf(stderr, "colors= %d\n", colors);
  std::fprintf(stderr, "usedColors= %d\n", usedColors);
  std::fprintf(stderr, "type= %d\n", type);
  std::fprintf(stderr, "bytesPerLine = %d\n", bytesPerLine);
  std::fprintf(stderr, "actualLine= %d\n", actualLine);
  std::fprintf(stderr, "count = %d\n", count);
  std::fprintf(stderr, "readHeight=%d\n", readHeight);
  std::fprintf(stderr, "bufferSize = %d\n", bufferSize);
}

unsigned long BMPInfoType::get_long(const unsigned char* bytes) {
  uint32_t v;
  std::memcpy(&v, bytes, 4);
  return v;
}

// Returns 0 on failure, else what IconSaveIcon reports; reader and picture are freed on each path.
int Icon::AddBMPtoIcons(const char* bmpFile, const char* iconName) {
  auto* reader = new ("Icon", "BMPInfoType", "import") BMPInfoType;
  if (reader == nullptr) return 0;
  reader->setFileName(bmpFile);
  // A file stored top row first (negative height) is not imported, nor one
  // too short for the rows its header promises.
  if (reader->analyze() != BMPInfoType::kOk || reader->width < 1 || reader->height < 1 || !reader->holdsAllRows()) {
    delete reader;
    return 0;
  }
  auto* picture = new ("Icon", "Icon", "import") Icon(KindIndexed, reader->width, reader->height);
  if (picture == nullptr || picture->data == nullptr) {
    delete picture;
    delete reader;
    return 0;
  }
  picture->colorCount = reader->colorTableEntries > 256 ? 256 : reader->colorTableEntries;
  // Matches each table colour once instead of once per pixel. With 256 entries, any index byte is
  // within bounds, even one beyond the file's table.
  unsigned char map[256];
  for (int i = 0; i < 256; ++i) {
    const unsigned char* c = reader->colorTable[i];
    picture->palette[i] = (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
    // Entries beyond the file's table are black.
    map[i] = i < reader->colorTableEntries ? standardIndex(c[0], c[1], c[2]) : 2;
  }
  bool ok = true;
  for (int r = 0; ok && r < reader->height; ++r) {
    ok = reader->readData() == BMPInfoType::kOk;
    // The first row read is the bottom one: with height 32, r = 0 goes to y = 31.
    int y = reader->height - 1 - r;
    for (int x = 0; ok && x < reader->width; ++x) {
      const unsigned char* p = reader->buffer + static_cast<std::size_t>(x) * reader->type;
      // Direct colours take the nearest fixed colour themselves.
      unsigned value = reader->type == 3 ? standardIndex(p[0], p[1], p[2]) : map[*p];
      picture->SetIconPoint(x, y, value);
    }
  }
  // A row that fails to read ends the loop, and the incomplete picture is not saved.
  int saved = ok ? picture->IconSaveIcon(iconName) : 0;
  reader->close();
  delete picture;
  delete reader;
  return saved;
}
