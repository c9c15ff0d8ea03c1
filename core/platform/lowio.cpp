// Low-level handle and the file-data stream of the object data stream.

#include "lowio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "fdutil.h"
#include "fioseams.h"
#include "heap.h"
#include "trace.h"
#include "transerrno.h"

// Opens file system objects for a backup-style data stream, moves their bytes and finishes them
// with times, owner and mode. HlOpen or HlOpenFd yields a handle holding the descriptor and a copy
// of the attributes; FileOpen lays a stream over it, which FileRead or FileWrite use and FileClose
// ends. The stream only borrows the handle, so FileClose must run before HlClose. Stream state
// carries the byte count and whether the last piece was a hole, and FileClose relies on both to
// settle the file's length. The fio wrappers at the end are independent of handles and streams.
static const char trSrcFile[] = "lowio.cpp";

namespace {

long hlSeq = 0;
long fileSeq = 0;

// Joins the two 32-bit halves, so that hi 1 and lo 5 give 4294967301; z64 splits such a value
// again.
uint64_t u64(zqUint64_t v) { return (uint64_t{v.hi} << 32) | v.lo; }
zqUint64_t z64(uint64_t v) { return pkSet64(static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)); }

bool isReadMode(int mode) {
  return mode == FIO_MODE_READ || mode == FIO_MODE_READ_LOCKED || mode == FIO_MODE_MFS_READ || mode == FIO_MODE_DM_READ;
}
// FIO_MODE_WRITE_READONLY is not among these, so FileWrite answers RC_ACCESS_DENIED for a handle
// in that mode.
bool isWriteMode(int mode) {
  return mode == FIO_MODE_WRITE || mode == FIO_MODE_CREATE || mode == FIO_MODE_MFS_WRITE || mode == FIO_MODE_DM_WRITE;
}

// Both ends are tested first, which turns away most data pieces without a scan; the loop then
// covers only indexes 1 to n - 2. An empty piece counts as zero.
bool allZero(const unsigned char* p, std::size_t n) {
  if (n == 0) return true;
  if (p[0] || p[n - 1]) return false;
  for (std::size_t i = 1; i + 1 < n; ++i)
    if (p[i]) return false;
  return true;
}

// Sparse restore writes holes for zero pieces; the stored flags say the
// object came from a sparse file or from the old format.
bool sparseWanted(const HlHandle_t* hl) {
  // Without attributes the flags below are just zeroes from the allocation and say nothing about
  // the object, so such a handle gets its data written in full.
  if (hl->state & 0x01) return false;
  if (!(hl->attrib.flags & (unsigned{ATTR_FLAG_OLDFORMAT} | unsigned{ATTR_FLAG_SPARSE}))) return false;
  return fioOptMakeSparseFile() == 1;
}

// The nonzero result of the inner call is taken as an errno value and translated, so callers here
// see only return codes.
int writeAll(int fd, const unsigned char* p, std::size_t n) {
  int e = fdutil::writeAll(fd, p, n);
  return e ? TransErrno(e, "write") : 0;
}

// Moves the offset without writing. The gap reads as zeroes only where the file held no data
// before, and the file does not grow until something is written beyond it; FileClose takes care of
// a gap at the very end.
int skipForward(int fd, std::size_t n) {
  if (lseek(fd, static_cast<off_t>(n), SEEK_CUR) < 0) return TransErrno(errno, "lseek");
  return 0;
}

}  // namespace

namespace {

// The handle of an open descriptor (fd < 0 for objects that have none).
int makeHandle(const char* name, const Attrib* attrib, int mode, int oflags, uint64_t remembered, bool special,
               int fd, bool truncating, zqUint64_t* size, HlHandle_t** handle) {
  // The path is stored inside the handle's own block: path[1] is the start of an array of len + 1
  // bytes, so a name of 4 characters takes 5 bytes from the offset of path. One free releases
  // everything.
  std::size_t len = std::strlen(name);
  auto* h = static_cast<HlHandle_t*>(ZQV_CALLOC(1, offsetof(HlHandle_t, path) + len + 1));
  if (!h) {
    // The handle would have owned fd, so a failed allocation closes it here; the MFS descriptor is
    // shared and stays open.
    if (fd >= 0 && mode != FIO_MODE_MFS_READ && mode != FIO_MODE_MFS_WRITE) close(fd);
    return RC_NO_MEMORY;
  }
  h->magic = HL_MAGIC;
  h->seqNum = hlSeq++;
  h->mode = static_cast<uint16_t>(mode);
  h->openFlags = oflags;
  h->rememberedSize = remembered;
  // The attributes are copied, so the caller's record need not outlive this call. State bit 0x01
  // marks their absence, and sparseWanted, FileOpen and FileClose test it before they use the
  // copy.
  if (attrib) h->attrib = *attrib;
  else h->state |= 0x01;
  h->isSpecial = special ? 1 : 0;
  h->fd = fd;
  h->truncated = truncating ? 1 : 0;
  std::memcpy(h->path, name, len + 1);
  if (size) *size = attrib ? attrib->size : z64(0);
  TRACE(TR_FILEOPS, "HlOpen:    file successfully opened: seqNum = %ld\n", h->seqNum);
  *handle = h;
  return 0;
}

}  // namespace

int HlOpen(fileSpec_t* spec, const Attrib* attrib, int mode, int flags, zqUint64_t* size, HlHandle_t** handle) {
  (void)flags;
  if (!handle) return RC_UNEXPECTED;
  *handle = nullptr;
  const char* name = fmGetFullName(spec);
  if (!name) return RC_NO_MEMORY;
  const bool reading = isReadMode(mode);
  if (reading && !attrib) {
    TRACE(TR_FILEOPS, "HlOpen: Received a NULL attrib pointer\n");
    return RC_BAD_ARG;
  }

  int oflags = 0;
  bool truncating = false;
  uint64_t remembered = spec->sizeCheck ? u64(spec->rememberedSize) : 0;
  switch (mode) {
    case FIO_MODE_READ: case FIO_MODE_READ_LOCKED: case FIO_MODE_MFS_READ: case FIO_MODE_DM_READ:
      // Non-blocking, so that opening something like a FIFO does not wait for a writer.
      oflags = O_RDONLY | O_NONBLOCK;
      break;
    case FIO_MODE_WRITE: {
      oflags = O_WRONLY | O_CREAT | O_TRUNC;
      truncating = true;
      // The same test as sparseWanted, made here on the raw attributes because the handle does not
      // exist yet.
      bool sparse = attrib && (attrib->flags & (unsigned{ATTR_FLAG_OLDFORMAT} | unsigned{ATTR_FLAG_SPARSE})) && fioOptMakeSparseFile() == 1;
      // Skipped zero pieces would show the old file's bytes: only rewrite in
      // place when nothing will be skipped.
      if (spec->sizeCheck && attrib && !(attrib->flags & ATTR_FLAG_SPARSE) && !sparse) {
        uint64_t newSize = u64(attrib->size);
        // Rewriting in place needs new data at least as long as the old: 5000 remembered and 8000
        // new keeps the file, 3000 new truncates it. O_CREAT is left out too, so the file must
        // still exist at the open. If fewer bytes arrive than were remembered, FileClose cuts the
        // rest.
        if (newSize >= remembered && remembered < 1000000) {
          oflags = O_WRONLY;
          truncating = false;
        }
      }
      break;
    }
    case FIO_MODE_CREATE:
      oflags = O_WRONLY | O_CREAT | O_EXCL;
      truncating = true;
      break;
    case FIO_MODE_MFS_WRITE: case FIO_MODE_DM_WRITE:
      oflags = O_WRONLY;
      break;
    default:
      return RC_BAD_ARG;
  }
  TRACE(TR_FILEOPS, "HlOpen: Opening %s for %s...\n", name, reading ? "reading" : "writing");
  if (!reading) TRACE(TR_FILEOPS, "HlOpen: File will%s be truncated.\n", truncating ? "" : " not");

  int kind = attrib ? (attrib->typeFlags & ATTR_KIND_MASK) : 0;
  int fd = -1;
  bool special = false;
  // Special files keep fd at -1: they are made by name, FileRead reports end of data for them, and
  // FileWrite accepts bytes without storing them.
  if (kind == ATTR_KIND_SPECIAL) {
    special = true;
    if (S_ISSOCK(attrib->dep.mode)) return RC_FIO_SOCKET;
    if (mode == FIO_MODE_WRITE || mode == FIO_MODE_CREATE) {
      // mknod fails on an existing name, so plain write mode removes the old object first, and one
      // already gone is no error. Create mode skips this and lets mknod fail instead.
      if (mode == FIO_MODE_WRITE && unlink(name) != 0 && errno != ENOENT) return TransErrno(errno, "unlink");
      // The node starts private; its stored mode goes on after the owner.
      mode_t m = (attrib->dep.mode & S_IFMT) | 0600;
      if (mknod(name, m, makedev(attrib->dep.devMajor, attrib->dep.devMinor)) != 0) return TransErrno(errno, "mknod");
    }
  } else if (kind == ATTR_KIND_DIR && (mode == FIO_MODE_WRITE || mode == FIO_MODE_CREATE)) {
    // nothing to open
  } else if (mode == FIO_MODE_MFS_READ || mode == FIO_MODE_MFS_WRITE) {
    // This descriptor belongs to the option settings and is shared; neither makeHandle nor HlClose
    // closes it. A failed rewind before reading is only traced.
    fd = fioOptMfsDevFd();
    if (fd <= 0) return RC_UNEXPECTED;
    if (mode == FIO_MODE_MFS_READ && lseek(fd, 0, SEEK_SET) < 0)
      TRACE(TR_FILEOPS, "HLOpen cannot seek(1): %s\n", std::strerror(errno));
  } else if (mode == FIO_MODE_DM_READ || mode == FIO_MODE_DM_WRITE) {
    // the data-management interface has no routines here
  } else {
    // New files are private and never reached through a link.
    int extra = reading ? 0 : O_NOFOLLOW;
    // The 0600 matters only when the open creates the file; FileClose sets the stored mode once
    // the data is in place.
    fd = open(name, oflags | extra | O_CLOEXEC, 0600);
    if (fd < 0) return TransErrno(errno, "open");
    if (mode == FIO_MODE_READ_LOCKED && attrib->fsKind == 0) {
      struct flock lk {};
      // A read lock over the whole file, since length 0 reaches to the end however far it grows.
      // F_SETLK does not wait, so a conflicting lock is reported at once. The lock ends when this
      // process closes any descriptor of the file, not just this one.
      lk.l_type = F_RDLCK;
      lk.l_whence = SEEK_SET;
      lk.l_start = 0;
      lk.l_len = 0;
      if (fcntl(fd, F_SETLK, &lk) != 0) {
        int e = errno;
        close(fd);
        if (e == EAGAIN) return RC_FIO_BUSY;
        if (e == EACCES) return RC_ACCESS_DENIED;
        return TransErrno(e, "fcntl");
      }
    }
  }

  return makeHandle(name, attrib, mode, oflags, remembered, special, fd, truncating, size, handle);
}

// Each early failure closes fd, since ownership passed with the call. The remembered size is 0, so
// the shortening test in FileClose can never hold for this handle.
int HlOpenFd(fileSpec_t* spec, const Attrib* attrib, int fd, zqUint64_t* size, HlHandle_t** handle) {
  if (!handle) {
    close(fd);
    return RC_UNEXPECTED;
  }
  *handle = nullptr;
  const char* name = fmGetFullName(spec);
  if (!name) {
    close(fd);
    return RC_NO_MEMORY;
  }
  TRACE(TR_FILEOPS, "HlOpen: Opening %s for writing on descriptor %d...\n", name, fd);
  // Empty, as a file opened without truncation where nothing was found.
  return makeHandle(name, attrib, FIO_MODE_WRITE, O_WRONLY, 0, false, fd, false, size, handle);
}

int HlClose(HlHandle_t* h) {
  if (!h || h->magic != HL_MAGIC) return RC_WRONG_HANDLE;
  int rc = 0;
  // Only descriptors opened for this one handle are closed; the MFS one is shared, and special
  // files have none. A failing close still frees the handle, so the caller must not retry with it.
  bool owned = h->fd >= 0 && !h->isSpecial && h->mode != FIO_MODE_MFS_READ && h->mode != FIO_MODE_MFS_WRITE &&
               h->mode != FIO_MODE_DM_READ && h->mode != FIO_MODE_DM_WRITE;
  if (owned && close(h->fd) != 0) rc = TransErrno(errno, "close");
  h->magic = 0xFFFFFFFFu;
  ZQV_FREE(h);
  return rc;
}

// The mode given here decides only whether the size is reported and an empty object gets no
// stream. FileRead and FileWrite check the mode stored in the handle, so the two should agree.
int FileOpen(fileSpec_t* spec, const Attrib* attrib, int mode, zqUint64_t* size, void** stream, void* lowLevel) {
  (void)attrib;
  auto* hl = static_cast<HlHandle_t*>(lowLevel);
  if (!stream || !hl || hl->magic != HL_MAGIC) return RC_WRONG_HANDLE;
  *stream = nullptr;
  const bool reading = isReadMode(mode);
  if (reading) {
    // A handle without attributes has no known size and counts as empty for a reader.
    uint64_t n = (hl->state & 0x01) ? 0 : u64(hl->attrib.size);
    if (size) *size = z64(n);
    if (n == 0) return 0;
  }
  auto* s = static_cast<FileStream_t*>(ZQV_CALLOC(1, sizeof(FileStream_t)));
  if (!s) return RC_NO_MEMORY;
  s->magic = FILE_STREAM_MAGIC;
  s->seqNum = fileSeq++;
  s->blockSize = FILE_BLOCK_SIZE;
  s->hl = hl;
  if (hl->isSpecial) s->state |= 0x02;
  TRACE(TR_FILEOPS, "FileOpen: Opening %s for %s...\n", fmGetFullName(spec), reading ? "reading" : "writing");
  *stream = s;
  return 0;
}

// One read call per request, repeated only when a signal interrupts it, so a short count is normal
// and only a count of 0 with return code 0 means the end.
int FileRead(void* stream, unsigned char* buffer, uint32_t length, uint32_t* count) {
  auto* s = static_cast<FileStream_t*>(stream);
  if (!s || s->magic != FILE_STREAM_MAGIC) return RC_WRONG_HANDLE;
  *count = 0;
  if (trTestVec[TT_RETURNRC].set) return static_cast<int>(trTestVec[TT_RETURNRC].value);
  if (!isReadMode(s->hl->mode)) return RC_ACCESS_DENIED;
  if (s->hl->fd < 0) return 0;
  ssize_t r;
  do {
    r = read(s->hl->fd, buffer, length);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    int e = errno;
    // Two errno values get their own meaning before the general translation: ECONNABORTED is
    // reported as a recalled file and EINVAL as a busy one.
    if (e == ECONNABORTED) {
      TRACE(TR_FILEOPS, "FileRead: Received file accessed ECONNABORTED: %s\n", s->hl->path);
      return RC_FIO_RECALLED;
    }
    if (e == EINVAL) return RC_FIO_BUSY;
    int rc = TransErrno(e, "read");
    return rc == RC_FIO_IO_ERROR ? RC_FIO_READ_IO : rc;
  }
  *count = static_cast<uint32_t>(r);
  s->transferred += static_cast<uint64_t>(r);
  return 0;
}

int IsItSparse(const unsigned char* data, uint64_t position, uint32_t length) {
  (void)position;
  return fioOptMakeSparseFile() == 1 && allZero(data, length) ? 1 : 0;
}

// On failure *count stays 0 and the stream's byte count is not advanced, though part of the data
// may already be in the file. The offset and the count then disagree, so the write cannot simply
// be repeated.
int FileWrite(void* stream, const unsigned char* data, uint32_t length, uint32_t* count) {
  auto* s = static_cast<FileStream_t*>(stream);
  if (!s || s->magic != FILE_STREAM_MAGIC) return RC_WRONG_HANDLE;
  *count = 0;
  if (trTestVec[TT_RETURNRC].set) return static_cast<int>(trTestVec[TT_RETURNRC].value);
  HlHandle_t* hl = s->hl;
  if (!isWriteMode(hl->mode)) return RC_ACCESS_DENIED;
  if (hl->fd < 0) {  // a special file or a directory has no data to write
    *count = length;
    return 0;
  }
  const int fd = hl->fd;
  int rc = 0;
  if (hl->mode == FIO_MODE_MFS_WRITE) {
    uint64_t limit = fioOptMfsDataSize();
    // Bytes past the data size are skipped, not written. With a limit of 1000, 900 transferred and
    // a length of 300, room is 100: 100 bytes are written and 200 skipped. Once the limit is
    // passed, room stays 0 rather than wrapping below zero.
    uint64_t room = s->transferred < limit ? limit - s->transferred : 0;
    uint32_t now = room < length ? static_cast<uint32_t>(room) : length;
    if (now && (rc = writeAll(fd, data, now)) != 0) return rc;
    if (now < length) {
      TRACE(TR_FILEOPS, "FileWrite:   lseek to %lu \n", static_cast<unsigned long>(s->transferred + length));
      if ((rc = skipForward(fd, length - now)) != 0) return rc;
    }
  } else if (!sparseWanted(hl)) {
    if ((rc = writeAll(fd, data, length)) != 0) return rc;
  } else {
    const uint32_t bs = static_cast<uint32_t>(s->blockSize);
    // Holes are judged in blocks aligned to the object's data, not to the caller's buffers. With
    // 1500 bytes transferred and 1024-byte blocks, into is 476 and first is 548; a length of 2000
    // is then handled as 548, 1024 and 428 bytes.
    const uint32_t into = static_cast<uint32_t>(s->transferred % bs);
    uint32_t first = bs - into;
    if (first > length) first = length;
    uint32_t pos = 0;
    // The previous piece ended in a hole, so zeroes up to the block boundary just extend it; real
    // data there ends the hole and clears the bit.
    if (s->state & 0x01) {
      if (allZero(data, first)) {
        rc = skipForward(fd, first);
      } else {
        rc = writeAll(fd, data, first);
        s->state &= ~0x01u;
      }
      pos = first;
    } else if (into != 0 && length > first) {
      // The block already holds written data, so its remainder is written even when zero, which
      // brings the loop below to a block boundary.
      rc = writeAll(fd, data, first);
      pos = first;
    }
    while (rc == 0 && pos < length) {
      // The last piece may be shorter than a block and can still become a hole; the state bit then
      // tells the next call, or FileClose, that the file ends in one.
      uint32_t n = length - pos < bs ? length - pos : bs;
      if (allZero(data + pos, n)) {
        rc = skipForward(fd, n);
        s->state |= 0x01;
      } else {
        rc = writeAll(fd, data + pos, n);
        s->state &= ~0x01u;
      }
      pos += n;
    }
    if (rc != 0) return rc;
  }
  *count = length;
  s->transferred += length;
  return 0;
}

// The length is settled first, then times, owner and mode, because writing or truncating would
// change the modification time again. An error in the length steps does not stop the attributes or
// the release of the stream, and failures to set attributes are not reported.
int FileClose(void* stream) {
  auto* s = static_cast<FileStream_t*>(stream);
  if (!s || s->magic != FILE_STREAM_MAGIC) return RC_WRONG_HANDLE;
  HlHandle_t* hl = s->hl;
  const int fd = hl->fd;
  int rc = 0;
  // Only a file rewritten in place can keep an old tail: with 5000 bytes remembered and 3000
  // transferred, the last 2000 would be stale and are cut off.
  if (hl->mode == FIO_MODE_WRITE && !hl->truncated && fd >= 0 && s->transferred < hl->rememberedSize) {
    if (Trace[TR_FILEOPS]) {
      char got[24], want[24];
      std::snprintf(got, sizeof got, "%llu", static_cast<unsigned long long>(s->transferred));
      std::snprintf(want, sizeof want, "%llu", static_cast<unsigned long long>(hl->rememberedSize));
      trPrintf(trSrcFile, __LINE__, "FileClose: Bytes recieved %s does not match file size %s for file %s.\n", got,
               want, hl->path);
    }
    if (ftruncate(fd, static_cast<off_t>(s->transferred)) != 0) rc = TransErrno(errno, "ftruncate");
  }
  if (rc == 0 && (s->state & 0x01) && fd >= 0 && hl->mode != FIO_MODE_DM_WRITE) {
    // A file ending in a hole gets its last byte so that it has its length.
    static const unsigned char zero = 0;
    // The offset stands just past the hole. After 4096 bytes ending in a hole it steps back to
    // 4095 and writes one zero there, giving a file of exactly 4096 bytes.
    if (lseek(fd, -1, SEEK_CUR) < 0) {
      rc = TransErrno(errno, "lseek");
    } else if (write(fd, &zero, 1) != 1) {
      rc = TransErrno(errno, "write");
      if (rc == RC_FIO_IO_ERROR) rc = RC_FIO_WRITE_IO;
    }
  }
  if (rc == 0 && hl->mode == FIO_MODE_WRITE && fd >= 0 && sparseWanted(hl)) {
    // Written with holes, which are seeks: the file must be as long as the
    // data received, neither shorter nor longer.
    struct stat st;
    if (fstat(fd, &st) != 0) rc = TransErrno(errno, "fstat");
    else if (static_cast<uint64_t>(st.st_size) != s->transferred && ftruncate(fd, static_cast<off_t>(s->transferred)) != 0)
      rc = TransErrno(errno, "ftruncate");
  }
  int m = hl->mode;
  if ((m == FIO_MODE_WRITE || m == FIO_MODE_CREATE || m == FIO_MODE_WRITE_READONLY) && !(hl->state & 0x01)) {
    const Attrib& a = hl->attrib;
    struct timespec ts[2];
    ts[0].tv_sec = static_cast<time_t>(a.dep.atime);
    // UTIME_NOW makes the system ignore the seconds, so an object in the old format gets the
    // current time as its access time.
    ts[0].tv_nsec = (a.flags & ATTR_FLAG_OLDFORMAT) ? UTIME_NOW : 0;
    ts[1].tv_sec = static_cast<time_t>(a.dep.mtime);
    ts[1].tv_nsec = 0;
    // The owner before the mode; set-id bits only on a file that got its owner.
    bool ownerSet = false;
    uid_t euid = geteuid();
    mode_t mode = a.dep.mode & 07777;
    if (fd >= 0) {
      (void)futimens(fd, ts);
      // The change of owner is tried only by root or by the user who is the stored owner. It must
      // precede the mode, since a change of owner can clear set-id bits.
      if (euid == 0 || euid == a.dep.uid) ownerSet = fchown(fd, a.dep.uid, a.dep.gid) == 0;
      // Without the stored owner, a set-user-id bit would lend the rights of whoever restored the
      // file; 04755 becomes 0755.
      if (!ownerSet) mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID));
      (void)fchmod(fd, mode);
    } else {
      (void)utimensat(AT_FDCWD, hl->path, ts, AT_SYMLINK_NOFOLLOW);
      // With no descriptor, the same steps go by path, and lchown acts on a link itself rather
      // than on its target.
      if (euid == 0 || euid == a.dep.uid) ownerSet = lchown(hl->path, a.dep.uid, a.dep.gid) == 0;
      if (!ownerSet) mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID));
      (void)chmod(hl->path, mode);
    }
  }
  s->magic = 0xFFFFFFFFu;
  ZQV_FREE(s);
  return rc;
}

// ---------------------------------------------------------------- thin wrappers

int fioOpenG(const char* path, int flags, mode_t mode) {
  flags |= O_CLOEXEC;
  // A file the system makes is never made through a planted link, and
  // never readable by more than owner, group and world alike.
  if (flags & O_CREAT) {
    flags |= O_NOFOLLOW;
    // The mask only removes bits: 0666 becomes 0644 and 0600 stays as it is. The process's umask
    // may remove more.
    mode &= 0644;
  }
  return open(path, flags, mode);
}

int fioCloseG(int fd) { return close(fd); }

ssize_t fioReadG(int fd, void* buf, size_t n) { return read(fd, buf, n); }

ssize_t fioWriteG(int fd, const void* buf, size_t n) { return write(fd, buf, n); }

off_t fioLseekG(int fd, off_t offset, int whence) { return lseek(fd, offset, whence); }

// Turns the mode string into open flags, so that creation goes through fioOpenG, then wraps the
// descriptor in a stream. For example "w+x" opens with O_RDWR, O_CREAT, O_TRUNC and O_EXCL. An 'x'
// after 'r' is refused, as nothing would be created.
FILE* fioFopen(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  int rw = O_WRONLY;
  int flags;
  switch (mode[0]) {
    case 'r':
      rw = O_RDONLY;
      flags = 0;
      break;
    case 'w': flags = O_CREAT | O_TRUNC; break;
    case 'a': flags = O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  bool update = false;
  for (const char* m = mode + 1; *m; m++) {
    if (*m == '+') update = true;
    else if (*m == 'x' && mode[0] != 'r') flags |= O_EXCL;
    else if (*m != 'b') {
      errno = EINVAL;
      return nullptr;
    }
  }
  if (update) rw = O_RDWR;
  int fd = fioOpenG(path, rw | flags, 0644);
  if (fd < 0) return nullptr;
  // Only the letter and the '+' are passed on: O_TRUNC and O_EXCL have already done their work in
  // the open, and 'b' has no effect on this platform.
  const char streamMode[3] = {mode[0], update ? '+' : '\0', '\0'};
  FILE* f = fdopen(fd, streamMode);
  if (!f) {
    // close may change errno, and the caller should see the reason fdopen failed.
    const fdutil::ErrnoGuard keepErrno;
    close(fd);
  }
  return f;
}

namespace {

// A call the stream routines would crash on.
template <typename T>
T refuse(T result) {
  errno = EINVAL;
  return result;
}

}  // namespace

int fioFclose(FILE* stream) { return stream ? fclose(stream) : refuse(EOF); }

size_t fioFread(void* buf, size_t size, size_t count, FILE* stream) {
  return stream ? fread(buf, size, count, stream) : refuse(size_t{0});
}

size_t fioFwrite(const void* buf, size_t size, size_t count, FILE* stream) {
  return stream ? fwrite(buf, size, count, stream) : refuse(size_t{0});
}

int fioFseek(FILE* stream, long offset, int whence) {
  return stream ? fseek(stream, offset, whence) : refuse(-1);
}

int fioFputs(const char* text, FILE* stream) {
  return stream && text ? fputs(text, stream) : refuse(EOF);
}

char* fioFgets(char* buf, int size, FILE* stream) {
  // A size below 1 leaves no room even for the terminator, so it is refused along with null
  // pointers.
  if (!stream || !buf || size < 1) return refuse(static_cast<char*>(nullptr));
  return fgets(buf, size, stream);
}

int fioFflush(FILE* stream) { return fflush(stream); }
