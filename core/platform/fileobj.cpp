// The open object and its data stream: a version byte, then typed blocks
// with big-endian lengths, one per kind of content, ended by block type 0.

#include "fileobj.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fdutil.h"
#include "heap.h"
#include "restpath.h"
#include "trace.h"

// Turns a local object into a byte stream for backup and back again for restore. fioOpen or
// fioOpenFd makes a handle over a low-level open file; fioRead then walks the rows of sdbVector
// and wraps what each handler delivers in a typed block, while fioWrite parses blocks and passes
// their bytes to the matching handler. Both work in pieces of whatever size the caller has, so the
// handle's state bits, handlerIndex and remaining carry the position from one call to the next.
// fioGotoStart rewinds to the first byte, and fioClose must end every handle, since it also
// creates files for which no data block came.
static const char trSrcFile[] = "fileobj.cpp";

// Row order matters. fioRead starts at row 0 and stops at the all-zero row, as does the search in
// SearchVector, so the row behind it is reached only through kSkipRow. A new handler row goes
// before the zero row, and kEndRow and kSkipRow must then move with it.
const sdbRow_t sdbVector[] = {
    {2, 1, 2, 2, FileOpen, FileClose, FileRead, FileWrite},
    {0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr},
    {1, 0, 1, 1, nullptr, nullptr, nullptr, nullptr},
};

namespace {

constexpr int kEndRow = 1;
constexpr int kSkipRow = 2;

uint64_t u64(zqUint64_t v) { return (uint64_t{v.hi} << 32) | v.lo; }

using fdutil::get32;
using fdutil::put32;

bool goodHandle(const fioHandle_t* h) { return h && h->magic == FIO_HANDLE_MAGIC; }

// 0 stands for an object opened without attributes; applies and fioClose treat that like a file.
int objectKind(const fioHandle_t* h) {
  if (h->state & FIO_ST_NO_ATTRIB) return 0;
  return h->attributes.typeFlags & ATTR_KIND_MASK;
}

bool fileLike(int kind) { return kind == ATTR_KIND_FILE || kind == ATTR_KIND_SPECIAL; }

bool applies(const sdbRow_t& row, int kind) {
  if (row.appliesTo == 1) return kind == 0 || fileLike(kind);
  if (row.appliesTo == 2) return kind == ATTR_KIND_DIR;
  return true;
}

// Gives the handlers a null pointer, not the zeroed block inside the handle, when the caller
// supplied no attributes.
const Attrib* attribsOf(const fioHandle_t* h) { return (h->state & FIO_ST_NO_ATTRIB) ? nullptr : &h->attributes; }

void failTrace(int msg, int rc, const char* name) {
  if (Trace[TR_FILEOPS] || Trace[TR_GENERAL]) trNlsPrintf(trSrcFile, __LINE__, msg, rc, name ? name : "");
}

// Finds the close function through handlerIndex, so it must run before handlerIndex moves to
// another row. Does nothing when no handler is open, and clears the open bit even if the close
// fails, so a stream is not closed twice.
int closeHandler(fioHandle_t* h) {
  if (!(h->state & FIO_ST_HANDLER_OPEN)) return 0;
  const sdbRow_t& row = sdbVector[h->handlerIndex];
  int rc = row.close ? row.close(h->streamHandle) : 0;
  h->streamHandle = nullptr;
  h->state &= ~static_cast<uint32_t>(FIO_ST_HANDLER_OPEN);
  return rc;
}

// Opening and closing the file-data handler at once creates or truncates
// the file and puts its attributes on it.
int MakeEmptyFile(fioHandle_t* h) {
  const sdbRow_t& row = sdbVector[0];
  void* stream = nullptr;
  // Uses row 0 directly and keeps the stream in a local, leaving handlerIndex and the open bit
  // alone. It needs the low-level file, so it has to run before HlClose.
  int rc = row.open(h->spec, attribsOf(h), h->mode, nullptr, &stream, h->lowLevel);
  if (rc != 0) return rc;
  return stream ? row.close(stream) : 0;
}

// The zeroed memory is the start position: row 0, nothing remaining, no header bytes held. The
// attributes are copied, but spec is kept as a pointer and used by later reads, writes and closes,
// so it must outlive the handle.
fioHandle_t* newHandle(fileSpec_t* spec, const Attrib* a, int mode) {
  auto* h = static_cast<fioHandle_t*>(ZQV_CALLOC(1, sizeof(fioHandle_t)));
  if (!h) return nullptr;
  h->magic = FIO_HANDLE_MAGIC;
  h->mode = static_cast<uint16_t>(mode);
  h->state = FIO_ST_NO_DATA_YET;
  if (a) h->attributes = *a;
  else h->state |= FIO_ST_NO_ATTRIB;
  h->spec = spec;
  return h;
}

void freeHandle(fioHandle_t* h) {
  h->magic = 0xFFFFFFFFu;
  ZQV_FREE(h);
}

int openLowLevel(fioHandle_t* h) {
  zqUint64_t size{};
  int rc = HlOpen(h->spec, attribsOf(h), h->mode, 0, &size, &h->lowLevel);
  if (rc == 0) h->state |= FIO_ST_LOWLEVEL_OPEN;
  return rc;
}

}  // namespace

// With the present table, type 2 gives row 0, type 0 gives kEndRow, and a type such as 7 gives
// kSkipRow, whose blocks takeData consumes without writing.
int SearchVector(int type) {
  for (int i = 0; sdbVector[i].readMethod != 0; ++i)
    if (sdbVector[i].type == type) return i;
  return type == 0 ? kEndRow : kSkipRow;
}

// Checks access as the mode demands, makes the handle, then opens the low-level file. *handle
// stays null on every failure. Without attributes kind is 0, so the write and create branches skip
// their checks for files.
int fioOpen(fileSpec_t* spec, const Attrib* attrib, int mode, int flags, fioHandle_t** handle) {
  (void)flags;
  if (!handle) return RC_UNEXPECTED;
  *handle = nullptr;
  Attrib own{};
  const Attrib* a = attrib;
  const char* name = fmGetFullName(spec);
  if (!name) return RC_NO_MEMORY;
  int rc = 0;
  bool modeChanged = false;
  Attrib saved{};
  const int kind = a ? (a->typeFlags & ATTR_KIND_MASK) : 0;

  if (mode == FIO_MODE_READ || mode == FIO_MODE_READ_LOCKED) {
    if (!a) {
      if ((rc = fioGetAttrib(spec, &own, 1)) != 0) return rc;
      a = &own;
    }
    // The limit is 255 * 4 GiB = 1020 GiB; a file of exactly that size still passes.
    if (u64(a->size) > 0xFF00000000ull) {
      trLogPrintf(trSrcFile, __LINE__, TR_GENERAL,
                  "fioOpen(): File '%s' is too large to be backed up, size exceeds the maximum supported by the "
                  "filesystem.\n",
                  name);
      return RC_FIO_TOO_LARGE;
    }
    if ((rc = fioCheckFileAccess(spec, R_OK)) != 0) return rc;
  } else if (mode == FIO_MODE_WRITE) {
    if (fileLike(kind)) {
      // Only a refusal ends the open here. Other codes, such as a file that does not exist yet,
      // are dropped, because openLowLevel sets rc again.
      rc = fioCheckFileAccess(spec, W_OK);
      if (rc == RC_ACCESS_DENIED || rc == RC_FIO_ROOT_READONLY) return RC_ACCESS_DENIED;
    }
  } else if (mode == FIO_MODE_CREATE) {
    if (a) spec->nameSpace = fioGetNameSpace(a);
    struct stat st;
    if (fileLike(kind) && lstat(name, &st) == 0) return RC_FIO_EXISTS;
  } else if (mode == FIO_MODE_WRITE_READONLY) {
    if (fileLike(kind)) {
      rc = fioCheckFileAccess(spec, W_OK);
      if (rc == RC_ACCESS_DENIED || rc == RC_FIO_ROOT_READONLY) {
        // The attributes are saved before fioResetAttrib changes them, so that they can be put
        // back if the open fails further down.
        if (fioGetAttrib(spec, &saved, 1) != 0 || fioResetAttrib(spec) != 0) return RC_ACCESS_DENIED;
        modeChanged = true;
        fioCheckFileAccess(spec, W_OK);  // remembers the size for the open
      }
    }
    // From here on this is an ordinary write: the handle stores FIO_MODE_WRITE, the value fioWrite
    // and fioClose test for.
    mode = FIO_MODE_WRITE;
  }

  fioHandle_t* h = newHandle(spec, a, mode);
  if (!h) return RC_NO_MEMORY;

  rc = openLowLevel(h);
  // A missing parent directory is created and the open tried once more. If the path cannot be
  // made, the caller gets the first RC_NOT_FOUND.
  if (rc == RC_NOT_FOUND && (mode == FIO_MODE_WRITE || mode == FIO_MODE_CREATE)) {
    if (fioMkDirPath(spec, nullptr) == 0) rc = openLowLevel(h);
  }
  if (rc != 0) {
    if (modeChanged) FIOChgAttrib(spec, &saved);
    freeHandle(h);
    return rc;
  }
  *handle = h;
  return 0;
}

// Takes over fd: failures before HlOpenFd close it here, and from that call on this function
// leaves it alone. The handle is always in write mode.
int fioOpenFd(fileSpec_t* spec, const Attrib* attrib, int fd, fioHandle_t** handle) {
  if (!handle) {
    close(fd);
    return RC_UNEXPECTED;
  }
  *handle = nullptr;
  fioHandle_t* h = newHandle(spec, attrib, FIO_MODE_WRITE);
  if (!h) {
    close(fd);
    return RC_NO_MEMORY;
  }
  zqUint64_t size{};
  int rc = HlOpenFd(spec, attribsOf(h), fd, &size, &h->lowLevel);
  if (rc != 0) {
    freeHandle(h);
    return rc;
  }
  h->state |= FIO_ST_LOWLEVEL_OPEN;
  *handle = h;
  return 0;
}

// Example with 100 bytes of data and a 64-byte buffer, if the handler fills each request: the
// first call gives 1 version byte, 9 header bytes and 54 of data; the second gives the other 46
// and closes the handler; the third returns RC_FINISHED with a count of 0.
int fioRead(fioHandle_t* h, unsigned char* buffer, uint32_t length, uint32_t* count) {
  if (!count) return RC_UNEXPECTED;
  *count = 0;
  if (!goodHandle(h)) {
    failTrace(20524, RC_WRONG_HANDLE, nullptr);
    return RC_WRONG_HANDLE;
  }
  int mode = h->mode;
  if (!(mode == FIO_MODE_READ || mode == FIO_MODE_READ_LOCKED || mode == FIO_MODE_MFS_READ || mode == FIO_MODE_DM_READ))
    return RC_ACCESS_DENIED;
  // A header is never split, so a buffer under 9 bytes gets nothing, with return code 0. With
  // exactly 9, the first call returns the version byte alone and the second the header alone.
  if (length < 9) return 0;
  const int kind = objectKind(h);
  uint32_t pos = 0;
  bool atEnd = false;
  for (;;) {
    const sdbRow_t& row = sdbVector[h->handlerIndex];
    if (row.readMethod == 0) {
      atEnd = true;
      break;
    }
    if (!(h->state & FIO_ST_HANDLER_OPEN)) {
      if (!applies(row, kind) || row.readMethod == 1 || !row.open) {
        ++h->handlerIndex;
        continue;
      }
      if (length - pos < 9) break;
      zqUint64_t size{};
      void* stream = nullptr;
      int rc = row.open(h->spec, attribsOf(h), mode, &size, &stream, h->lowLevel);
      if (rc != 0) {
        failTrace(20525, rc, fmGetFullName(h->spec));
        *count = pos;
        return rc;
      }
      // No content means no block and no version byte: an empty file gives RC_FINISHED on the
      // first call.
      if (!stream || u64(size) == 0) {
        if (stream) row.close(stream);
        ++h->handlerIndex;
        continue;
      }
      h->streamHandle = stream;
      h->state |= FIO_ST_HANDLER_OPEN;
      h->remaining = u64(size);
    }
    if (!(h->state & FIO_ST_HEADER_DONE)) {
      if (!(h->state & FIO_ST_VERSION_DONE)) {
        buffer[pos++] = FIO_STREAM_VERSION;
        h->state |= FIO_ST_VERSION_DONE;
      }
      // A small buffer may carry the version byte alone; the header follows whole.
      if (length - pos < 9) break;
      buffer[pos] = static_cast<unsigned char>(row.type);
      put32(buffer + pos + 1, static_cast<uint32_t>(h->remaining >> 32));
      put32(buffer + pos + 5, static_cast<uint32_t>(h->remaining));
      pos += 9;
      h->state |= FIO_ST_HEADER_DONE;
    }
    bool ended = false;
    while (pos < length && h->remaining > 0) {
      uint64_t want = length - pos;
      if (want > h->remaining) want = h->remaining;
      uint32_t got = 0;
      int rc = row.read(h->streamHandle, buffer + pos, static_cast<uint32_t>(want), &got);
      if (rc == RC_FINISHED || (rc == 0 && got == 0)) {
        ended = true;
        break;
      }
      if (rc != 0) {
        failTrace(20525, rc, fmGetFullName(h->spec));
        *count = pos;
        return rc;
      }
      pos += got;
      h->remaining -= got;
    }
    // The handler, remaining and the header bit stay set, so the next call continues inside this
    // block without a second header.
    if (!ended && h->remaining > 0) break;  // the buffer is full
    if (h->remaining > 0) {
      // The file shrank: the block ends short of what its header announced.
      TRACE(TR_FILEOPS, "fioRead(): closed mechanism (%d) with %d.%d bytes remaining.\n", row.type,
            static_cast<int>(h->remaining >> 32), static_cast<int>(h->remaining & 0xFFFFFFFFu));
      h->remaining = 0;
    }
    int rc = closeHandler(h);
    h->state &= ~static_cast<uint32_t>(FIO_ST_HEADER_DONE);
    ++h->handlerIndex;
    if (rc != 0) {
      *count = pos;
      return rc;
    }
  }
  *count = pos;
  // Bytes delivered together with the end are reported as success first. handlerIndex stays on the
  // end row, so the following call returns RC_FINISHED.
  return pos > 0 || !atEnd ? 0 : RC_FINISHED;
}

namespace {

// The stream's version byte, which sets how long the block headers are.
int takeVersion(fioHandle_t* h, unsigned v, const char* name) {
  if (v < 1 || v > 4) {
    if (Trace[TR_FILEOPS] || Trace[TR_GENERAL]) trNlsPrintf(trSrcFile, __LINE__, 20527, name ? name : "");
    trNlsLogPrintf(trSrcFile, __LINE__, TR_GENERAL, 20527, name ? name : "");
    return RC_FIO_BAD_VERSION;
  }
  h->headerVersion = static_cast<uint16_t>(v);
  // Version 1 headers are a type byte and a 32-bit length; versions 2 to 4 carry a 64-bit length.
  h->headerLength = v == 1 ? 5 : 9;
  h->state |= FIO_ST_VERSION_DONE;
  return 0;
}

// A block header, gathered across calls (whole says when it is all there).
// Once it is whole, the handler of the block before closes when another one
// takes over, block type 0 ends the stream, and an object that gets no data
// block is made empty now.
int takeHeader(fioHandle_t* h, const unsigned char* data, uint32_t length, uint32_t& used, const char* name,
               bool& whole) {
  while (h->headerHeld < h->headerLength && used < length) h->header[h->headerHeld++] = data[used++];
  whole = h->headerHeld == h->headerLength;
  if (!whole) {
    TRACE(TR_FILEOPS, "fioWrite(): Incomplete Data Block Header, returning.\n");
    return 0;
  }
  h->headerHeld = 0;
  int type = h->header[0];
  // The high half comes first: length bytes 00 00 00 01 00 00 00 10 give 0x100000010, or
  // 4294967312.
  uint64_t blockLength = h->headerLength == 5
                             ? get32(h->header + 1)
                             : (uint64_t{get32(h->header + 1)} << 32) | get32(h->header + 5);
  int row = SearchVector(type);
  // Successive blocks for the same row keep their handler open, so their bytes go to one stream.
  // The old handler must close before handlerIndex is changed below.
  if ((h->state & FIO_ST_HANDLER_OPEN) && row != h->handlerIndex) {
    int rc = closeHandler(h);
    if (rc != 0) {
      failTrace(20528, rc, name);
      return rc;
    }
  }
  if (type == 0) {
    // FIO_ST_NO_DATA_YET is left as it is, so fioClose can still tell that no data block came.
    h->state |= FIO_ST_END_SEEN;
    return 0;
  }
  if (type == 2 || type == 14) {
    h->state &= ~static_cast<uint32_t>(FIO_ST_NO_DATA_YET);
  } else if (sdbVector[row].writeMethod != 1 && (h->state & FIO_ST_NO_DATA_YET) &&
             objectKind(h) == ATTR_KIND_FILE) {
    int rc = MakeEmptyFile(h);
    h->state &= ~static_cast<uint32_t>(FIO_ST_NO_DATA_YET);
    if (rc != 0) return rc;
  }
  h->handlerIndex = row;
  h->remaining = blockLength;
  h->state |= FIO_ST_HEADER_DONE;
  return 0;
}

// The block's bytes in this buffer, to its handler (opened at its first
// bytes); a block without a write method, and every block type we do not
// know, is consumed unwritten.
int takeData(fioHandle_t* h, const unsigned char* data, uint32_t length, uint32_t& used, const char* name) {
  const sdbRow_t& row = sdbVector[h->handlerIndex];
  // Limited to this block: bytes beyond it belong to the next header.
  uint64_t n = length - used;
  if (n > h->remaining) n = h->remaining;
  if (n > 0) {
    if (row.writeMethod == 2 && row.write) {
      if (!(h->state & FIO_ST_HANDLER_OPEN)) {
        void* stream = nullptr;
        int rc = row.open(h->spec, attribsOf(h), h->mode, nullptr, &stream, h->lowLevel);
        if (rc != 0) {
          failTrace(20529, rc, name);
          return rc;
        }
        h->streamHandle = stream;
        h->state |= FIO_ST_HANDLER_OPEN;
      }
      uint32_t done = 0;
      int rc = row.write(h->streamHandle, data + used, static_cast<uint32_t>(n), &done);
      if (rc != 0) {
        failTrace(20529, rc, name);
        return rc;
      }
      // The handler may take fewer bytes than offered; only those count, and the loop in fioWrite
      // offers the rest again.
      n = done;
    }
    used += static_cast<uint32_t>(n);
    h->remaining -= n;
  }
  // Also true at once for a block of length 0, so the next byte is read as a header.
  if (h->remaining == 0) h->state &= ~static_cast<uint32_t>(FIO_ST_HEADER_DONE);
  return 0;
}

}  // namespace

// Each pass of the loop consumes a version byte, header bytes or block bytes, as the state bits
// say, so the caller may cut the stream anywhere. *count tells how many bytes were used, on errors
// too.
int fioWrite(fioHandle_t* h, const unsigned char* data, uint32_t length, uint32_t* count) {
  if (!count) return RC_UNEXPECTED;
  *count = 0;
  if (!goodHandle(h)) {
    failTrace(20526, RC_WRONG_HANDLE, nullptr);
    return RC_WRONG_HANDLE;
  }
  if (!(h->mode == FIO_MODE_WRITE || h->mode == FIO_MODE_CREATE || h->mode == FIO_MODE_MFS_WRITE ||
        h->mode == FIO_MODE_DM_WRITE))
    return RC_ACCESS_DENIED;
  const char* name = fmGetFullName(h->spec);
  uint32_t used = 0;
  while (used < length) {
    if (h->state & FIO_ST_END_SEEN) {
      trLogPrintf(trSrcFile, __LINE__, TR_FILEOPS,
                  "fioWrite(): Unrecoverable error: %d Bytes left in receive buffer with a BLOCK_EOF sdb type.\n\n",
                  static_cast<int>(length - used));
      *count = used;
      return RC_UNEXPECTED;
    }
    int rc;
    if (!(h->state & FIO_ST_VERSION_DONE)) {
      rc = takeVersion(h, data[used], name);
      if (rc == 0) ++used;
    } else if (h->state & FIO_ST_HEADER_DONE) {
      rc = takeData(h, data, length, used, name);
    } else {
      bool whole = false;
      rc = takeHeader(h, data, length, used, name, whole);
      if (rc == 0 && !whole) break;
      // A whole header goes on to its block's bytes at once; the end block has none.
      if (rc == 0 && !(h->state & FIO_ST_END_SEEN)) rc = takeData(h, data, length, used, name);
    }
    if (rc != 0) {
      *count = used;
      return rc;
    }
  }
  *count = used;
  return 0;
}

// Closes and reopens the low-level file. If the reopening fails the handle still exists and still
// needs fioClose.
int fioGotoStart(fioHandle_t* h) {
  if (!goodHandle(h)) {
    failTrace(20530, RC_WRONG_HANDLE, nullptr);
    return RC_WRONG_HANDLE;
  }
  if (Trace[TR_FILEOPS]) trNlsPrintf(trSrcFile, __LINE__, 20531, fmGetFullName(h->spec));
  closeHandler(h);
  if (h->state & FIO_ST_LOWLEVEL_OPEN) HlClose(h->lowLevel);
  h->lowLevel = nullptr;
  // Only the no-attributes bit describes the object; the others describe the position. With them
  // cleared, the stream starts again with its version byte, for reading and writing alike.
  h->state &= FIO_ST_NO_ATTRIB;
  h->state |= FIO_ST_NO_DATA_YET;
  h->handlerIndex = 0;
  h->remaining = 0;
  h->headerHeld = 0;
  if (h->blockBuffer) ZQV_FREE(h->blockBuffer);
  h->blockBuffer = nullptr;
  h->bufferPos = 0;
  return openLowLevel(h);
}

// Asks the open descriptor, not the name, so the answer holds even if the name now leads to
// another file.
int fioStatOpen(const fioHandle_t* h, struct stat* st) {
  if (!goodHandle(h) || !st) return RC_WRONG_HANDLE;
  if (!(h->state & FIO_ST_LOWLEVEL_OPEN) || !h->lowLevel || h->lowLevel->fd < 0) return RC_UNEXPECTED;
  return fstat(h->lowLevel->fd, st) == 0 ? 0 : TransErrno(errno, "fstat");
}

int fioClose(fioHandle_t* h) {
  if (!goodHandle(h)) {
    failTrace(20532, RC_WRONG_HANDLE, nullptr);
    return RC_WRONG_HANDLE;
  }
  closeHandler(h);
  int emptyRc = 0;
  int kind = objectKind(h);
  // A restored file without data must still appear on disk. This comes after closeHandler and
  // before HlClose, because MakeEmptyFile works on the open low-level file. Directories are left
  // out.
  if ((h->mode == FIO_MODE_WRITE || h->mode == FIO_MODE_CREATE) && (h->state & FIO_ST_NO_DATA_YET) &&
      (kind == 0 || fileLike(kind)) && (h->state & FIO_ST_LOWLEVEL_OPEN))
    emptyRc = MakeEmptyFile(h);
  int rc = emptyRc;
  if (h->state & FIO_ST_LOWLEVEL_OPEN) rc = HlClose(h->lowLevel);
  if (h->blockBuffer) ZQV_FREE(h->blockBuffer);
  h->magic = 0xFFFFFFFFu;
  ZQV_FREE(h);
  return rc;
}
