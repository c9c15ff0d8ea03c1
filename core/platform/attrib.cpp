// Attribute blocks: reading them from the file system, the attribute record
// on the wire, and the comparisons of the backup engine.
#include "attrib.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "fdutil.h"
#include "objectname.h"
#include "fsseams.h"
#include "nfsstat.h"
#include "platopts.h"
#include "trace.h"
#include "transerrno.h"
#include "zqtypes.h"

// Fills attribute blocks from status calls, packs them into the wire record and back, and compares
// an old block with a new one to choose between backup, update and no action. A block read from
// the file system holds full-width times and inodes and has dep.fullWidth set; one decoded from a
// record holds 32-bit values and has it clear. The comparison helpers use that flag to pick the
// width, so it has to stay correct wherever a block is filled. The generic and dependent parts are
// written by separate routines, while NetToAttrib decodes both.
static const char trSrcFile[] = "attrib.cpp";

namespace {

using fdutil::get16;
using fdutil::get32;
using fdutil::put16;
using fdutil::put32;

// Joins the two 32-bit halves so that ordinary arithmetic and comparison work; z64 is the reverse.
// For example hi 1 and lo 2 give 4294967298.
uint64_t u64(zqUint64_t v) { return (uint64_t{v.hi} << 32) | v.lo; }
zqUint64_t z64(uint64_t v) { return pkSet64(static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)); }

// The wire keeps the low 32 bits of an inode.
uint32_t low32(uint64_t v) { return static_cast<uint32_t>(v); }

// Two values compare at full width only when both blocks hold the objects'
// own values; against a block read from a record, only the bits the record
// could carry count.
bool sameInode(const Attrib* a, const Attrib* b) {
  if (a->dep.fullWidth && b->dep.fullWidth) return a->dep.inode == b->dep.inode;
  // An object with inode 4294967301 was recorded as 5, so the low halves have to match here.
  // Comparing at full width would report a change for every such object.
  return low32(a->dep.inode) == low32(b->dep.inode);
}
bool sameTime(const Attrib* a, const Attrib* b, int64_t AttribDep::*field) {
  if (a->dep.fullWidth && b->dep.fullWidth) return a->dep.*field == b->dep.*field;
  // Both sides go through the same clamp as the writer. A time of -5 was recorded as 0, and it
  // clamps to 0 again here, so the two are equal.
  return fioRecordTime(a->dep.*field) == fioRecordTime(b->dep.*field);
}
bool earlier(const Attrib* a, const Attrib* b, int64_t AttribDep::*field) {  // b's time before a's
  if (a->dep.fullWidth && b->dep.fullWidth) return b->dep.*field < a->dep.*field;
  // Two different times that clamp to the same recorded value count as neither earlier nor later.
  return fioRecordTime(b->dep.*field) < fioRecordTime(a->dep.*field);
}

// The seven words both dependent layouts begin with: inode, mode, uid, gid,
// mtime, ctime, ACL size.
void readSevenWords(AttribDep& d, const unsigned char* p) {
  // Takes 28 bytes from p without a length of its own; the callers check that first.
  d.inode = get32(p);
  d.mode = get32(p + 4);
  d.uid = get32(p + 8);
  d.gid = get32(p + 12);
  d.mtime = get32(p + 16);
  d.ctime = get32(p + 20);
  d.aclSize = get32(p + 24);
}

bool isProcPath(const char* name) {
  // The slash in the second test keeps names such as /process from matching.
  return std::strcmp(name, "/proc") == 0 || std::strncmp(name, "/proc/", 6) == 0;
}

int kindOfMode(mode_t mode) {
  if (S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode)) return ATTR_KIND_SPECIAL;
  if (S_ISDIR(mode)) return ATTR_KIND_DIR;
  if (S_ISREG(mode)) return ATTR_KIND_FILE;
  // Symbolic links and sockets both end up here. attribOf treats a link separately, before this
  // kind can reach its type flags.
  return ATTR_KIND_OTHER;
}

// Prints the stored values in full, so an inode or time can look different in the trace and still
// count as equal under the narrower comparison.
void traceSides(const Attrib* o, const Attrib* n) {
  trPrintf(trSrcFile, __LINE__, "fioCmpAttribs:          old                 new\n");
  trPrintf(trSrcFile, __LINE__, "  size      %20" PRIu64 " %20" PRIu64 "\n", u64(o->size), u64(n->size));
  trPrintf(trSrcFile, __LINE__, "  mtime     %20" PRId64 " %20" PRId64 "\n", o->dep.mtime, n->dep.mtime);
  trPrintf(trSrcFile, __LINE__, "  inode     %20" PRIu64 " %20" PRIu64 "\n", o->dep.inode, n->dep.inode);
  trPrintf(trSrcFile, __LINE__, "  mode      %20o %20o\n", o->dep.mode, n->dep.mode);
  trPrintf(trSrcFile, __LINE__, "  uid       %20u %20u\n", o->dep.uid, n->dep.uid);
  trPrintf(trSrcFile, __LINE__, "  gid       %20u %20u\n", o->dep.gid, n->dep.gid);
  trPrintf(trSrcFile, __LINE__, "  aclSize   %20u %20u\n", o->dep.aclSize, n->dep.aclSize);
  trPrintf(trSrcFile, __LINE__, "  aclCRC    %20u %20u\n", o->dep.aclChecksum, n->dep.aclChecksum);
  trPrintf(trSrcFile, __LINE__, "  oldFormat %20d %20d\n", (o->flags & ATTR_FLAG_OLDFORMAT) ? 1 : 0,
           (n->flags & ATTR_FLAG_OLDFORMAT) ? 1 : 0);
}

// Hands rc back unchanged, which lets fioCmpAttribs return and trace its reason in one statement.
int verdict(int rc, const char* reason) {
  if (Trace[TR_FIOATTRIBS]) trPrintf(trSrcFile, __LINE__, "%s\n", reason);
  return rc;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading from the file system

namespace {

// The attributes of the object called name; statCall(st, kind) makes the
// status call of that kind.
template <class StatCall>
int attribOf(fileSpec_t* spec, const char* name, Attrib* attrib, int follow, StatCall statCall) {
  // Cleared before anything can fail, so after a refused path or a failed status call the block is
  // all zero apart from its layout and the unreadable type.
  std::memset(attrib, 0, sizeof *attrib);
  attrib->layout = 1;

  // Decided from the name alone, before any status call is made on it.
  if (isProcPath(name)) {
    attrib->typeFlags = ATTR_TYPE_UNREADABLE;
    return RC_ACCESS_DENIED;
  }

  struct stat st;
  if (statCall(&st, follow ? NFS_STAT64 : NFS_LSTAT64) != 0) {
    // Saved at once, because the trace call below may change errno before it is translated.
    int e = errno;
    attrib->typeFlags = ATTR_TYPE_UNREADABLE;
    if (e != ENOENT && (Trace[TR_FILEOPS] || Trace[TR_ERROR]))
      trPrintf(trSrcFile, __LINE__, "fioGetAttrib: stat error for %s, errno = %d\n", name, e);
    return TransErrno(e, follow ? "stat" : "lstat");
  }

  int kind = kindOfMode(st.st_mode);
  // Only an unfollowed link comes this way. Its type is the symlink value alone, so a link with
  // several names is not marked as hard linked.
  if (!follow && S_ISLNK(st.st_mode)) {
    attrib->typeFlags = ATTR_TYPE_SYMLINK;
    kind = ATTR_KIND_FILE;
  } else {
    int sub = ATTR_SUB_PLAIN;
    // Only directories are looked up for a sub-kind; everything else stays plain.
    if (kind == ATTR_KIND_DIR) sub = psDirSubKind(spec, name, st.st_dev, st.st_ino);
    unsigned flags = static_cast<unsigned>(kind | sub);
    flags |= (kind == ATTR_KIND_FILE || kind == ATTR_KIND_DIR || kind == ATTR_KIND_SPECIAL) ? ATTR_TYPE_KNOWN
                                                                                              : ATTR_TYPE_UNKNOWN;
    bool plainFile = kind == ATTR_KIND_FILE && sub == ATTR_SUB_PLAIN;
    // Directories are left out because their link count commonly exceeds 1 through their
    // subdirectories. A plain file with a count of 2 gets the flag, a directory with a count of 5
    // does not.
    if ((plainFile || kind == ATTR_KIND_SPECIAL) && st.st_nlink > 1) flags |= ATTR_TYPE_HARDLINKED;
    attrib->typeFlags = static_cast<uint16_t>(flags);
  }

  // Special files are given size 0 whatever the status call reports, so a size comparison cannot
  // tell two of them apart.
  uint64_t size = kind == ATTR_KIND_SPECIAL ? 0 : static_cast<uint64_t>(st.st_size);
  attrib->size = z64(size);
  AttribDep& d = attrib->dep;
  d.mtime = st.st_mtime;
  d.mode = st.st_mode;
  d.ctime = st.st_ctime;
  d.inode = st.st_ino;
  d.uid = st.st_uid;
  d.gid = st.st_gid;
  d.atime = st.st_atime;
  // These come from st_rdev, the device a special file stands for, not from st_dev, the device it
  // is stored on.
  d.devMajor = major(st.st_rdev);
  d.devMinor = minor(st.st_rdev);
  // Rounded this way since the first release; stored records depend on it.
  d.sizeKB = z64((size + 1) / 1024);
  // Marks the times and inode as the object's own, unclamped and uncut, which permits full-width
  // comparison with another such block.
  d.fullWidth = 1;
  attrib->flags &= static_cast<uint8_t>(~ATTR_FLAG_OLDFORMAT);
  // Fewer blocks than its size: the file has holes, which restore keeps.
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_blocks) * 512 < size) attrib->flags |= ATTR_FLAG_SPARSE;

  attrib->platform = ATTR_PLATFORM_CODE;
  attrib->fsKind = static_cast<uint8_t>(psCorrEntryKind(spec));
  // The decoder reads device numbers only from a dependent part with a version above 1, so this
  // value is what makes them survive the trip.
  d.version = 2;
  d.aclSize = 0;
  d.aclChecksum = 0;
  d.reserved1 = 0;
  fioGetACL_Attrib(spec, attrib);
  if (Trace[TR_FILEOPS]) {
    char sizeText[24];
    std::snprintf(sizeText, sizeof sizeText, "%" PRIu64, size);
    trPrintf(trSrcFile, __LINE__, "fioGetAttrib: type: %o size: %s for %s\n", attrib->typeFlags, sizeText, name);
  }
  return 0;
}

}  // namespace

int fioGetAttrib(fileSpec_t* spec, Attrib* attrib, int follow) {
  // These early failures leave the block untouched, unlike a failed status call, which clears it.
  if (!spec || !attrib) return RC_UNEXPECTED;
  const char* name = fmGetFullName(spec);
  if (!name) return RC_NO_MEMORY;
  return attribOf(spec, name, attrib, follow,
                  [name](struct stat* st, int kind) { return zqvNFSsyscalls(name, 0, st, kind); });
}

int fioGetAttribAt(fileSpec_t* spec, int dirFd, const char* entry, const char* fullName, Attrib* attrib,
                   int follow) {
  if (!spec || !entry || !fullName || !attrib) return RC_UNEXPECTED;
  // The status call works from dirFd and entry, while the /proc test, the directory sub-kind and
  // the trace use fullName. Both must therefore name the same object.
  return attribOf(spec, fullName, attrib, follow, [&](struct stat* st, int kind) {
    return zqvNFSstatAt(dirFd, entry, fullName, st, kind);
  });
}

// ---------------------------------------------------------------------------
// The attribute record

int AttribToNet(unsigned char* out, const Attrib* a) {
  out[0] = 6;
  out[1] = 6;
  // Says where the dependent part starts, and the next two bytes say how long it is. NetToAttrib
  // finds that part by these values, so it has to follow the generic part directly.
  out[2] = ATTR_WIRE_GENERIC;
  put16(out + 3, ATTR_WIRE_DEP);
  out[5] = a->platform;
  out[6] = a->fsKind;
  out[7] = a->layout;
  put32(out + 8, a->size.hi);
  put32(out + 12, a->size.lo);
  put16(out + 16, a->typeFlags);
  // Flags bit 5 always travels as 0.
  unsigned b = 0;
  // The flags are repacked into one byte. Flags 0xC0 with extFlags 0x05 become 0x02 + 0x04 + 0x08
  // + 0x20 = 0x2E, and NetToAttrib turns 0x2E back into the same pair.
  if (a->flags & 0x40) b |= 0x02;
  if (a->flags & 0x80) b |= 0x04;
  if (a->extFlags & 0x01) b |= 0x08;
  if (a->extFlags & 0x02) b |= 0x10;
  if (a->extFlags & 0x04) b |= 0x20;
  out[18] = static_cast<unsigned char>(b);
  out[19] = 0;
  return ATTR_WIRE_GENERIC;
}

int AttribDepToNetDep(unsigned char* out, const AttribDep* d) {
  // This single byte puts every following word at an odd offset, so the fields are stored one by
  // one and not copied as a struct.
  out[0] = d->version;
  put32(out + 1, low32(d->inode));
  put32(out + 5, d->mode);
  put32(out + 9, d->uid);
  put32(out + 13, d->gid);
  put32(out + 17, fioRecordTime(d->mtime));
  put32(out + 21, fioRecordTime(d->ctime));
  put32(out + 25, d->aclSize);
  put32(out + 29, fioRecordTime(d->atime));
  // Only the low word travels; the decoder widens it again with a high word of 0.
  put32(out + 33, d->sizeKB.lo);
  // The fixed offsets leave exactly 28 bytes for this field, from 37 up to 65. Another size would
  // shift or overwrite what follows.
  std::memcpy(out + 37, d->opaque, sizeof d->opaque);
  put32(out + 65, d->aclChecksum);
  put32(out + 69, d->devMajor);
  put32(out + 73, d->devMinor);
  return ATTR_WIRE_DEP;
}

int transCliAttribDep(unsigned char* out, const AttribDep* d) { return AttribDepToNetDep(out, d); }

int psCrossClientCnvtAttribs(AttribDep* d) {
  // Nothing is converted: the dependent part becomes all zero, and only the generic fields of such
  // a block carry information.
  std::memset(d, 0, sizeof *d);
  return RC_ATTR_OTHER_PLATFORM;
}

int NetToAttrib(Attrib* a, const unsigned char* rec, int length) {
  if (!a || !rec || length < 1) return RC_ATTR_UNKNOWN_FORM;
  std::memset(a, 0, sizeof *a);
  const unsigned char* dependent = nullptr;
  int depLength = 0;
  unsigned version = rec[0];
  bool newForm = false;
  // Layout 1 is always the new form, and layout 2 is so unless the client type is 2. Any other
  // layout under version 5 or 6 falls through to the old form, where the version test refuses it.
  if ((version == 5 || version == 6) && length >= ATTR_WIRE_GENERIC) {
    if (rec[7] == 1) {
      newForm = true;
    } else if (rec[7] == 2) {
      int type = 0;
      int rc = psOptClientType(&type);
      if (rc != 0) return rc;
      newForm = type != 2;
    }
  }
  if (newForm) {
    a->platform = rec[5];
    a->fsKind = rec[6];
    a->layout = rec[7];
    a->size = pkSet64(get32(rec + 8), get32(rec + 12));
    a->typeFlags = static_cast<uint16_t>(get16(rec + 16));
    unsigned b = rec[18];
    if (b & 0x01) a->flags |= 0x20;
    if (b & 0x02) a->flags |= 0x40;
    if (b & 0x04) a->flags |= 0x80;
    if (b & 0x08) a->extFlags |= 0x01;
    if (b & 0x10) a->extFlags |= 0x02;
    if (b & 0x20) a->extFlags |= 0x04;
    int offset = rec[2];
    depLength = static_cast<int>(get16(rec + 3));
    // The offset may exceed the generic size, so extra bytes between the parts are skipped. The
    // sum cannot overflow: at most 255 + 65535. The generic fields are already filled in when this
    // refuses.
    if (offset < ATTR_WIRE_GENERIC || offset + depLength > length) return RC_ATTR_UNKNOWN_FORM;
    dependent = rec + offset;
  } else {
    if ((version != 1 && version != 2) || length < 10) return RC_ATTR_UNKNOWN_FORM;
    // This flag later keeps fioCmpAttribs from calling an otherwise unchanged object equal.
    a->flags |= ATTR_FLAG_OLDFORMAT;
    a->platform = rec[2];
    a->fsKind = rec[3];
    a->layout = 1;
    a->size = pkMake64(get32(rec + 4));
    a->typeFlags = static_cast<uint16_t>(get16(rec + 8));
    dependent = rec + 10;
    // The old form has no length field, so all that follows its 10-byte head is the dependent
    // part.
    depLength = length - 10;
  }
  // A record from another platform is still a success: the caller gets size and type, with the
  // dependent part zeroed.
  if (a->platform != ATTR_PLATFORM_CODE) {
    psCrossClientCnvtAttribs(&a->dep);  // its result is not the caller's concern
    return 0;
  }
  return transSrvAttribDep(rec, a, dependent, depLength);
}

int NetDepToAttribDep(const unsigned char* rec, Attrib* a, const unsigned char* dependent, int length) {
  return transSrvAttribDep(rec, a, dependent, length);
}

int transSrvAttribDep(const unsigned char* rec, Attrib* a, const unsigned char* p, int length) {
  AttribDep& d = a->dep;
  std::memset(&d, 0, sizeof d);
  // The layout is worked out again from the record's head. A version 6 record with layout 2 that
  // NetToAttrib took as new form therefore lands in the 28-byte branch below and is marked as old
  // format. Byte 7 is only read for versions 5 and 6, so such a head must have at least 8 bytes.
  bool newLayout = (rec[0] == 5 || rec[0] == 6) && rec[7] == 1;
  if (newLayout) {
    // A dependent part of version 1 ends at byte 69, without device numbers. Its length is checked
    // against that, and the two device fields stay 0.
    bool withDevice = p && length >= 1 && p[0] > 1;
    if (!p || length < (withDevice ? ATTR_WIRE_DEP : 69)) return RC_ATTR_UNKNOWN_FORM;
    d.version = p[0];
    readSevenWords(d, p + 1);
    d.atime = get32(p + 29);
    d.sizeKB = pkMake64(get32(p + 33));
    std::memcpy(d.opaque, p + 37, sizeof d.opaque);
    d.aclChecksum = get32(p + 65);
    if (withDevice) {
      d.devMajor = get32(p + 69);
      d.devMinor = get32(p + 73);
    }
  } else {
    if (!p || length < 28) return RC_ATTR_UNKNOWN_FORM;
    readSevenWords(d, p);
    a->flags |= ATTR_FLAG_OLDFORMAT;
    d.version = 2;
    // Derived from a->size, which must be set before this call. It rounds up: 1025 bytes give 2048
    // / 1024 = 2.
    d.sizeKB = z64((u64(a->size) + 1023) / 1024);
  }
  d.fullWidth = 0;
  return 0;
}

// ---------------------------------------------------------------------------
// Comparisons and small queries

int fioCmpAttribs(const Attrib* o, const Attrib* n) {
  if (Trace[TR_FIOATTRIBS]) traceSides(o, n);
  bool oldFormat = (o->flags & ATTR_FLAG_OLDFORMAT) != 0;
  // For a plain directory neither size, time nor inode counts, so one whose entries changed is
  // still equal. A changed mode or owner means backup here but only update for a file. The old
  // block alone decides the path, and directories of other sub-kinds are compared like files.
  if ((o->typeFlags & ATTR_KIND_MASK) == ATTR_KIND_DIR && (o->typeFlags & ATTR_SUB_MASK) == ATTR_SUB_PLAIN) {
    if (o->dep.mode == n->dep.mode && o->dep.uid == n->dep.uid && o->dep.gid == n->dep.gid &&
        o->dep.aclSize == n->dep.aclSize && o->dep.aclChecksum == n->dep.aclChecksum) {
      return oldFormat ? verdict(ATTRIBS_UPDATE, "-->Attribs old: returning ATTRIBS_UPDATE")
                       : verdict(ATTRIBS_EQUAL, "-->Attribs equal: returning ATTRIBS_EQUAL");
    }
    return verdict(ATTRIBS_BACKUP, "-->Attribs different: returning ATTRIBS_BACKUP");
  }
  // The tests that demand a backup come before those that ask for an update, so a file with both a
  // new size and a new owner is backed up. Changing the order would lose the stronger verdict.
  if (o->size != n->size) return verdict(ATTRIBS_BACKUP, "-->Size different: returning ATTRIBS_BACKUP");
  // A symbolic link's time counts too: a link made again to a target of the
  // same length differs from the stored one only there, and its times can
  // be put back when it is restored.
  if (!sameTime(o, n, &AttribDep::mtime))
    return verdict(ATTRIBS_BACKUP, "-->Mod Time different: returning ATTRIBS_BACKUP");
  if (o->dep.aclSize != n->dep.aclSize || o->dep.aclChecksum != n->dep.aclChecksum)
    return verdict(ATTRIBS_BACKUP, "-->ACL different: returning ATTRIBS_BACKUP");
  if (o->dep.uid != n->dep.uid || o->dep.gid != n->dep.gid)
    return verdict(ATTRIBS_UPDATE, "-->UID or GID changed: returning ATTRIBS_UPDATE");
  if (!sameInode(o, n) || o->dep.mode != n->dep.mode)
    return verdict(ATTRIBS_UPDATE, "-->Inode or mode changed: returning ATTRIBS_UPDATE");
  // Reached when nothing differs; the update replaces the old-format attributes on record.
  if (oldFormat) return verdict(ATTRIBS_UPDATE, "-->Old Attribs: returning ATTRIBS_UPDATE");
  return verdict(ATTRIBS_EQUAL, "-->Attribs equal: returning ATTRIBS_EQUAL");
}

uint32_t fioRecordTime(int64_t t) {
  // Clamps to the 32-bit range instead of wrapping: -1 becomes 0 and 4294967296 becomes
  // 4294967295.
  if (t < 0) return 0;
  return t > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(t);
}

int fioTimesFitRecord(const Attrib* a) {
  // Tells whether fioRecordTime would alter one of the three times that go into the record; the
  // limits here must match its clamp.
  for (int64_t t : {a->dep.mtime, a->dep.ctime, a->dep.atime})
    if (t < 0 || t > int64_t{UINT32_MAX}) return 0;
  return 1;
}

int fioCmpforNewer(const Attrib* a, const Attrib* b) {
  // One earlier time is enough. With a at mtime 200 and ctime 100, and b at mtime 100 and ctime
  // 300, the result is 1, and it is also 1 with the two exchanged.
  return (earlier(a, b, &AttribDep::mtime) || earlier(a, b, &AttribDep::ctime)) ? 1 : 0;
}

zqUint64_t fioApproxSize(const Attrib* a) {
  // Directories and empty files count as 0, whatever size a directory reports.
  if ((a->typeFlags & ATTR_KIND_MASK) == ATTR_KIND_DIR || u64(a->size) == 0) return pkMake64(0);
  return Incr64(a->size, 10);
}

// The limit itself, 1095216660480 bytes, is still accepted.
int fioIsFilesizeSupported(const Attrib* a) { return u64(a->size) <= 0xFF00000000ULL ? 1 : 0; }

int fioCmpRoot(const Attrib* o, const Attrib* n, const nfDate* date) {
  // Without a date the full comparison decides, and an update counts as changed just as a backup
  // does. With a date the old block is not looked at, and an equal modification time is not a
  // change.
  if (!date) return fioCmpAttribs(o, n) != ATTRIBS_EQUAL ? 1 : 0;
  nfDate changed;
  fioAttrToNfdate(n, &changed, 1);
  return dateCmp(&changed, date) > 0 ? 1 : 0;
}

int fioAttrToNfdate(const Attrib* a, nfDate* date, int which) {
  // Code 1 takes the modification time and 3 the access time, both converted in the local time
  // zone. Other codes leave the date as it was and still return 0.
  if (which == 2) {
    dateSetMinusInfinite(date);
  } else if (which == 1 || which == 3) {
    time_t t = static_cast<time_t>(which == 1 ? a->dep.mtime : a->dep.atime);
    struct tm tm;
    if (localtime_r(&t, &tm)) dateConvert(&tm, date);
  }
  return 0;
}

int fioGetNameSpace(const Attrib*) { return 2; }

// Touches nothing, so the ACL size and checksum of a block read by attribOf stay at the 0 set
// there.
int fioGetACL_Attrib(fileSpec_t*, Attrib*) { return 0; }

int GetFileType(mode_t mode) {
  if (S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode)) return 4;
  if (S_ISDIR(mode)) return 2;
  if (S_ISREG(mode)) return 1;
  if (S_ISLNK(mode)) return 16;
  // Sockets get this value, as no test above matches them.
  return 6;
}

// Goes by the stored mode, because the type flags put sockets under the general other kind.
int IsSocketFile(const Attrib* a) { return S_ISSOCK(a->dep.mode) ? 1 : 0; }
