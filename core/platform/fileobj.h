#pragma once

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

extern const sdbRow_t sdbVector[];

int fioOpen(fileSpec_t* spec, const Attrib* attrib, int mode, int flags, fioHandle_t** handle);
int fioRead(fioHandle_t* handle, unsigned char* buffer, uint32_t length, uint32_t* count);
int fioWrite(fioHandle_t* handle, const unsigned char* data, uint32_t length, uint32_t* count);
int fioGotoStart(fioHandle_t* handle);
int fioClose(fioHandle_t* handle);
int SearchVector(int type);

}
