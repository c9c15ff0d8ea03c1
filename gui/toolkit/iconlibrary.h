// The icon library: one file of named picture records, "icons.ncc" in the
// working directory, and a copy of the same bytes built into the program as
// icon_memory_datei. Reading uses the built-in copy unless it is absent (its
// first byte is 0) or the caller asks for the file; every change goes to the
// file.
//
// File layout, all integers 32-bit signed, least significant byte first:
//   0        8  magic "NCC-1701", no terminator
//   8        …  records, one after the other
//   end - 4  4  terminator 0
// Record, N = name length with its terminator, D = data length:
//   0        4  record length: bytes after this field, 12 + N + D
//   4        4  live length: bytes after this field, 8 + N + D; 0 = deleted
//   8        4  N, 1 to 104
//   12       N  name, zero-terminated; compared byte for byte
//   12 + N   4  kind: 77001 bitmap, 77002 indexed, 77003 RGB
//   16 + N   D  data, laid out by kind (icon.h)
// New records are always appended; at most one record of a name is live.
//
// Every length taken from a library is checked before it is used: a name
// length outside 1-104, a name without its terminator, a live length that
// does not cover its name and kind, a record length that does not cover its
// live length, or a read past the end marks the library damaged; a damaged
// library reads as ending there and is never written to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memalloc.h"

// The built-in copy: a compacted library and one extra 0 byte, and its size.
extern "C" char icon_memory_datei[];
extern "C" const std::size_t icon_memory_datei_size;

// Little-endian integers of the library's records.
inline void iconPutInt(unsigned char* p, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}
inline int32_t iconGetInt(const unsigned char* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t{p[i]} << (8 * i);
  return static_cast<int32_t>(u);
}

class IconLibrary : public MotifStorage {
 public:
  enum Mode { ModeRead = 0, ModeWrite = 1, ModeSearch = 2, ModeCreate = 3, ModeDelete = 4 };
  static constexpr int kKindBitmap = 77001;
  static constexpr int kKindIndexed = 77002;
  static constexpr int kKindRgb = 77003;
  static constexpr int kNameBuffer = 104;  // longest name with its terminator
  static constexpr const char* kFileName = "icons.ncc";

  explicit IconLibrary(int mode);
  ~IconLibrary() = default;
  IconLibrary(const IconLibrary&) = delete;
  IconLibrary& operator=(const IconLibrary&) = delete;

  // Handle operations. Each returns 1 on success, 0 on failure.
  void setMemoryRead(char allowed);
  // flags 0 with the built-in copy allowed and present reads the copy;
  // otherwise opens path (null: "icons.ncc") with the flags.
  int Open(int flags, const char* path);
  // Creates or empties path (null: "icons.ncc"), mode 0666 before the umask.
  int Create(const char* path);
  int Close();
  int CheckValid();
  int ReadInt(int* value);
  int ReadBytes(void* buffer, int n);
  int Seek(int offset, int whence);
  int WriteBytes(const void* buffer, int n);
  int WriteInt(int value);

  // Listing: the next live record's name (a buffer of kNameBuffer bytes),
  // kind and data length; 0 at the end or where the library is damaged.
  static IconLibrary* IconLibSearchOpen(char fromFile);
  int IconLibSearchNext(char* name, int* kind, int* dataLength);
  static void IconLibSearchClose(IconLibrary* handle);

  // Reading one record: the handle stands at its data; null when the name is
  // not there (or the library is damaged before it).
  static IconLibrary* IconLibReadOpen(const char* name, int* kind, int* dataLength, char fromFile);
  // Bytes read: at most n and at most what the record has left.
  int IconLibReadRead(void* buffer, int n);
  static void IconLibReadClose(IconLibrary* handle);

  // 1 when "icons.ncc" now holds an empty library.
  static int IconLibCreate();
  // Appends a record to the file; an old record of the name is marked
  // deleted only once the new one is complete (IconLibWriteClose).
  static IconLibrary* IconLibWriteOpen(const char* name, int kind);
  int IconLibWriteWrite(const void* buffer, int n);
  // Completes the record, closes and releases the handle: 1 when every write
  // of the record went through; otherwise the record is taken back and the
  // library stays as it was.
  static int IconLibWriteClose(IconLibrary* handle);
  // 1 when a live record of the name was marked deleted.
  static int IconLibDelete(const char* name);
  // Drops deleted records through a copy that is renamed over the library
  // once complete and synced; 1 on success, 0 with the library unchanged.
  static int IconLibReorg();
  // Compacts the library and writes it as the C source of icon_memory_datei.
  static int IconLibCreateCFile(const char* path);

  char inMemory = 0;
  char memoryDisabled = 0;
  int mode = ModeRead;
  const unsigned char* memoryBase = nullptr;
  int file = -1;
  int position = -1;
  int remaining = 0;
  int recordStart = 0;
  int recordLength = 0;
  // Bookkeeping of the checks: the size of the built-in copy, the offset of
  // the live-length field of the record a write replaces (0: none), whether a
  // write of the record failed, whether the library was found damaged.
  std::size_t memorySize = 0;
  int replacedLiveField = 0;
  char writeFailed = 0;
  char damaged = 0;

 private:
  // The record scan shared by reading, writing, deleting and compacting.
  struct Record {
    int start = 0;         // offset of the record-length field
    int recordLength = 0;  // 0: the terminator
    int liveLength = 0;
    int nameLength = 0;
    char name[kNameBuffer] = {};
  };
  // Reads the next record's header (and name when live); the handle then
  // stands behind the name, or behind the live length of a deleted record.
  // 0 at the terminator or where the library is damaged.
  int nextRecord(Record* r);
  // Moves behind the record read by nextRecord.
  int skipRest(const Record& r);
  int skipForward(int64_t n);
  // Scans a library opened for a change: the live-length field of the first
  // live record of name (0: none) and the terminator's offset; false when
  // the library is damaged or does not end at its terminator.
  bool scanForUpdate(const char* name, int* liveField, int* terminator);
  // A handle with the library open and its magic checked; null otherwise.
  static IconLibrary* openChecked(int mode, int flags, char fromFile);
  static IconLibrary* openForReading(int mode, char fromFile);
  static IconLibrary* openForUpdate(int mode);
  void release();
};
