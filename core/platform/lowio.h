#pragma once

#include <cstdint>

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
  RC_FIO_BAD_MODE = 109,
  RC_FIO_READ_IO = 152,
  RC_FIO_WRITE_IO = 165,
  RC_FIO_SOCKET = 172,
  RC_FIO_RECALLED = 830,
  HL_MAGIC = 0x11112222,
  FILE_STREAM_MAGIC = 0x0F1E2D3C,
  FILE_BLOCK_SIZE = 1024,
  ATTR_FLAG_SPARSE = 0x80,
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

int HlOpen(fileSpec_t* spec, const Attrib* attrib, int mode, int flags, zqUint64_t* size, HlHandle_t** handle);
int HlClose(HlHandle_t* handle);

int FileOpen(fileSpec_t* spec, const Attrib* attrib, int mode, zqUint64_t* size, void** stream, void* lowLevel);
int FileRead(void* stream, unsigned char* buffer, uint32_t length, uint32_t* count);
int FileWrite(void* stream, const unsigned char* data, uint32_t length, uint32_t* count);
int FileClose(void* stream);

int IsItSparse(const unsigned char* data, uint64_t position, uint32_t length);

}
