// Builders of the archive verbs.
#include "archiveverbs.h"

#include <array>

#include "backupverbs.h"
#include "objectname.h"
#include "objverbs.h"
#include "verbstring.h"

// Each builder turns its arguments into one verb and sends it. It starts the verb in a local
// verbBuilder_t, stores numbers at fixed offsets through b.buf, and appends names, texts and dates
// with helpers that are told which offset to fill. The start call has to come first, because every
// later store relies on the buffer it sets up. The send's return code goes straight back to the
// caller. Traces run before building and show the arguments as text only when TR_VERBINFO is on.
static const char trSrcFile[] = "archiveverbs.cpp";

using objverbs::codeSet;
using objverbs::orEmpty;
using objverbs::ownerPattern;
using objverbs::present;

namespace {

// Names are grouped by verb, so the same number may recur, as 4 does for kInsFsId and kIdHi. A
// constant for a text or name field marks the start of its four-byte pair: kInsHl = 9 covers bytes
// 9 to 12, which is why kInsLl is 13. Moving one field means moving all that follow and the fixed
// length.
enum : uint32_t {
  // ArchIns
  kInsFsId = 4, kInsType = 8, kInsHl = 9, kInsLl = 13, kInsCopyGroup = 17, kInsClass = 21, kInsOwner = 25,
  kInsDescr = 29, kInsAttrib = 33, kInsSizeHi = 37, kInsSizeLo = 41, kInsMediaWait = 46, kInsFixed = 47,
  // ArchDel and ArchUpd
  kIdHi = 4, kIdLo = 8, kDelLen = 12,
  kUpdSelector = 12, kUpdOwner = 14, kUpdAttrib = 18, kUpdDescr = 22, kUpdFixed = 26,
  // ArchQry, after the head it shares with BackQry
  kQryPurpose = 33, kQryInsLower = 34, kQryInsUpper = 41, kQryExpLower = 48,
  // Each date bound takes seven bytes, so the four of them run 34, 41, 48, 55 and the description
  // pair begins at 62.
  kQryExpUpper = 55, kQryDescr = 62, kQryFixed = 67,
  // ArchDescQry
  kDqNode = 4, kDqDescr = 8, kDqOwner = 12, kDqInsLower = 16, kDqInsUpper = 23, kDqFixed = 46,
};

// The first server level that takes ArchUpd: version, release, level, sublevel.
constexpr std::array<uint16_t, 4> kArchUpdLevel = {3, 1, 2, 1};

// Date and time texts of a trace line.
struct DateText {
  // A null bound is formatted as a zeroed nfDate, so an open bound can be traced without
  // dereferencing null. The texts are held in the object, which lets several be passed to one
  // trace call.
  explicit DateText(const nfDate* d) {
    nfDate zero{};
    dateFmt(d ? d : &zero, date, time);
  }
  char date[DATE_TEXT_SIZE];
  char time[DATE_TEXT_SIZE];
};

// Two DateText objects keep both bounds' texts alive until the single trace call has used them.
void traceRange(int msg, const nfDate* lower, const nfDate* upper) {
  DateText lo(lower), hi(upper);
  trNlsPrintf(trSrcFile, __LINE__, msg, lo.date, lo.time, hi.date, hi.time);
}

}  // namespace

extern "C" {

int cuArchIns(Sess_o* s, const fileSpec_t* spec, uint8_t objType, uint32_t mcNum, uint32_t cgNum,
              const char* owner, const char* description, const unsigned char* attrib, uint32_t attribLen,
              uint32_t sizeHi, uint32_t sizeLo, uint8_t mediaWait) {
  // Runs before begin, so a zero identifier returns with no verb started and nothing sent.
  if (!present(spec->fsID) || !present(cgNum) || !present(mcNum)) return RC_UNEXPECTED;
  if (Trace[TR_VERBINFO]) {
    trNlsPrintf(trSrcFile, __LINE__, 20056, static_cast<unsigned long>(spec->fsID), spec->hl, spec->ll,
                cuObjTypeName(objType));
    trNlsPrintf(trSrcFile, __LINE__, 20057, orEmpty(owner), orEmpty(description));
    trNlsPrintf(trSrcFile, __LINE__, 20058, objverbs::trueFalse(mediaWait == MEDIA_WAIT_YES),
                static_cast<unsigned long>(sizeHi), static_cast<unsigned long>(sizeLo),
                static_cast<unsigned long>(mcNum), static_cast<unsigned long>(cgNum));
  }
  verbBuilder_t b;
  objverbs::begin(s, &b, VB_ArchIns, kInsFixed);
  SetFour(b.buf + kInsFsId, spec->fsID);
  b.buf[kInsType] = objType;
  cuAddObjName(&b, kInsHl, kInsLl, objType, spec->hl, spec->ll, spec->dirDelimiter, 0);
  // The verb holds the copy group before the management class, the reverse of the parameter order.
  // Both are plain uint32_t, so a swap here would compile unnoticed.
  SetFour(b.buf + kInsCopyGroup, cgNum);
  SetFour(b.buf + kInsClass, mcNum);
  cuAddText(&b, kInsOwner, owner, -1, codeSet(s), 0);
  cuAddText(&b, kInsDescr, description, -1, CU_CS_NONE, 0);
  // A null record is given length 0 whatever attribLen says, so no bytes are ever asked for from a
  // null pointer.
  cuAddField(&b, kInsAttrib, attrib, attrib ? attribLen : 0);
  // The object size is split into two 32-bit words. For 5 GiB, sizeHi is 1 and sizeLo is
  // 1073741824.
  SetFour(b.buf + kInsSizeHi, sizeHi);
  SetFour(b.buf + kInsSizeLo, sizeLo);
  b.buf[kInsMediaWait] = mediaWait;
  return objverbs::send(s, &b, trSrcFile, __LINE__, 20061);
}

int cuArchDel(Sess_o* s, uint32_t objIdHi, uint32_t objIdLo) {
  if (Trace[TR_VERBINFO])
    trNlsPrintf(trSrcFile, __LINE__, 20053, static_cast<unsigned long>(objIdHi), static_cast<unsigned long>(objIdLo));
  verbBuilder_t b;
  // The verb is complete at 12 bytes: the header and two four-byte id halves, with no variable
  // part. An archive copy is addressed by id alone, so no names or fsID are needed.
  objverbs::begin(s, &b, VB_ArchDel, kDelLen);
  SetFour(b.buf + kIdHi, objIdHi);
  SetFour(b.buf + kIdLo, objIdLo);
  return objverbs::send(s, &b, trSrcFile, __LINE__, 20055);
}

int cuArchUpd(Sess_o* s, uint32_t objIdHi, uint32_t objIdLo, uint8_t, const char* owner,
              const unsigned char* attrib, uint32_t attribLen, const char* description, uint16_t selector) {
  std::array<uint16_t, 4> level{};
  s->sessGetServerLevel(s, &level[0], &level[1], &level[2], &level[3]);
  // Part by part: a high sublevel must not lift a lower level over the mark.
  if (level < kArchUpdLevel) return RC_SERVER_DOWNLEVEL;
  if (Trace[TR_VERBINFO]) {
    if (owner) trNlsPrintf(trSrcFile, __LINE__, 20098, "owner");
    if (attrib) trNlsPrintf(trSrcFile, __LINE__, 20098, "attributes");
    if (description) trNlsPrintf(trSrcFile, __LINE__, 20098, "description");
  }
  verbBuilder_t b;
  objverbs::begin(s, &b, VB_ArchUpd, kUpdFixed);
  SetFour(b.buf + kIdHi, objIdHi);
  SetFour(b.buf + kIdLo, objIdLo);
  // The selector is sent as given and is not derived from the pointers below, so the caller must
  // keep it in step with the fields it passes.
  SetTwo(b.buf + kUpdSelector, selector);
  // Null, not emptiness, decides whether a field is added. An empty but non-null owner or
  // description still goes through cuAddText, while a null one leaves its pair as begin set it.
  if (owner) cuAddText(&b, kUpdOwner, owner, -1, codeSet(s), 0);
  if (attrib) cuAddField(&b, kUpdAttrib, attrib, attribLen);
  if (description) cuAddText(&b, kUpdDescr, description, -1, CU_CS_NONE, CU_TEXT_PATTERN);
  return objverbs::send(s, &b, trSrcFile, __LINE__, 20099);
}

int cuArchQry(Sess_o* s, const char* node, const fileSpec_t* spec, uint8_t objType, uint32_t filter1,
              uint32_t filter2, const char* owner, uint8_t purpose, const nfDate* insLower,
              const nfDate* insUpper, const nfDate* expLower, const nfDate* expUpper,
              const char* description) {
  if (!present(spec->fsID)) return RC_UNEXPECTED;
  if (Trace[TR_VERBINFO]) {
    trNlsPrintf(trSrcFile, __LINE__, 20054, static_cast<unsigned long>(spec->fsID), spec->hl, spec->ll);
    // Traces the owner after ownerPattern has been applied, so the line shows the pattern used for
    // matching rather than the raw argument.
    trNlsPrintf(trSrcFile, __LINE__, 20057, ownerPattern(owner), orEmpty(description));
    trNlsPrintf(trSrcFile, __LINE__, 20059, static_cast<unsigned long>(filter1),
                static_cast<unsigned long>(filter2), objverbs::trueFalse(purpose == ARCH_QRY_RETRIEVE));
    traceRange(20060, insLower, insUpper);
    traceRange(20062, expLower, expUpper);
  }
  verbBuilder_t b;
  // Fills everything up to byte 32, and takes the fixed length so that it can start the verb
  // itself. The stores from kQryPurpose on depend on it having run.
  objverbs::addQueryHead(s, &b, VB_ArchQry, kQryFixed, node, spec, objType, filter1, filter2, owner);
  b.buf[kQryPurpose] = purpose;
  objverbs::putDate(b.buf + kQryInsLower, insLower);
  objverbs::putDate(b.buf + kQryInsUpper, insUpper);
  objverbs::putDate(b.buf + kQryExpLower, expLower);
  objverbs::putDate(b.buf + kQryExpUpper, expUpper);
  cuAddText(&b, kQryDescr, description, -1, CU_CS_NONE, CU_TEXT_PATTERN);
  return objverbs::send(s, &b, trSrcFile, __LINE__, 20063);
}

int cuArchDescQry(Sess_o* s, const char* node, const char* owner, const nfDate* insLower,
                  const nfDate* insUpper, const char* description) {
  // Worked out once, so the trace and the verb cannot show different owner patterns.
  const char* ownerPat = ownerPattern(owner);
  if (Trace[TR_VERBINFO]) {
    TRACE(TR_VERBINFO, "cuArchDescQry: owner: '%s', descr: '%s'\n", ownerPat, orEmpty(description));
    DateText lo(insLower), hi(insUpper);
    TRACE(TR_VERBINFO, "           insDateLower: %s %s, insDateUpper: %s %s\n", lo.date, lo.time, hi.date,
          hi.time);
  }
  verbBuilder_t b;
  // The shared query head does not fit here: this verb has no fsID, type or filter words, and its
  // description pair comes before the owner pair. For the same reason no identifier is checked
  // first.
  objverbs::begin(s, &b, VB_ArchDescQry, kDqFixed);
  int cs = codeSet(s);
  cuAddText(&b, kDqNode, node, -1, cs, CU_TEXT_UPPER);
  cuAddText(&b, kDqDescr, description, -1, CU_CS_NONE, CU_TEXT_PATTERN);
  cuAddText(&b, kDqOwner, ownerPat, -1, cs, CU_TEXT_PATTERN);
  objverbs::putDate(b.buf + kDqInsLower, insLower);
  objverbs::putDate(b.buf + kDqInsUpper, insUpper);
  // Sends without objverbs::send because the failure is logged as plain text below instead of
  // through a message number.
  int rc = cuSendBuilt(s, &b);
  if (rc != 0)
    trLogPrintf(trSrcFile, __LINE__, TR_VERBINFO, "cuArchDescQry: Received rc: %d trying to send ArchQry verb\n",
                rc);
  return rc;
}

}
