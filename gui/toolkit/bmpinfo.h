// Reading Windows device-independent bitmap files (BMP) row by row, for
// importing pictures into the icon library (Icon::AddBMPtoIcons).
//
// File layout read, integers least significant byte first:
//   file header, 14 bytes: "BM", ..., bytes 10-13 offset of the pixel rows
//   information header, at least 40 bytes: 0-3 its size, 4-7 width,
//     8-11 height, 14-15 bits per pixel, 16-19 compression, 32-35 colours
//     used (0: 256), 36-39 important colours
//   colour table: 4-byte entries blue, green, red, reserved
//   pixel rows, bottom row first, each padded to a multiple of 4 bytes
// Read are uncompressed files of 1, 4, 8 or 24 bits per pixel, up to
// Icon::kMaxSide pixels each way; anything else is refused by analyze.
#pragma once

#include <cstdint>

#include "memalloc.h"

class BMPInfoType : public MotifStorage {
 public:
  BMPInfoType();
  ~BMPInfoType();
  BMPInfoType(const BMPInfoType&) = delete;
  BMPInfoType& operator=(const BMPInfoType&) = delete;

  // Results of analyze and readData.
  static constexpr int kOk = 0;
  static constexpr int kUnreadable = -1;    // cannot be opened, short header or row
  static constexpr int kNotBmp = -2;        // does not begin with "BM"
  static constexpr int kUnsupported = -3;   // compressed, another depth, or sizes out of range

  void setFileName(const char* name);
  // Hands a pixel buffer (from the tagged operator new[]) to the reader,
  // which then owns it.
  void setBuffer(char* buffer);
  // Opens the file and reads its headers and colour table.
  int analyze();
  // Reads and expands the next row: one byte per pixel (a colour index), or
  // red, green, blue for 24 bits per pixel.
  int readData();
  // Starts reading again at the first row.
  int resetFile();
  void close();
  void print() const;
  static unsigned long get_long(const unsigned char* bytes);

  unsigned char colorTable[256][3] = {};
  char fileName[256] = {};
  unsigned char* buffer = nullptr;
  unsigned char* cursor = nullptr;
  unsigned char* rowBuffer = nullptr;
  int width = 0;
  int height = 0;
  int file = -1;
  int bitsPerPixel = 0;
  int compression = 0;
  int colors = 0;
  int usedColors = 0;
  int colorTableEntries = 0;
  int type = 0;
  int bytesPerLine = 0;
  int actualLine = 0;
  int count = 0;
  int readHeight = 1;
  int bufferSize = 0;
  // Where the pixel rows start, and whether the file is long enough for all
  // of them (checked before a picture of that size is made).
  int64_t dataOffset = 0;
  bool holdsAllRows() const;

 private:
  int readHeaders();
  int readFully(void* to, int n);
};
