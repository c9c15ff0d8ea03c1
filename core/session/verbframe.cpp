// The verb frame: integer routines, header reading and checking, field
// pairs, and the names of the verb codes.
#include "verbframe.h"

#include <array>
#include <cstring>
#include <string_view>

#include "zqtypes.h"

namespace {

// Translates between verbs as bytes and the structures the client works with, all integers high
// byte first. On the way in, a verb is read header first through a callback, opened as a view once
// it is complete, and its variable fields are found through offset and length pairs in the fixed
// part. On the way out, a builder clears the fixed part, appends fields and data behind it, and
// writes the header last, when the total is known. The first failure stays in the builder and
// stops later steps, so a caller may check once at the end. A table built at compile time names
// the codes.
struct VerbName {
  uint32_t code;
  const char* name;
};

// Keep the codes in ascending order and adjust the count below when adding one; the build stops
// otherwise.
constexpr VerbName kVerbNames[] = {
    {3, "AuthDel"}, {4, "AuthQry"}, {7, "Data"}, {9, "Confirm"}, {10, "ConfirmResp"},
    {13, "ArchQryResp"}, {14, "BackQryResp"}, {15, "ArchDescQryResp"}, {17, "AuthResult"},
    {18, "BeginTxn"}, {19, "EndTxn"}, {20, "SignOff"}, {22, "SignOnAuth"}, {24, "Ping"},
    {26, "SignOn"}, {27, "SignOnEnhanced"}, {28, "SignOnResp"}, {29, "Identify"},
    {30, "IdentifyResp"}, {31, "SignOnEResp"}, {32, "CSQryPending"}, {33, "CSQryPendResp"},
    {34, "CSStartOp"}, {35, "CSResults"}, {36, "CSQrySchedules"}, {37, "CSQrySchedResp"},
    {39, "SignOnAsAdmin"}, {40, "SignOnAsAdminResp"}, {48, "MigrIns"}, {49, "MigrUpd"},
    {50, "MigrRebind"}, {51, "MigrDel"}, {52, "MigrQryAll"}, {53, "MigrQryItem"},
    {54, "MigrQryResp"}, {55, "MigrRtrv"}, {56, "MigrBeginData"}, {57, "MigrEndData"},
    {70, "ArchQry"}, {71, "BackQry"}, {72, "ObjRtrv"}, {73, "ObjRtrvPartial"},
    {80, "BeginObjData"}, {81, "EndObjData"}, {82, "PartialObjData"}, {83, "NoQueryRestore"},
    {84, "EndTxnResp"}, {85, "EndNoQueryRestore"}, {86, "ConfirmRespNum"}, {87, "MediaMount"},
    {88, "MediaMountResp"}, {89, "BackQryRespEnhanced2"}, {96, "BackActiveQry"},
    {97, "BackActiveQryResp"}, {98, "VB_RestoreQry"}, {99, "VB_RestoreQryResp"},
    {100, "CancelRestore"}, {112, "XIArchive"}, {113, "XIBackup"}, {114, "XISpaceMg"},
    {115, "XIAuth"}, {116, "XIFSImport"}, {117, "XIInsertResp"}, {118, "XIPrepExport"},
    {119, "XIPrepExportResp"}, {120, "XIQryDefn"}, {121, "XIQryDefnResp"}, {122, "XIQryObject"},
    {123, "XIQryObjectResp"}, {136, "ArchDel"}, {137, "ArchIns"}, {138, "ArchUpd"},
    {139, "ArchMigr"}, {140, "BackDel"}, {141, "BackIns"}, {142, "BackMigr"},
    {143, "BackInsNorm"}, {144, "BackRebind"}, {145, "BackUpd"}, {146, "ArchInsNorm"},
    {147, "MigrInsNorm"}, {148, "BackUpdAttr"}, {150, "BackRename"}, {160, "PSQry"},
    {161, "PSQryResp"}, {162, "OptQry"}, {163, "OptQryResp"}, {176, "FSAdd"}, {177, "FSUpd"},
    {178, "FSDel"}, {179, "FSQry"}, {180, "FSQryResp"}, {193, "AuthDef"}, {194, "AuthQryResp"},
    {195, "ArchQryRespEnhanced2"}, {196, "BeginTxnEnhanced"}, {218, "VerUpd"}, {221, "OpenReg"},
    {224, "EventLog"}, {240, "AdmCmd"}, {241, "AdmCmdResp"}, {256, "ExtendedData"},
};
static_assert(std::size(kVerbNames) == 102, "every named verb code, no more");

constexpr uint32_t kMaxNamedCode = 256;

// Slots without an entry stay null, code 5 for example, and SessVerbType relies on that to spot an
// unnamed code.
constexpr std::array<const char*, kMaxNamedCode + 1> buildNameIndex() {
  std::array<const char*, kMaxNamedCode + 1> index{};
  for (const auto& v : kVerbNames) index[v.code] = v.name;
  return index;
}
constexpr auto kNameIndex = buildNameIndex();

constexpr bool namesAscendAndDiffer() {
  // Strict ascent rules out duplicates, and with the last code equal to 256 it also keeps every
  // code inside the index array.
  for (size_t i = 1; i < std::size(kVerbNames); ++i)
    if (kVerbNames[i - 1].code >= kVerbNames[i].code) return false;
  return kVerbNames[std::size(kVerbNames) - 1].code == kMaxNamedCode;
}
static_assert(namesAscendAndDiffer(), "one name per code, codes up to 256");

// The code byte alone decides the form, so four bytes must be present.
uint32_t headerLenOf(const unsigned char* first4) {
  return first4[2] == VERB_EXT_CODE_BYTE ? VERB_EXT_HDR_LEN : VERB_HDR_LEN;
}

// Code and length by the reader's rule; the caller has the whole header.
void decodeHeader(const unsigned char* h, verbHeader_t* out) {
  out->headerLen = headerLenOf(h);
  if (out->headerLen == VERB_EXT_HDR_LEN) {
    out->code = GetFour(h + 4);
    out->length = GetFour(h + 8);  // the 16-bit length is not used
  } else {
    // In the short form, bytes 00 06 13 give length 6 and code 19, an EndTxn.
    out->code = h[2];
    out->length = GetTwo(h);
  }
}

int fail(verbBuilder_t* b, int rc) {
  // The first failure is kept, so a later one cannot hide the cause.
  if (b->rc == 0) b->rc = rc;
  return b->rc;
}

// Room for length more bytes behind what was built, or a sticky failure.
unsigned char* grow(verbBuilder_t* b, uint32_t length) {
  if (b->rc != 0) return nullptr;
  // Summed in 64 bits, since a 32-bit sum could wrap and pass the checks. The limit depends on the
  // header: the short one has only two bytes for the length.
  uint64_t end = uint64_t{b->fixedLen} + b->varLen + length;
  uint64_t limit = b->headerLen == VERB_HDR_LEN ? VERB_MAX_SHORT_LEN : UINT32_MAX;
  if (end > b->capacity || end > limit) {
    fail(b, RC_VERB_TOO_LONG);
    return nullptr;
  }
  // With a fixed part of 20 and 10 bytes already behind it, 5 more start at byte 30 and varLen
  // becomes 15. A refused request leaves varLen unchanged.
  unsigned char* at = b->buf + b->fixedLen + b->varLen;
  b->varLen += length;
  return at;
}

}  // namespace

extern "C" {

// Bits above the low 16 are dropped: 0x12345 is stored as 23 45. Callers must check the range
// first.
void SetTwo(unsigned char* b, unsigned v) {
  b[0] = static_cast<unsigned char>(v >> 8);
  b[1] = static_cast<unsigned char>(v);
}

uint16_t GetTwo(const unsigned char* b) {
  return static_cast<uint16_t>((unsigned{b[0]} << 8) | b[1]);
}

void SetFour(unsigned char* b, uint32_t v) {
  b[0] = static_cast<unsigned char>(v >> 24);
  b[1] = static_cast<unsigned char>(v >> 16);
  b[2] = static_cast<unsigned char>(v >> 8);
  b[3] = static_cast<unsigned char>(v);
}

uint32_t GetFour(const unsigned char* b) {
  // The bytes are widened to unsigned before the shift, because a first byte of 0x80 or more would
  // overflow a signed int.
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

void SetEight(unsigned char* b, zqUint64_t v) {
  SetFour(b, v.hi);
  SetFour(b + 4, v.lo);
}

zqUint64_t GetEight(const unsigned char* b) { return zqUint64_t{GetFour(b), GetFour(b + 4)}; }

const char* SessVerbType(int code) {
  // The range test must precede the look-up. The result is a static string, never null and not to
  // be freed.
  if (code < 0 || static_cast<uint32_t>(code) > kMaxNamedCode || !kNameIndex[code])
    return "(Unknown)";
  return kNameIndex[code];
}

int cuVerbHeaderLen(const unsigned char* first4, uint32_t* headerLen) {
  if (!first4 || first4[3] != VERB_MAGIC) return RC_PROTOCOL_ERROR;
  if (headerLen) *headerLen = headerLenOf(first4);
  return 0;
}

// have is the number of bytes present, capacity the largest verb accepted. The length is compared
// with capacity, not have, so the body may still be outstanding.
int cuParseVerbHeader(const unsigned char* buf, uint32_t have, uint32_t capacity,
                      verbHeader_t* out) {
  uint32_t need = 0;
  if (!buf || !out || have < VERB_HDR_LEN) return RC_PROTOCOL_ERROR;
  if (cuVerbHeaderLen(buf, &need) != 0 || have < need) return RC_PROTOCOL_ERROR;
  verbHeader_t h;
  decodeHeader(buf, &h);
  // A length below the header's own would make the body size in cuReadVerb wrap around.
  if (h.length < h.headerLen || h.length > capacity) return RC_PROTOCOL_ERROR;
  *out = h;
  return 0;
}

// Reads in up to three steps and never asks for more than this verb, so the next one stays with
// the source. On failure hdr is untouched, but buffer may already hold part of the verb.
int cuReadVerb(cuVerbReader_t read, void* ctx, unsigned char* buffer, uint32_t capacity,
               verbHeader_t* hdr) {
  if (!read || !buffer || !hdr || capacity < VERB_HDR_LEN) return RC_PROTOCOL_ERROR;
  int rc = read(ctx, buffer, VERB_HDR_LEN);
  if (rc != 0) return rc;
  uint32_t headerLen = 0;
  if (cuVerbHeaderLen(buffer, &headerLen) != 0) return RC_PROTOCOL_ERROR;
  if (headerLen > VERB_HDR_LEN) {
    if (capacity < headerLen) return RC_PROTOCOL_ERROR;
    rc = read(ctx, buffer + VERB_HDR_LEN, static_cast<int>(headerLen - VERB_HDR_LEN));
    if (rc != 0) return rc;
  }
  verbHeader_t h;
  if (cuParseVerbHeader(buffer, headerLen, capacity, &h) != 0) return RC_PROTOCOL_ERROR;
  // A verb that is all header, such as a BeginTxn of length 4, needs no further read.
  if (h.length > h.headerLen) {
    rc = read(ctx, buffer + h.headerLen, static_cast<int>(h.length - h.headerLen));
    if (rc != 0) return rc;
  }
  *hdr = h;
  return 0;
}

// No size is passed in, so the caller must guarantee that the whole header is in memory; the
// length found is not compared with any buffer.
int cuVerbInfo(const unsigned char* verb, verbHeader_t* hdr) {
  if (!verb || !hdr || verb[3] != VERB_MAGIC) return RC_PROTOCOL_ERROR;
  verbHeader_t h;
  decodeHeader(verb, &h);
  if (h.length < h.headerLen) return RC_PROTOCOL_ERROR;
  *hdr = h;
  return 0;
}

int cuOpenVerb(const unsigned char* bytes, uint32_t have, uint32_t fixedLen, verbView_t* view) {
  verbHeader_t h;
  // have also serves as the capacity, so the entire verb must be present. Bytes after its end are
  // ignored.
  if (!view || cuParseVerbHeader(bytes, have, have, &h) != 0) return RC_PROTOCOL_ERROR;
  // A verb longer than fixedLen is accepted; the rest is its variable part. The view points into
  // bytes, which must outlive it.
  if (fixedLen < h.headerLen || h.length < fixedLen) return RC_PROTOCOL_ERROR;
  *view = verbView_t{bytes, h.length, h.headerLen, h.code, fixedLen};
  return 0;
}

int cuGetField(const verbView_t* v, uint32_t pairAt, const unsigned char** data,
               uint32_t* length) {
  if (!v || !data || !length) return RC_PROTOCOL_ERROR;
  if (pairAt < v->headerLen || uint64_t{pairAt} + 4 > v->fixedLen) return RC_PROTOCOL_ERROR;
  uint32_t off = GetTwo(v->verb + pairAt);
  uint32_t len = GetTwo(v->verb + pairAt + 2);
  // Offsets count from the end of the fixed part: with fixedLen 20, offset 10 and length 5 the
  // verb must be at least 35 bytes long. An empty field yields null data and still returns 0.
  if (uint64_t{v->fixedLen} + off + len > v->length) return RC_PROTOCOL_ERROR;
  *data = len ? v->verb + v->fixedLen + off : nullptr;
  *length = len;
  return 0;
}

int cuBeginVerb(verbBuilder_t* b, unsigned char* buf, uint32_t capacity, uint32_t code,
                uint32_t fixedLen) {
  if (!b) return RC_VERB_TOO_LONG;
  // Code 8 in the code byte announces the extended header, so a verb of
  // that code must carry it as well.
  bool extended = code > 0xFF || code == VERB_EXT_CODE_BYTE;
  *b = verbBuilder_t{buf, capacity, code, extended ? VERB_EXT_HDR_LEN : VERB_HDR_LEN,
                     fixedLen, 0, 0};
  if (!buf || fixedLen < b->headerLen || fixedLen > capacity) return fail(b, RC_VERB_TOO_LONG);
  // A pair that is never set thus reads as an empty field, and unused bytes go out as zero.
  std::memset(buf, 0, fixedLen);
  return 0;
}

unsigned char* cuReserveField(verbBuilder_t* b, uint32_t pairAt, uint32_t length) {
  if (!b || b->rc != 0) return nullptr;
  // Offset and length are each stored in two bytes, so both are bounded before SetTwo could cut
  // them. The pair itself must lie between header and end of the fixed part.
  if (pairAt < b->headerLen || uint64_t{pairAt} + 4 > b->fixedLen || b->varLen > VERB_MAX_FIELD ||
      length > VERB_MAX_FIELD) {
    fail(b, RC_VERB_TOO_LONG);
    return nullptr;
  }
  // The offset has to be taken before grow moves varLen. Fields of 10 and 5 bytes get the pairs
  // (0, 10) and (10, 5).
  uint32_t off = b->varLen;
  unsigned char* at = grow(b, length);
  if (b->rc != 0) return nullptr;
  SetTwo(b->buf + pairAt, off);
  SetTwo(b->buf + pairAt + 2, length);
  // Null also stands for an empty field that succeeded, so callers tell failure by b->rc, as
  // cuAddField does.
  return length ? at : nullptr;
}

int cuAddField(verbBuilder_t* b, uint32_t pairAt, const void* data, uint32_t length) {
  unsigned char* at = cuReserveField(b, pairAt, length);
  if (at && data) std::memcpy(at, data, length);
  return b ? b->rc : RC_VERB_TOO_LONG;
}

// Appends bytes that no pair describes, directly behind what is there. Once the variable part
// exceeds VERB_MAX_FIELD, cuReserveField fails, so fields go first.
unsigned char* cuReserveData(verbBuilder_t* b, uint32_t length) {
  if (!b) return nullptr;
  return grow(b, length);
}

int cuEndVerb(verbBuilder_t* b, uint32_t* length) {
  if (!b) return RC_VERB_TOO_LONG;
  if (b->rc != 0) return b->rc;
  uint32_t total = b->fixedLen + b->varLen;
  if (b->headerLen == VERB_EXT_HDR_LEN) {
    // The extended form leaves the short length at zero; the reader takes code and total from
    // bytes 4 to 11.
    SetTwo(b->buf, 0);
    b->buf[2] = VERB_EXT_CODE_BYTE;
    SetFour(b->buf + 4, b->code);
    SetFour(b->buf + 8, total);
  } else {
    SetTwo(b->buf, total);
    b->buf[2] = static_cast<unsigned char>(b->code);
  }
  b->buf[3] = VERB_MAGIC;
  if (length) *length = total;
  return 0;
}

// Writes only the header, for a body placed without a builder. total includes the header, and the
// short form needs it to fit 16 bits: 70000 would be stored as 4464.
void cuPutDataHeader(unsigned char* v, uint32_t total, bool extended) {
  if (extended) {
    SetTwo(v, 0);
    v[2] = VERB_EXT_CODE_BYTE;
    SetFour(v + 4, VB_ExtendedData);
    SetFour(v + 8, total);
  } else {
    SetTwo(v, total);
    v[2] = VB_Data;
  }
  v[3] = VERB_MAGIC;
}

}
