// Attribute block of a local object: what the backup engine compares, what
// travels to the server with every stored object (the 97-byte attribute
// record), and what restore puts back.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "date.h"
#include "int64.h"
#include "zqtypes.h"

struct fileSpec_t;

extern "C" {

// Platform-dependent part. The inode and the times are kept at this
// machine's full width; the wire carries their low 32 bits. fullWidth says
// whether the values are the object's own (made here) or came from a record.
struct AttribDep {
  uint8_t version;         // 2
  uint8_t reserved0[3];
  uint64_t inode;
  uint32_t mode;           // file type and permission bits as stat reports them
  uint32_t uid;
  uint32_t gid;
  int64_t mtime;
  int64_t ctime;
  uint32_t aclSize;        // 0 on this platform
  uint32_t reserved1;      // 0, not sent
  int64_t atime;
  zqUint64_t sizeKB;
  uint8_t opaque[28];      // carried unchanged to and from the server
  uint32_t aclChecksum;    // 0 on this platform
  uint32_t devMajor;
  uint32_t devMinor;
  uint8_t fullWidth;
};
static_assert(sizeof(AttribDep) == 120, "platform part at this machine's widths");

struct Attrib {
  uint8_t platform;        // 12 for attributes made by this client
  uint8_t fsKind;          // kind byte of the file space's table entry
  uint8_t layout;          // 1 for blocks made here
  uint8_t reserved;
  zqUint64_t size;         // 0 for special files
  uint16_t typeFlags;
  void* boundClass;        // management class chosen by the binding
  uint32_t classNumber;
  uint32_t cgNumber;
  nfDate serverDate;       // the object's date on the server
  uint8_t flags;           // bits 0-2 binding result, bit 3 old-format attributes
  uint32_t extFlags;
  AttribDep dep;
};

// Type flags
enum {
  ATTR_KIND_MASK = 0x07,
  ATTR_KIND_FILE = 1,
  ATTR_KIND_DIR = 2,
  ATTR_KIND_SPECIAL = 4,
  ATTR_KIND_OTHER = 6,
  ATTR_SUB_MASK = 0x38,
  ATTR_SUB_PLAIN = 0x08,
  ATTR_SUB_SYMLINK = 0x10,
  ATTR_SUB_LOCALROOT = 0x18,
  ATTR_SUB_REMOTEROOT = 0x20,
  ATTR_SUB_LISTED118 = 0x30,
  ATTR_TYPE_KNOWN = 0x240,
  ATTR_TYPE_UNKNOWN = 0x80,
  ATTR_TYPE_HARDLINKED = 0x100,
  ATTR_TYPE_UNREADABLE = 0x86,
  ATTR_TYPE_SYMLINK = 0x11,
};

// Flags bit 7 (ATTR_FLAG_SPARSE): the file had holes when it was read, so
// that restore leaves holes where its data is zero.
enum { ATTR_FLAG_OLDFORMAT = 0x08, ATTR_FLAG_BIND_MASK = 0x07, ATTR_FLAG_SPARSE = 0x80 };

// Binding result, bits 0-2 of the flags byte (the low byte of the flag word
// as other readers see it).
enum {
  BIND_EXCLUDED = 0,         // an exclude statement matched
  BIND_INCLUDED = 1,         // an include statement matched
  BIND_DEFAULT = 2,          // no statement matched; also every bound directory
  BIND_HSM_IMPLICIT = 4,     // excluded implicitly for space management
};
inline int attrGetBindResult(const Attrib* a) { return a->flags & ATTR_FLAG_BIND_MASK; }
inline void attrSetBindResult(Attrib* a, int result) {
  a->flags = static_cast<uint8_t>((a->flags & ~ATTR_FLAG_BIND_MASK) | (result & ATTR_FLAG_BIND_MASK));
}

enum { ATTRIBS_BACKUP = 1, ATTRIBS_UPDATE = -1, ATTRIBS_EQUAL = 0 };

enum {
  ATTR_PLATFORM_CODE = 12,
  ATTR_WIRE_SIZE = 97,
  ATTR_WIRE_GENERIC = 20,
  ATTR_WIRE_DEP = 77,
  RC_ATTR_UNKNOWN_FORM = 122,
  RC_ATTR_OTHER_PLATFORM = 922,
};

int fioGetAttrib(fileSpec_t* spec, Attrib* attrib, int follow);
// The same for the entry of the open directory dirFd whose full name is
// fullName (the names give the mount entries and the file-space kind).
int fioGetAttribAt(fileSpec_t* spec, int dirFd, const char* entry, const char* fullName, Attrib* attrib,
                   int follow);

// Writes the 20-byte generic part; returns 20.
int AttribToNet(unsigned char* out, const Attrib* attrib);
// Write the 77-byte dependent part; return 77.
int AttribDepToNetDep(unsigned char* out, const AttribDep* dep);
int transCliAttribDep(unsigned char* out, const AttribDep* dep);

// Reads an attribute record of length bytes (current or older form).
// 0, RC_ATTR_UNKNOWN_FORM for a form it does not know or a record too short
// for its form, or the option layer's failure code.
int NetToAttrib(Attrib* attrib, const unsigned char* record, int length);
int NetDepToAttribDep(const unsigned char* record, Attrib* attrib, const unsigned char* dependent, int length);
int transSrvAttribDep(const unsigned char* record, Attrib* attrib, const unsigned char* dependent, int length);
// Dependent parts of other platforms are not understood here: zeroed, 922.
int psCrossClientCnvtAttribs(AttribDep* dep);

int fioCmpAttribs(const Attrib* oldAttr, const Attrib* newAttr);
int fioCmpforNewer(const Attrib* a, const Attrib* b);
// A time as the attribute record keeps it: unsigned seconds since 1970,
// 32 bits. One before 1970 or after 2106 becomes the nearest end (0 or
// 0xFFFFFFFF), never its low bits, so that it cannot come back decades off.
uint32_t fioRecordTime(int64_t t);
// 1 when the record keeps all three times as they are, 0 when one of them
// is clamped.
int fioTimesFitRecord(const Attrib* attrib);
// With a date: 1 when new's modification time (local time) is later than
// it; without one: 1 when the two blocks do not compare equal.
int fioCmpRoot(const Attrib* oldAttr, const Attrib* newAttr, const nfDate* date);
// which 1: the modification time in local time, 2: minus infinity, 3: the
// access time; other values leave date alone. Returns 0.
int fioAttrToNfdate(const Attrib* attrib, nfDate* date, int which);
zqUint64_t fioApproxSize(const Attrib* attrib);
int fioIsFilesizeSupported(const Attrib* attrib);
int fioGetNameSpace(const Attrib* attrib);
int fioGetACL_Attrib(fileSpec_t* spec, Attrib* attrib);
int GetFileType(mode_t mode);
int IsSocketFile(const Attrib* attrib);

}
