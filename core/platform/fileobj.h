#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "attrib.h"
#include "objectname.h"
#include "lowio.h"
#include "transerrno.h"

extern "C" {

enum {
  FIO_HANDLE_MAGIC = 0x0F1E2D3C,
  FIO_STREAM_VERSION = 4,
  FIO_BLOCK_BUFFER = 64512,
  RC_FIO_BAD_VERSION = 150,
};

enum {
  FIO_ST_NO_ATTRIB = 0x01,
  FIO_ST_HANDLER_OPEN = 0x02,
  FIO_ST_LOWLEVEL_OPEN = 0x04,
  FIO_ST_VERSION_DONE = 0x08,
  FIO_ST_HEADER_DONE = 0x10,
  FIO_ST_NO_DATA_YET = 0x20,
  FIO_ST_END_SEEN = 0x40,     // the end block has arrived (write side)
};

struct fioHandle_t {
  uint32_t magic;
  uint16_t mode;
  Attrib attributes;
  int handlerIndex;
  uint32_t state;
  HlHandle_t* lowLevel;
  void* streamHandle;
  uint64_t remaining;
  unsigned char* blockBuffer;
  int bufferPos;
  unsigned char header[9];
  uint16_t headerVersion;
  uint16_t headerLength;
  int headerHeld;
  fileSpec_t* spec;
};

typedef int (*sdbOpen_t)(fileSpec_t* spec, const Attrib* attrib, int mode, zqUint64_t* size, void** stream,
                         void* lowLevel);
typedef int (*sdbRead_t)(void* stream, unsigned char* buffer, uint32_t length, uint32_t* count);
typedef int (*sdbWrite_t)(void* stream, const unsigned char* data, uint32_t length, uint32_t* count);
typedef int (*sdbClose_t)(void* stream);

struct sdbRow_t {
  int type;
  int appliesTo;    // 0 every object, 1 regular and special files, 2 directories
  int readMethod;   // 0 end of table, 1 skip, 2 direct, 3 buffered
  int writeMethod;  // 1 skip, 2 direct, 3 buffered
  sdbOpen_t open;
  sdbClose_t close;
  sdbRead_t read;
  sdbWrite_t write;
};

// The handlers in stream order, ended by the end row (read method 0); the
// skip row for block types without a handler follows it.
extern const sdbRow_t sdbVector[];

// Opens the object for its data stream in one FIO_MODE_* mode (flags unused);
// FIO_MODE_WRITE_READONLY makes a read-only file writable and writes it.
// Without attributes a reader reads them. 0 with *handle for fioClose (the names
// must outlive it); RC_FIO_TOO_LARGE, RC_FIO_EXISTS (create mode, the file
// exists), RC_ACCESS_DENIED, RC_NO_MEMORY, or the low level's error.
int fioOpen(fileSpec_t* spec, const Attrib* attrib, int mode, int flags, fioHandle_t** handle);
// As fioOpen for writing a regular file on fd, a new empty file the caller
// made (private, reached without a link) and hands over, so that it is not
// opened a second time by its name: the handle owns fd from here, also
// when the call fails.
int fioOpenFd(fileSpec_t* spec, const Attrib* attrib, int fd, fioHandle_t** handle);
// Fills buffer with the next bytes of the stream, *count of them (none for a
// buffer under 9 bytes). 0, RC_FINISHED when nothing is left,
// RC_WRONG_HANDLE, RC_ACCESS_DENIED (not open for reading), or a handler's
// error with *count the bytes filled before it.
int fioRead(fioHandle_t* handle, unsigned char* buffer, uint32_t length, uint32_t* count);
// Takes the next piece of a stream, of any size, and writes its blocks to the
// object; *count is the bytes consumed. 0, RC_WRONG_HANDLE, RC_ACCESS_DENIED,
// RC_FIO_BAD_VERSION, RC_UNEXPECTED for bytes after the end block, or a
// handler's error.
int fioWrite(fioHandle_t* handle, const unsigned char* data, uint32_t length, uint32_t* count);
// Back to the start of the stream, the object opened afresh; 0,
// RC_WRONG_HANDLE, or the low level's error.
int fioGotoStart(fioHandle_t* handle);
// The status of the object the handle holds open, from its descriptor, so
// that a reader can tell whether it changed while it was read: 0, the
// translated error, or RC_UNEXPECTED when no descriptor is open (a special
// file, a directory).
int fioStatOpen(const fioHandle_t* handle, struct stat* st);
// Closes and frees the handle (the names stay the caller's); a file written with
// no data block yet is made empty with its attributes. 0 or the low-level
// close's error; RC_WRONG_HANDLE frees nothing.
int fioClose(fioHandle_t* handle);
// The sdbVector row of a block type: the end row for type 0, the skip row
// for a type without a handler.
int SearchVector(int type);

}
