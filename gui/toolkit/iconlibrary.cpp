/*
 * Keeps named pictures as length-prefixed records in one file and reads them back from that file
 * or from a byte array linked into the program. The open calls for searching, reading and updating
 * go through openChecked, which hands out a heap handle standing just behind the magic. From there
 * nextRecord reads a header, and its caller consumes the rest or calls skipRest, so that the next
 * call starts on a record boundary. The field position mirrors the file offset, and the offsets
 * used for updates come from it. An update scans the library first, then appends or patches single
 * length fields, syncing between steps. Handles end in release, which deletes them.
 */
#include "iconlibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "fdutil.h"

namespace {

constexpr char kMagic[8] = {'N', 'C', 'C', '-', '1', '7', '0', '1'};
constexpr int kCopyPiece = 500;

bool builtInPresent() { return icon_memory_datei_size > 0 && icon_memory_datei[0] != 0; }

// The strict comparison leaves room for the terminator: with a buffer of 104, the longest accepted
// name has 103 characters. Null and empty names are refused.
bool nameFits(const char* name) {
  return name != nullptr && name[0] != 0 && std::strlen(name) < static_cast<std::size_t>(IconLibrary::kNameBuffer);
}

// A rename is durable once the directory holding the entry is synced, not just the file.
// "icons.ncc" gives ".", "/x" gives "/", and "a/b" gives "a".
bool syncDirectoryOf(const char* path) {
  std::string dir = path;
  std::size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
  fdutil::Fd d(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return d.fd >= 0 && fsync(d.fd) == 0;
}

}  // namespace

// openChecked overwrites memoryDisabled, so this default matters for handles built without it.
IconLibrary::IconLibrary(int m) : memoryDisabled(m == ModeWrite || m == ModeCreate ? 1 : 0), mode(m) {}

void IconLibrary::setMemoryRead(char allowed) { memoryDisabled = allowed ? 0 : 1; }

int IconLibrary::Open(int flags, const char* path) {
  inMemory = 0;
  if (path == nullptr) path = kFileName;
  // The built-in copy needs flags of exactly O_RDONLY; any additional flag leads to the file. In
  // memory mode no descriptor is opened, so ReadBytes and Seek branch on inMemory.
  if (flags == O_RDONLY && !memoryDisabled && builtInPresent()) {
    inMemory = 1;
    memoryBase = reinterpret_cast<const unsigned char*>(icon_memory_datei);
    memorySize = icon_memory_datei_size;
    position = 0;
    return 1;
  }
  // Writers never follow a link planted in the library's place.
  int extra = (flags & O_ACCMODE) == O_RDONLY ? 0 : O_NOFOLLOW;
  file = open(path, flags | extra | O_CLOEXEC, 0);
  if (file < 0) return 0;
  position = 0;
  return 1;
}

int IconLibrary::Create(const char* path) {
  inMemory = 0;
  if (path == nullptr) path = kFileName;
  file = open(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (file < 0) return 0;
  position = 0;
  return 1;
}

// A handle on the built-in copy holds no descriptor and gets 0 here; release ignores the result.
int IconLibrary::Close() {
  inMemory = 0;
  if (file < 0) return 0;
  close(file);
  file = -1;
  return 1;
}

// Reads from the current position, so it must come straight after Open. On success the handle
// stands at offset 8, where the first record or the terminator begins.
int IconLibrary::CheckValid() {
  char magic[sizeof kMagic];
  return ReadBytes(magic, sizeof magic) && std::memcmp(magic, kMagic, sizeof kMagic) == 0;
}

int IconLibrary::ReadInt(int* value) {
  *value = 0;
  unsigned char b[4];
  if (!ReadBytes(b, 4)) return 0;
  *value = iconGetInt(b);
  return 1;
}

// Delivers all n bytes or fails. After a failed file read, position has not advanced although the
// descriptor may have, so the caller has to give up or seek to an absolute offset before going on.
int IconLibrary::ReadBytes(void* buffer, int n) {
  if (n < 0 || position < 0) return 0;
  if (inMemory) {
    if (static_cast<std::size_t>(position) + static_cast<std::size_t>(n) > memorySize) return 0;
    std::memcpy(buffer, memoryBase + position, static_cast<std::size_t>(n));
    position += n;
    return 1;
  }
  // Written as a subtraction because position + n could overflow an int.
  if (file < 0 || position > INT_MAX - n) return 0;
  auto* p = static_cast<unsigned char*>(buffer);
  int got = 0;
  // read may deliver less than asked, so it is repeated until n bytes are there. An interrupted
  // call is retried; end of file before n bytes counts as failure.
  while (got < n) {
    ssize_t r = read(file, p + got, static_cast<std::size_t>(n - got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return 0;
    got += static_cast<int>(r);
  }
  position += n;
  return 1;
}

int IconLibrary::Seek(int offset, int whence) {
  if (inMemory) {
    int64_t to = whence == SEEK_SET ? offset : int64_t{position} + offset;
    if (to < 0 || static_cast<std::size_t>(to) > memorySize) return 0;
    position = static_cast<int>(to);
    return 1;
  }
  if (file < 0) return 0;
  int how = whence == 0 ? SEEK_SET : (whence == 1 ? SEEK_CUR : SEEK_END);
  // lseek accepts offsets beyond the end of a file, so a record length pointing there is noticed
  // at the next read, not here.
  off_t to = lseek(file, offset, how);
  if (to < 0 || to > INT_MAX) return 0;
  position = static_cast<int>(to);
  return 1;
}

// position moves on after a complete write; after a failure it no longer tells how far the file
// was written.
int IconLibrary::WriteBytes(const void* buffer, int n) {
  if (file < 0 || n < 0 || position < 0 || position > INT_MAX - n) return 0;
  if (fdutil::writeAll(file, buffer, static_cast<std::size_t>(n)) != 0) return 0;
  position += n;
  return 1;
}

int IconLibrary::WriteInt(int value) {
  unsigned char b[4];
  iconPutInt(b, value);
  return WriteBytes(b, 4);
}

// The sum is formed in 64 bits, so a large length cannot wrap. The bound also guarantees that n
// fits the int that Seek takes.
int IconLibrary::skipForward(int64_t n) {
  if (n < 0 || int64_t{position} + n > INT_MAX) return 0;
  return Seek(static_cast<int>(n), 1);
}

// Sets start before reading anything, so when the scan stops at the terminator, start is the
// terminator's offset; scanForUpdate relies on this. A 0 result means either a regular end or
// damage, and the damaged field tells them apart.
int IconLibrary::nextRecord(Record* r) {
  r->start = position;
  r->liveLength = 0;
  r->nameLength = 0;
  r->name[0] = 0;
  if (!ReadInt(&r->recordLength)) {
    damaged = 1;  // a complete library always ends in its terminator
    return 0;
  }
  if (r->recordLength == 0) return 0;
  if (r->recordLength < 4 || !ReadInt(&r->liveLength)) {
    damaged = 1;
    return 0;
  }
  // A deleted record keeps its record length, which is how skipRest can still step over it.
  if (r->liveLength <= 0) return 1;
  // The order matters: nameLength is limited to the buffer size before ReadBytes fills r->name,
  // and is at least 1 before the last byte is tested. The 8 covers the name length and kind
  // fields, so a 3-byte name needs a live length of at least 11.
  if (r->liveLength > r->recordLength - 4 || !ReadInt(&r->nameLength) || r->nameLength < 1 ||
      r->nameLength > kNameBuffer || r->liveLength < 8 + r->nameLength || !ReadBytes(r->name, r->nameLength) ||
      r->name[r->nameLength - 1] != 0 || std::memchr(r->name, 0, static_cast<std::size_t>(r->nameLength - 1))) {
    // A 0 byte before the name's end would list it under a name that no
    // read or write finds: the record is damaged.
    damaged = 1;
    return 0;
  }
  return 1;
}

int IconLibrary::skipRest(const Record& r) {
  // Subtracts what nextRecord has already consumed after the record length field. For a live
  // record of length 25 with a 3-byte name, 25 - 8 - 3 = 14 bytes remain: 4 of kind and 10 of
  // data. For a deleted one just the live length field has been read.
  int64_t rest = r.liveLength > 0 ? int64_t{r.recordLength} - 8 - r.nameLength : int64_t{r.recordLength} - 4;
  if (!skipForward(rest)) {
    damaged = 1;
    return 0;
  }
  return 1;
}

// The defaulted destructor does not close the descriptor, so an open handle must end here and not
// in a plain delete. The handle is gone afterwards.
void IconLibrary::release() {
  Close();
  delete this;
}

IconLibrary* IconLibrary::openChecked(int m, int flags, char fromFile) {
  auto* h = new ("IconLibrary", "IconLibrary", "handle") IconLibrary(m);
  if (h == nullptr) return nullptr;
  h->memoryDisabled = fromFile ? 1 : 0;
  if (!h->Open(flags, nullptr)) {
    delete h;
    return nullptr;
  }
  if (!h->CheckValid()) {
    h->release();
    return nullptr;
  }
  return h;
}

IconLibrary* IconLibrary::openForReading(int m, char fromFile) { return openChecked(m, O_RDONLY, fromFile); }

// Changes always go to the file.
IconLibrary* IconLibrary::openForUpdate(int m) { return openChecked(m, O_RDWR, 1); }

IconLibrary* IconLibrary::IconLibSearchOpen(char fromFile) { return openForReading(ModeSearch, fromFile); }

// Leaves the handle at the next record, so repeated calls walk the library. At the end the outputs
// are an empty name and zeros.
int IconLibrary::IconLibSearchNext(char* name, int* kind, int* dataLength) {
  name[0] = 0;
  *kind = 0;
  *dataLength = 0;
  Record r;
  while (nextRecord(&r)) {
    if (r.liveLength <= 0) {
      if (!skipRest(r)) return 0;
      continue;
    }
    int k = 0;
    if (!ReadInt(&k)) {
      damaged = 1;
      return 0;
    }
    // 12 instead of the 8 in skipRest, since the kind has been read as well.
    if (!skipForward(int64_t{r.recordLength} - 12 - r.nameLength)) {
      damaged = 1;
      return 0;
    }
    std::memcpy(name, r.name, static_cast<std::size_t>(r.nameLength));
    *kind = k;
    *dataLength = r.liveLength - r.nameLength - 8;
    return 1;
  }
  return 0;
}

void IconLibrary::IconLibSearchClose(IconLibrary* handle) {
  if (handle != nullptr) handle->release();
}

IconLibrary* IconLibrary::IconLibReadOpen(const char* name, int* kind, int* dataLength, char fromFile) {
  *dataLength = 0;
  if (!nameFits(name)) return nullptr;
  IconLibrary* h = openForReading(ModeRead, fromFile);
  if (h == nullptr) return nullptr;
  // The stored name length counts the terminator, so the comparison includes it and "ab" cannot
  // match "abc".
  int wanted = static_cast<int>(std::strlen(name)) + 1;
  Record r;
  while (h->nextRecord(&r)) {
    if (r.liveLength > 0 && r.nameLength == wanted && std::memcmp(r.name, name, static_cast<std::size_t>(wanted)) == 0) {
      // Reading the kind puts the handle at the first data byte, where IconLibReadRead continues.
      // remaining is the live length without name length field, name and kind: 21 - 3 - 8 = 10.
      if (!h->ReadInt(kind)) break;
      *dataLength = h->remaining = r.liveLength - r.nameLength - 8;
      return h;
    }
    if (!h->skipRest(r)) break;
  }
  h->release();
  return nullptr;
}

int IconLibrary::IconLibReadRead(void* buffer, int n) {
  if (mode != ModeRead || n <= 0) return 0;
  // Capping at remaining keeps a large request from running into the next record; once the data is
  // used up the result is 0.
  int take = n < remaining ? n : remaining;
  if (take <= 0 || !ReadBytes(buffer, take)) return 0;
  remaining -= take;
  return take;
}

void IconLibrary::IconLibReadClose(IconLibrary* handle) {
  if (handle != nullptr) handle->release();
}

int IconLibrary::IconLibCreate() {
  auto* h = new ("IconLibrary", "IconLibrary", "create") IconLibrary(ModeCreate);
  if (h == nullptr) return 0;
  // An empty library is 12 bytes: the magic and a terminator. Create has already emptied an
  // existing file by then.
  int ok = h->Create(nullptr) && h->WriteBytes(kMagic, sizeof kMagic) && h->WriteInt(0);
  h->release();
  return ok;
}

bool IconLibrary::scanForUpdate(const char* name, int* liveField, int* terminator) {
  // The whole library is scanned, so that a damaged one is never changed
  // and the terminator is known to be the file's last four bytes.
  *liveField = 0;
  int n = static_cast<int>(std::strlen(name)) + 1;
  Record r;
  while (nextRecord(&r)) {
    // The first live match is kept. Records start at offset 8 or later, so 0 is free to mean that
    // none was found.
    if (*liveField == 0 && r.liveLength > 0 && r.nameLength == n &&
        std::memcmp(r.name, name, static_cast<std::size_t>(n)) == 0)
      *liveField = r.start + 4;
    if (!skipRest(r)) break;
  }
  *terminator = r.start;
  // Seeks to the end of the file, which is also where IconLibWriteOpen starts appending.
  return !damaged && Seek(0, 2) && position == r.start + 4;
}

IconLibrary* IconLibrary::IconLibWriteOpen(const char* name, int kind) {
  if (!nameFits(name)) return nullptr;
  IconLibrary* h = openForUpdate(ModeWrite);
  if (h == nullptr) return nullptr;
  int n = static_cast<int>(std::strlen(name)) + 1;
  int terminator = 0;
  if (!h->scanForUpdate(name, &h->replacedLiveField, &terminator)) {
    h->release();
    return nullptr;
  }
  h->recordStart = terminator;
  // Counts the bytes after the record length field: live length, name length, name and kind. A
  // 2-character name has n = 3 and starts at 15; 10 data bytes raise it to 25.
  h->recordLength = 4 + 4 + n + 4;
  // Writing begins behind the old terminator, whose four bytes later become this record's length
  // field. Until then readers stop there and do not see the new bytes. The first 0 holds the place
  // of the live length.
  if (!h->WriteInt(0) || !h->WriteInt(n) || !h->WriteBytes(name, n) || !h->WriteInt(kind)) {
    if (ftruncate(h->file, terminator + 4) != 0) {
      // The old terminator still ends the library; the tail is unreachable.
    }
    h->release();
    return nullptr;
  }
  return h;
}

int IconLibrary::IconLibWriteWrite(const void* buffer, int n) {
  if (mode != ModeWrite || writeFailed || n < 0) return 0;
  // A failure is remembered in writeFailed, so later writes are refused and IconLibWriteClose
  // takes the record back. The 4 keeps recordLength clear of INT_MAX.
  if (recordLength > INT_MAX - 4 - n || !WriteBytes(buffer, n)) {
    writeFailed = 1;
    return 0;
  }
  recordLength += n;
  return n;
}

int IconLibrary::IconLibWriteClose(IconLibrary* h) {
  if (h == nullptr) return 0;
  if (h->mode != ModeWrite) {
    h->release();
    return 0;
  }
  // The new record is complete and on disk before the old terminator turns
  // into its length, and only then is the old record marked deleted: a
  // failure at any step leaves the library as it was, or holding both.
  bool ok = !h->writeFailed && h->WriteInt(0) && fsync(h->file) == 0 && h->Seek(h->recordStart + 4, 0) &&
            h->WriteInt(h->recordLength - 4) && fsync(h->file) == 0 && h->Seek(h->recordStart, 0) &&
            h->WriteInt(h->recordLength) && fsync(h->file) == 0;
  if (!ok) {
    // Restores the terminator before cutting the file behind it, so that the library ends where it
    // did before IconLibWriteOpen.
    if (h->Seek(h->recordStart, 0) && h->WriteInt(0) && ftruncate(h->file, h->recordStart + 4) == 0) fsync(h->file);
    h->release();
    return 0;
  }
  if (h->replacedLiveField != 0)
    ok = h->Seek(h->replacedLiveField, 0) && h->WriteInt(0) && fsync(h->file) == 0;
  h->release();
  return ok ? 1 : 0;
}

int IconLibrary::IconLibDelete(const char* name) {
  if (!nameFits(name)) return 0;
  IconLibrary* h = openForUpdate(ModeDelete);
  if (h == nullptr) return 0;
  int liveField = 0;
  int terminator = 0;
  // The scan must succeed and find the name before anything is written. Zeroing the live length is
  // the whole deletion; the space stays in use until IconLibReorg.
  int done = h->scanForUpdate(name, &liveField, &terminator) && liveField != 0 && h->Seek(liveField, 0) &&
             h->WriteInt(0) && fsync(h->file) == 0;
  h->release();
  return done;
}

int IconLibrary::IconLibReorg() {
  IconLibrary* in = openForReading(ModeRead, 1);
  if (in == nullptr) return 0;
  auto* out = new ("IconLibrary", "IconLibrary", "reorg copy") IconLibrary(ModeWrite);
  if (out == nullptr) {
    in->release();
    return 0;
  }
  // The copy is made in the working directory, next to the library, so that rename can replace it
  // in one step.
  char tmp[] = "icons.ncc.XXXXXX";
  out->file = mkostemp(tmp, O_CLOEXEC);
  out->position = 0;
  struct stat st;
  // mkostemp creates the file with owner-only access, so the library's own permission bits are
  // carried over.
  bool ok = out->file >= 0 && fstat(in->file, &st) == 0 && fchmod(out->file, st.st_mode & 07777) == 0 &&
            out->WriteBytes(kMagic, sizeof kMagic);
  unsigned char piece[kCopyPiece];
  Record r;
  while (ok && in->nextRecord(&r)) {
    if (r.liveLength <= 0) {
      ok = in->skipRest(r);
      continue;
    }
    // The record length is rebuilt as live length + 4, which drops unused bytes a record may have
    // had behind its data.
    ok = out->WriteInt(r.liveLength + 4) && out->WriteInt(r.liveLength) && out->WriteInt(r.nameLength) &&
         out->WriteBytes(r.name, r.nameLength);
    // Kind and data are copied together as raw bytes: with a live length of 21 and a 3-byte name,
    // 21 - 4 - 3 = 14.
    for (int left = r.liveLength - 4 - r.nameLength; ok && left > 0;) {
      int take = left < kCopyPiece ? left : kCopyPiece;
      ok = in->ReadBytes(piece, take) && out->WriteBytes(piece, take);
      left -= take;
    }
    ok = ok && in->skipForward(int64_t{r.recordLength} - 4 - r.liveLength);
  }
  // Bytes behind the terminator are not dropped silently either.
  ok = ok && !in->damaged && fstat(in->file, &st) == 0 && st.st_size == in->position && out->WriteInt(0) &&
       fsync(out->file) == 0;
  in->release();
  // Close stands first so that it runs even when ok is already false.
  ok = out->Close() && ok;
  delete out;
  if (ok) ok = rename(tmp, kFileName) == 0 && syncDirectoryOf(kFileName);
  if (!ok) unlink(tmp);
  return ok ? 1 : 0;
}

int IconLibrary::IconLibCreateCFile(const char* path) {
  // Compacting first keeps deleted records out of the generated array.
  if (path == nullptr || !IconLibReorg()) return 0;
  fdutil::Fd lib(open(kFileName, O_RDONLY | O_CLOEXEC));
  if (lib.fd < 0) return 0;
  std::string tmp = std::string(path) + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return 0;
  FILE* out = fdopen(fd, "w");
  if (out == nullptr || fchmod(fd, 0644) != 0) {
    // Once fdopen succeeds the stream owns the descriptor, and fclose closes it; close is for the
    // case where there is no stream.
    if (out != nullptr) fclose(out); else close(fd);
    unlink(tmp.c_str());
    return 0;
  }
  bool ok = std::fputs("/* automatic generated icon-datafile */ \n", out) >= 0 &&
            std::fputs("/* MUST NOT BE CHANGED */ \n\n", out) >= 0 &&
            std::fputs("char icon_memory_datei[] =\n", out) >= 0 && std::fputs(" {\n  ", out) >= 0;
  unsigned char buf[4096];
  long count = 0;
  for (ssize_t got; ok && (got = read(lib.fd, buf, sizeof buf)) != 0;) {
    if (got < 0) {
      // An interrupted read leaves ok true and the loop reads again; another error ends it.
      ok = errno == EINTR;
      continue;
    }
    for (ssize_t i = 0; ok && i < got; ++i) {
      ok = std::fprintf(out, "0x%02x, ", buf[i]) > 0;
      if (ok && ++count % 12 == 0) ok = std::fputs("\n  ", out) >= 0;
    }
  }
  // The final 0 follows the last comma and is the extra byte behind the library. fflush must
  // precede fsync, which does not see bytes still in the stream's buffer.
  ok = ok && std::fputs("0 ", out) >= 0 && std::fputs(" };\n", out) >= 0 && std::fflush(out) == 0 &&
       fsync(fd) == 0;
  ok = std::fclose(out) == 0 && ok;
  if (ok) ok = rename(tmp.c_str(), path) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok ? 1 : 0;
}
