#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>

#include "attrib.h"
#include "zqtypes.h"
#include "objectname.h"

extern "C" {

enum {
  FIO_MODE_READ = 1,
  FIO_MODE_WRITE = 2,
  FIO_MODE_CREATE = 4,
  FIO_MODE_READ_LOCKED = 8,
  FIO_MODE_MFS_READ = 16,
  FIO_MODE_MFS_WRITE = 32,
  FIO_MODE_WRITE_READONLY = 64,
  FIO_MODE_DM_READ = 128,
  FIO_MODE_DM_WRITE = 256,
};

enum {
  RC_FIO_READ_IO = 152,
  RC_FIO_WRITE_IO = 165,
  RC_FIO_SOCKET = 172,
  RC_FIO_RECALLED = 830,
  HL_MAGIC = 0x11112222,
  FILE_STREAM_MAGIC = 0x0F1E2D3C,
  FILE_BLOCK_SIZE = 1024,
};

struct HlHandle_t {
  uint32_t magic;
  long seqNum;
  uint16_t mode;
  int openFlags;
  uint64_t rememberedSize;   // size found by the write check, 0 when none
  uint32_t state;            // 0x01 no attributes given
  Attrib attrib;
  void* dmHandle;            // data-management handle, unused here
  int specialMarker;
  int isSpecial;
  int fd;
  int truncated;             // opened with O_TRUNC (or created new)
  char path[1];              // the full path, allocated to its length
};

struct FileStream_t {
  uint32_t magic;
  long seqNum;
  uint64_t transferred;
  uint32_t state;            // 0x01 last piece was a hole, 0x02 special file
  void* specialHandle;
  int blockSize;
  HlHandle_t* hl;
};

// Opens the object's descriptor in one FIO_MODE_* mode (flags unused).
// Reading needs attrib; writing never goes through a link and makes a new
// file private (a special file gets its node, a directory nothing). *size,
// when given, is the attributes' size. 0 with *handle for HlClose; RC_BAD_ARG
// for another mode or a read without attributes, RC_FIO_SOCKET, RC_FIO_BUSY or
// RC_ACCESS_DENIED when a locked read meets a lock, or the translated error.
int HlOpen(fileSpec_t* spec, const Attrib* attrib, int mode, int flags, zqUint64_t* size, HlHandle_t** handle);
// As HlOpen for FIO_MODE_WRITE on fd, a new empty file the caller made
// (private, reached without a link) and hands over: the handle owns fd
// from here, also when the call fails.
int HlOpenFd(fileSpec_t* spec, const Attrib* attrib, int fd, zqUint64_t* size, HlHandle_t** handle);
// Closes the descriptor HlOpen opened (not the shared one of the MFS modes)
// and frees the handle; 0, RC_WRONG_HANDLE, or the translated close error.
int HlClose(HlHandle_t* handle);

// The file-data handler over an open low-level handle, which it does not
// own. Open: *stream for FileClose; a reader learns the data size in *size,
// and an empty file gives 0 and no stream. 0, RC_WRONG_HANDLE or RC_NO_MEMORY.
int FileOpen(fileSpec_t* spec, const Attrib* attrib, int mode, zqUint64_t* size, void** stream, void* lowLevel);
// At most length bytes into buffer, *count of them (0 at the end). 0,
// RC_WRONG_HANDLE, RC_ACCESS_DENIED, RC_FIO_RECALLED, RC_FIO_BUSY,
// RC_FIO_READ_IO, or the translated error; a set TT_RETURNRC test entry is
// returned at once.
int FileRead(void* stream, unsigned char* buffer, uint32_t length, uint32_t* count);
// Writes all length bytes (zero blocks of a sparse object as holes; the MFS
// mode no further than its data size); *count is length. 0, RC_WRONG_HANDLE,
// RC_ACCESS_DENIED, or the translated error; a set TT_RETURNRC test entry is
// returned at once.
int FileWrite(void* stream, const unsigned char* data, uint32_t length, uint32_t* count);
// Cuts a file rewritten in place to what was written, gives a file that ends
// in a hole its last byte, puts times, owner and mode on a written object,
// and frees the stream; 0, RC_WRONG_HANDLE, or the first translated error.
int FileClose(void* stream);

// 1 when sparse files are made and the piece holds only zero bytes, else 0.
int IsItSparse(const unsigned char* data, uint64_t position, uint32_t length);

// Thin wrappers over the descriptor and stream calls of the same names, for
// callers outside the object data stream. Each takes the arguments of its
// call and returns what it returns, with errno set as it sets it.

// open(2), always close-on-exec. A call that may create the file also
// refuses to follow a link at the name and creates it no wider than 0644.
int fioOpenG(const char* path, int flags, mode_t mode);
// close(2); the descriptor is gone whatever it reports.
int fioCloseG(int fd);
// read(2): at most n bytes, 0 at the end of the file.
ssize_t fioReadG(int fd, void* buf, size_t n);
// write(2): the bytes written, which may be fewer than n.
ssize_t fioWriteG(int fd, const void* buf, size_t n);
// lseek(2): the new offset, or -1.
off_t fioLseekG(int fd, off_t offset, int whence);

// fopen(3) with the modes "r", "w", "a" (each with '+', 'b' or 'x'), opened
// through fioOpenG: close-on-exec, and a file it creates follows no link and
// is no wider than 0644. NULL with EINVAL for any other mode.
FILE* fioFopen(const char* path, const char* mode);
// fclose(3); EOF with EINVAL for a null stream.
int fioFclose(FILE* stream);
// fread(3): whole items read; 0 with EINVAL for a null stream.
size_t fioFread(void* buf, size_t size, size_t count, FILE* stream);
// fwrite(3): whole items written; 0 with EINVAL for a null stream.
size_t fioFwrite(const void* buf, size_t size, size_t count, FILE* stream);
// fseek(3): 0, or -1 (EINVAL for a null stream).
int fioFseek(FILE* stream, long offset, int whence);
// fputs(3): a non-negative number, or EOF (EINVAL for a null stream).
int fioFputs(const char* text, FILE* stream);
// fgets(3): one line of at most size - 1 bytes, terminated; NULL at the end
// of the file, on an error, and (EINVAL) for a null stream or a size below 1.
char* fioFgets(char* buf, int size, FILE* stream);
// fflush(3); a null stream flushes every output stream, as fflush does.
int fioFflush(FILE* stream);

}
