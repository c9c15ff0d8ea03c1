// Builders of the backup verbs.
#include "backupverbs.h"

#include <cstring>

#include "objectname.h"
#include "objverbs.h"
#include "verbstring.h"

// The builders here encode backup changes and queries as verbs and send them on the session. Four
// of the changes share addObject, which starts the verb and writes the file space, type and names;
// each builder then adds only what differs. Rename and the two queries start their verbs in other
// ways because their layouts or inputs differ. Required identifiers are tested before a verb is
// started, and the send's code is what the caller receives.
static const char trSrcFile[] = "backupverbs.cpp";

using objverbs::codeSet;
using objverbs::orEmpty;
using objverbs::present;

namespace {

// The common head ends where the low-level pair does, 13 + 4 = 17. What follows depends on the
// verb: 17 is the copy group for most changes but the new high-level name for rename, and 21 is a
// class, a selector or a name pair. A constant is therefore valid only with its own verb code.
enum : uint32_t {
  // The fields every change verb begins with.
  kFsId = 4, kType = 8, kHl = 9, kLl = 13, kCopyGroup = 17,
  // BackIns
  kInsClass = 21, kInsOwner = 25, kInsAttrib = 29, kInsSizeHi = 33, kInsSizeLo = 37, kInsMediaWait = 42,
  // The media-wait flag at 42 is the last fixed byte, giving 43; byte 41 is left as begin set it.
  kInsFixed = 43,
  kDelFixed = 21,
  kRebindClass = 21, kRebindFixed = 25,
  // The selector is two bytes wide, so the owner pair starts at 23, an odd offset, and the
  // attribute pair at 27 ends at 31.
  kUpdSelector = 21, kUpdOwner = 23, kUpdAttrib = 27, kUpdFixed = 31,
  kRenNewHl = 17, kRenNewLl = 21, kRenFixed = 25,
  kActFsId = 4, kActType = 8, kActLen = 9,
  // BackQry, after the head it shares with ArchQry
  kQryState = 33, kQryPurpose = 35, kQryDate = 36, kQryFixed = 43,
};

// The names of this platform's objects begin with "/".
constexpr char kDelimiter = '/';

// File-space identifier, type and names: the head of every change verb.
void addObject(Sess_o* s, verbBuilder_t* b, uint32_t code, uint32_t fixedLen, const fileSpec_t* spec,
               uint8_t objType) {
  // Must run before the caller's own stores, since begin prepares the buffer. The file-space id is
  // not tested here, so each caller does that first.
  objverbs::begin(s, b, code, fixedLen);
  SetFour(b->buf + kFsId, spec->fsID);
  b->buf[kType] = objType;
  cuAddObjName(b, kHl, kLl, objType, spec->hl, spec->ll, spec->dirDelimiter, 0);
}

// Serves the trace only. Values other than the two named states show as "*", while the verb
// carries the caller's byte unchanged.
const char* stateLetter(uint8_t state) {
  return state == BACK_STATE_ACTIVE ? "A" : state == BACK_STATE_INACTIVE ? "I" : "*";
}

}  // namespace

extern "C" {

// Returns string literals, so the result stays valid and is not freed. Types other than file and
// directory cannot be told apart in the trace.
const char* cuObjTypeName(int objType) {
  return objType == CU_OBJ_FILE ? "FILE" : objType == CU_OBJ_DIR ? "DIR" : "AGGR";
}

int cuBackIns(Sess_o* s, const fileSpec_t* spec, uint8_t objType, uint32_t mcNum, uint32_t cgNum,
              const char* owner, const unsigned char* attrib, uint32_t attribLen, uint32_t sizeHi,
              uint32_t sizeLo, uint8_t mediaWait) {
  // All three numbers are required for an insert; testing them here means a bad call leaves no
  // half-built verb behind.
  if (!present(spec->fsID) || !present(cgNum) || !present(mcNum)) return RC_UNEXPECTED;
  if (Trace[TR_VERBINFO]) {
    trNlsPrintf(trSrcFile, __LINE__, 20085, static_cast<unsigned long>(spec->fsID), spec->hl, spec->ll);
    trNlsPrintf(trSrcFile, __LINE__, 20086, cuObjTypeName(objType), orEmpty(owner));
    trNlsPrintf(trSrcFile, __LINE__, 20087, objverbs::trueFalse(mediaWait == MEDIA_WAIT_YES),
                static_cast<unsigned long>(sizeHi), static_cast<unsigned long>(sizeLo),
                static_cast<unsigned long>(mcNum), static_cast<unsigned long>(cgNum));
  }
  verbBuilder_t b;
  addObject(s, &b, VB_BackIns, kInsFixed, spec, objType);
  SetFour(b.buf + kCopyGroup, cgNum);
  // mcNum comes before cgNum in the parameters but after it in the verb, so match these by name,
  // not by position.
  SetFour(b.buf + kInsClass, mcNum);
  cuAddText(&b, kInsOwner, owner, -1, codeSet(s), 0);
  // Forces the length to 0 when there is no record, so a leftover attribLen cannot cause a read
  // through null.
  cuAddField(&b, kInsAttrib, attrib, attrib ? attribLen : 0);
  // Together the two words form a 64-bit size: sizeHi * 4294967296 + sizeLo. A 3 GiB object has
  // sizeHi 0 and sizeLo 3221225472.
  SetFour(b.buf + kInsSizeHi, sizeHi);
  SetFour(b.buf + kInsSizeLo, sizeLo);
  b.buf[kInsMediaWait] = mediaWait;
  return objverbs::send(s, &b, trSrcFile, __LINE__, 20090);
}

int cuBackDel(Sess_o* s, const fileSpec_t* spec, uint8_t objType, uint32_t cgNum) {
  if (!present(spec->fsID) || !present(cgNum)) return RC_UNEXPECTED;
  if (Trace[TR_VERBINFO]) {
    trNlsPrintf(trSrcFile, __LINE__, 20083, static_cast<unsigned long>(spec->fsID), spec->hl, spec->ll);
    trNlsPrintf(trSrcFile, __LINE__, 20088, cuObjTypeName(objType), static_cast<unsigned long>(cgNum));
  }
  verbBuilder_t b;
  // The object is named by file space, type, path and copy group, not by an object id as in the
  // archive delete. The shared head plus the copy group is the whole fixed part, 17 + 4 = 21.
  addObject(s, &b, VB_BackDel, kDelFixed, spec, objType);
  SetFour(b.buf + kCopyGroup, cgNum);
  return objverbs::send(s, &b, trSrcFile, __LINE__, 20084);
}

int cuBackRebind(Sess_o* s, const fileSpec_t* spec, uint8_t objType, uint32_t cgNum, uint32_t newMcNum) {
  if (!present(spec->fsID) || !present(cgNum) || !present(newMcNum)) return RC_UNEXPECTED;
  if (Trace[TR_VERBINFO]) {
    trNlsPrintf(trSrcFile, __LINE__, 20093, static_cast<unsigned long>(spec->fsID), spec->hl, spec->ll);
    trNlsPrintf(trSrcFile, __LINE__, 20094, cuObjTypeName(objType), static_cast<unsigned long>(cgNum),
                static_cast<unsigned long>(newMcNum));
  }
  verbBuilder_t b;
  addObject(s, &b, VB_BackRebind, kRebindFixed, spec, objType);
  // The copy group goes out beside the new management class; only the class is marked as new, and
  // both must be nonzero.
  SetFour(b.buf + kCopyGroup, cgNum);
  SetFour(b.buf + kRebindClass, newMcNum);
  return objverbs::send(s, &b, trSrcFile, __LINE__, 20096);
}

int cuBackUpd(Sess_o* s, const fileSpec_t* spec, uint8_t objType, uint32_t cgNum, const char* owner,
              const unsigned char* attrib, uint32_t attribLen, uint16_t selector) {
  if (!present(spec->fsID) || !present(cgNum)) return RC_UNEXPECTED;
  if (Trace[TR_VERBINFO]) {
    trNlsPrintf(trSrcFile, __LINE__, 20097, static_cast<unsigned long>(spec->fsID), spec->hl, spec->ll,
                cuObjTypeName(objType), static_cast<unsigned>(selector));
    if (owner) trNlsPrintf(trSrcFile, __LINE__, 20098, "owner");
    if (attrib) trNlsPrintf(trSrcFile, __LINE__, 20098, "attributes");
  }
  verbBuilder_t b;
  addObject(s, &b, VB_BackUpd, kUpdFixed, spec, objType);
  SetFour(b.buf + kCopyGroup, cgNum);
  // Nothing checks the selector against the pointers: passing attrib with a selector that does not
  // announce it sends both as they are.
  SetTwo(b.buf + kUpdSelector, selector);
  // Skipping the call for null keeps the pair at zero, which is different from sending an empty
  // owner.
  if (owner) cuAddText(&b, kUpdOwner, owner, -1, codeSet(s), 0);
  if (attrib) cuAddField(&b, kUpdAttrib, attrib, attribLen);
  return objverbs::send(s, &b, trSrcFile, __LINE__, 20099);
}

int cuBackRename(Sess_o* s, uint32_t fsID, uint8_t objType, const char* oldHl, const char* oldLl,
                 const char* newHl, const char* newLl) {
  // Nulls become empty strings first, because strcmp and the %s traces below need real strings.
  oldHl = orEmpty(oldHl);
  oldLl = orEmpty(oldLl);
  newHl = orEmpty(newHl);
  newLl = orEmpty(newLl);
  // Both parts must match for the early return; the same name under another path is still a
  // rename. As this precedes the fsID test, an unchanged name returns 0 even with fsID 0.
  if (std::strcmp(oldHl, newHl) == 0 && std::strcmp(oldLl, newLl) == 0) return 0;
  if (!present(fsID)) return RC_UNEXPECTED;
  TRACE(TR_VERBINFO, "cuBackRename: fsID: %lu, objType: %s\n", static_cast<unsigned long>(fsID),
        cuObjTypeName(objType));
  TRACE(TR_VERBINFO, "              Old Path: %s Old Name: %s\n", oldHl, oldLl);
  TRACE(TR_VERBINFO, "              New Path: %s New Name: %s\n", newHl, newLl);
  verbBuilder_t b;
  objverbs::begin(s, &b, VB_BackRename, kRenFixed);
  SetFour(b.buf + kFsId, fsID);
  b.buf[kType] = objType;
  // The caller passes bare strings, so there is no fileSpec_t to supply a delimiter and the
  // platform's own is used for both names.
  cuAddObjName(&b, kHl, kLl, objType, oldHl, oldLl, kDelimiter, 0);
  // The new names use the same type and delimiter as the old ones and differ only in the pairs
  // they fill, 17 and 21.
  cuAddObjName(&b, kRenNewHl, kRenNewLl, objType, newHl, newLl, kDelimiter, 0);
  int rc = cuSendBuilt(s, &b);
  if (rc != 0)
    trLogPrintf(trSrcFile, __LINE__, TR_VERBINFO, "cuBackRename: Received rc: %d trying to send BackRename verb\n",
                rc);
  return rc;
}

int cuBackActiveQry(Sess_o* s, uint32_t fsID, uint8_t objType) {
  if (!present(fsID)) return RC_UNEXPECTED;
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20081, static_cast<unsigned long>(fsID), cuObjTypeName(objType));
  verbBuilder_t b;
  // Nine bytes in all: the header, a four-byte file-space id and one type byte. With no variable
  // part, only direct stores are needed.
  objverbs::begin(s, &b, VB_BackActiveQry, kActLen);
  SetFour(b.buf + kActFsId, fsID);
  b.buf[kActType] = objType;
  return objverbs::send(s, &b, trSrcFile, __LINE__, 20082);
}

int cuBackQry(Sess_o* s, const char* node, const fileSpec_t* spec, uint8_t objType, uint32_t filter1,
              uint32_t filter2, const char* owner, uint8_t versionState, uint8_t purpose,
              const nfDate* pointInTime) {
  if (!present(spec->fsID)) return RC_UNEXPECTED;
  if (Trace[TR_VERBINFO]) {
    trNlsPrintf(trSrcFile, __LINE__, 20089, stateLetter(versionState), static_cast<unsigned long>(spec->fsID),
                spec->hl, spec->ll);
    trNlsPrintf(trSrcFile, __LINE__, 20091, cuObjTypeName(objType), orEmpty(node), objverbs::ownerPattern(owner));
    trNlsPrintf(trSrcFile, __LINE__, 20095, static_cast<unsigned long>(filter1),
                static_cast<unsigned long>(filter2), objverbs::trueFalse(purpose == 1));
  }
  verbBuilder_t b;
  // Writes the fields below byte 33 and starts the verb, so the state, purpose and date stores
  // must stay after it.
  objverbs::addQueryHead(s, &b, VB_BackQry, kQryFixed, node, spec, objType, filter1, filter2, owner);
  b.buf[kQryState] = versionState;
  b.buf[kQryPurpose] = purpose;
  // The date fills bytes 36 to 42 and so ends exactly at the fixed length of 43.
  objverbs::putDate(b.buf + kQryDate, pointInTime);
  return objverbs::send(s, &b, trSrcFile, __LINE__, 20092);
}

}
