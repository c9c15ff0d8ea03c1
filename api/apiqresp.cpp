// The library's query answer readers.
#include "apiqresp.h"

#include <algorithm>
#include <cstring>

#include "anchor.h"
#include "objverbs.h"
#include "queryresp.h"
#include "session.h"
#include "trace.h"
#include "txnverbs.h"
#include "verbframe.h"
#include "verbio.h"
#include "verbstring.h"
#include "zqvapi.h"

// Turns one server verb into the caller's output fields for object and file-space queries. The
// session readers receive the verb, take an EndTxn as the end of the list and pass other verbs to
// the parse functions, which need only bytes, a length and a code set. Object answers go through
// cuParseQryResp into one filler shared by the archive and backup forms; file-space answers are
// read field by field at fixed offsets. Nothing is kept between calls, and the object filler
// writes as it goes, so after an error its outputs may be partly set.
static const char trSrcFile[] = "apiqresp.cpp";

namespace {

constexpr uint8_t kForm3 = 3, kForm5 = 5, kForm5Kind = 2;
constexpr uint32_t kForm3Len = 4, kForm5Len = 20;

// FSQryResp fields (filespaceverbs.h has the rest of its layout).
enum : uint32_t {
  // Byte offsets from the start of the verb. The two dates take 7 bytes each (23 to 30, 30 to 37)
  // and the two sizes 8 each (37 to 45, 45 to 53), so the fixed part ends at 53, where kFsFixed
  // puts the variable area.
  kFsName = 4,
  kFsNumber = 8,
  kFsType = 12,
  kFsInfo = 16,
  kFsStart = 23,
  kFsComplete = 30,
  kFsOccupancy = 37,
  kFsCapacity = 45,
  kFsFixed = 53,
};

// The archive answers' owner, which the session layer's parser leaves
// unread: its pair, and where each form's variable area starts.
constexpr uint32_t kArchOwner = 25, kArchFixed = 69, kArchEnhancedFixed = 97;

// The routine names of the traces, as each reader has them.
struct Reader {
  // Used only when receiving fails; the later traces of the same reader use name.
  const char* recvName;
  const char* name;
  const char* sequence;
};
constexpr Reader kArch = {"apicuGetArchQryResp", "cuGetArchQryResp",
                          "cuGetArchResp: Out of sequence verb received; EndTxn wanted verbHdr =\n"};
constexpr Reader kBack = {"apicuGetBackQryResp", "cuGetBackQryResp",
                          "cuGetBackQryResp: Out of sequence verb received; EndTxn wanted verbHdr = \n"};

// A counted text into a field of size bytes: cut to fit, terminated,
// converted back from the server's code set when codeSet says so.
void copyText(const cuFieldRef& f, int codeSet, char* out, size_t size) {
  // An owner of 70 bytes for a 64-byte field gives n = 63, with the terminator in out[63]. The
  // size must be at least 1, or size - 1 wraps round.
  size_t n = std::min<size_t>(f.length, size - 1);
  if (n) std::memcpy(out, f.data, n);
  out[n] = '\0';
  // The conversion works in place on the n bytes already cut, so the cut counts bytes of the
  // server's text, not of the converted one.
  Cvt2ClientCS(codeSet, reinterpret_cast<unsigned char*>(out), static_cast<int>(n));
}

// The EndTxn that ends a list: 121 on a commit, else the server's reason;
// an abort without one must not read as success (157 then).
int endOfList(const unsigned char* buf, const char* name, bool traceNoMatch) {
  verbView_t v;
  // The view itself is not used further; it is opened to check the verb against the EndTxn length
  // before bytes 4 and 5 are read.
  if (cuViewReceived(buf, objverbs::kEndTxnLen, &v) != 0) return RC_PROTOCOL_ERROR;
  uint8_t vote = buf[4], reason = buf[5];
  // Only the abort vote is told apart; any other vote value counts as a normal end.
  if (vote != TXN_VOTE_ABORT) return ZQV_RC_END_OF_DATA;
  // Reason 2 stays out of the trace for object queries, which pass false; the file-space reader
  // passes true. The return code is the same either way.
  if (traceNoMatch || reason != 2)
    TRACE(TR_API, "%s: Server aborted txn, reason = %u\n", name, static_cast<unsigned>(reason));
  return cuTxnVerdict(vote, reason);
}

// Receives one verb; its header in h.
int receive(Sess_o* s, const char* name, const unsigned char** buf, verbHeader_t* h) {
  int rc = objverbs::receive(s, buf, h);
  if (rc != 0) TRACE(TR_API, "%s: sessP->sessRecvVerb rc = %d\n", name, rc);
  return rc;
}

bool isArchive(uint32_t code) { return code == VB_ArchQryResp || code == VB_ArchQryRespEnhanced2; }
bool isBackup(uint32_t code) {
  return code == VB_BackQryResp || code == VB_BackQryRespEnhanced2 || code == VB_BackActiveQryResp;
}

// Fills the outputs from one parsed object answer.
int fillObject(const cuQryResp_t& r, int codeSet, bool archive, uint32_t* fsID, char* hl, char* ll,
               ApiQueryObjInfo* objInfo, ServerAttrib* sAttr, char* descr, ApiQueryAttrib* qAttr) {
  const Reader& rd = archive ? kArch : kBack;
  if (r.code == VB_ArchQryRespEnhanced2 || r.code == VB_BackQryRespEnhanced2)
    TRACE(TR_API_DETAIL, "%s: ver3 server using %s \n", rd.name,
          archive ? "ArchQryRespEnhanced2" : "BackQryRespEnhanced2");
  copyText(r.owner, codeSet, qAttr->owner, sizeof qAttr->owner);
  // An active-backup answer is for a file space and type the query itself fixed, so those outputs
  // are left for the caller to fill from its own query state.
  const bool active = r.code == VB_BackActiveQryResp;
  if (!active) {
    *fsID = r.fsID;
    sAttr->objType = r.objType;
  }
  // The wire's high-level name ends with the delimiter that begins the
  // low-level name; an empty one has none to give and is refused.
  if (cuDecodeObjName(r.hl.data, r.hl.length, r.ll.data, r.ll.length, CU_OBJ_ANY, hl, ZQV_FSNAME_SIZE, ll,
                      ZQV_LLNAME_SIZE) != 0)
    return RC_PROTOCOL_ERROR;
  // The backup reader passes a null descr, and an archive caller may do so to skip the text.
  if (archive && descr) copyText(r.description, CU_CS_NONE, descr, kApiDescrSize);
  if (!active) {
    sAttr->objId = r.objId;
    sAttr->restoreOrder = r.restoreOrder;
    sAttr->expDate = r.expDate;
    sAttr->insDate = r.insDate;
    // Archive answers get the constant 1, while backup answers keep the state the server sent,
    // which the query layer tests before it books an owner.
    sAttr->objState = archive ? 1 : r.state;
  }
  qAttr->mcNum = r.mcNum;
  qAttr->cgNum = r.cgNum;
  qAttr->insDate = r.insDate;
  if (!active) qAttr->mediaClass = r.mediaClass;
  // This comes after the names are decoded so that the trace of an unknown header can show which
  // object it belongs to.
  int rc = ApiNetToAttrib(objInfo, r.attrib.data, r.attrib.length);
  if (rc == ZQV_RC_BAD_OBJINFO_HEADER) {
    // The number comes from the parsed answer, not from *fsID, which an active-backup answer
    // leaves unset.
    TRACE(TR_API, "%s: unknown objInfo header format:%lx,%s,%s\n", rd.name, static_cast<unsigned long>(r.fsID), hl,
          ll);
    return rc;
  }
  if (rc != 0) return rc;
  // The same estimate goes into both records; a form 3 header carries none, so it is then zero.
  qAttr->sizeEst = objInfo->sizeEst;
  return 0;
}

int readObject(Sess_o* s, bool archive, uint32_t* fsID, char* hl, char* ll, ApiQueryObjInfo* objInfo,
               ServerAttrib* sAttr, char* descr, ApiQueryAttrib* qAttr) {
  const Reader& rd = archive ? kArch : kBack;
  // descr is missing from this test because it is optional.
  if (!fsID || !hl || !ll || !objInfo || !sAttr || !qAttr) return ZQV_RC_INVALID_PARM;
  const unsigned char* buf = nullptr;
  verbHeader_t h{};
  int rc = receive(s, rd.recvName, &buf, &h);
  if (rc != 0) return rc;
  // This must precede the kind test below, which would take the regular end of the list for an
  // out-of-sequence verb.
  if (h.code == VB_EndTxn) return endOfList(buf, rd.name, false);
  if (archive ? !isArchive(h.code) : !isBackup(h.code)) {
    TRACE(TR_API, "%s", rd.sequence);
    if (Trace[TR_API]) cuLogVerb(trSrcFile, __LINE__, TR_API, buf);
    return RC_PROTOCOL_ERROR;
  }
  rc = apiParseObjQryResp(buf, h.length, objverbs::codeSet(s), archive, fsID, hl, ll, objInfo, sAttr, descr, qAttr);
  if (rc == RC_PROTOCOL_ERROR) TRACE(TR_API, "%s: malformed %s\n", rd.name, SessVerbType(static_cast<int>(h.code)));
  return rc;
}

}  // namespace

extern "C" {

// Each branch first proves that its whole header is available, then sets where the information
// starts and how long it claims to be; one shared check then bounds the copy. objInfo is written
// only after all checks have passed.
int ApiNetToAttrib(ApiQueryObjInfo* objInfo, const unsigned char* header, uint32_t available) {
  if (!header || available == 0) return RC_PROTOCOL_ERROR;
  uint32_t at = 0, len = 0;
  zqUint64_t size{0, 0};
  if (header[0] == kForm3) {
    if (available < kForm3Len) return RC_PROTOCOL_ERROR;
    len = GetTwo(header + 2);
    at = kForm3Len;
  } else if (header[0] == kForm5) {
    if (available < kForm5Len) return RC_PROTOCOL_ERROR;
    // Byte 7 may be read only after the 20-byte check above; a form 5 header of another kind is
    // reported as unknown, not as malformed.
    if (header[7] != kForm5Kind) return ZQV_RC_BAD_OBJINFO_HEADER;
    len = GetTwo(header + 3);
    size = GetEight(header + 8);
    at = kForm5Len;
  } else {
    return ZQV_RC_BAD_OBJINFO_HEADER;
  }
  // The subtraction cannot wrap, since the branches made sure that available is at least at. With
  // form 3 and 14 bytes available, at is 4, so a length of 10 passes and 11 is refused.
  if (len > kApiObjInfoMax || len > available - at) return RC_PROTOCOL_ERROR;
  objInfo->objInfoLen = static_cast<uint16_t>(len);
  // Without a buffer the length and size are still reported.
  if (objInfo->objInfo && len) std::memcpy(objInfo->objInfo, header + at, len);
  objInfo->sizeEst = size;
  return 0;
}

int apiParseObjQryResp(const unsigned char* verb, uint32_t length, int codeSet, bool archive, uint32_t* fsID,
                       char* hl, char* ll, ApiQueryObjInfo* objInfo, ServerAttrib* sAttr, char* descr,
                       ApiQueryAttrib* qAttr) {
  cuQryResp_t r;
  // The kind is tested here as well as in readObject, because this function can be called directly
  // with any verb.
  if (cuParseQryResp(verb, length, &r) != 0 || (archive ? !isArchive(r.code) : !isBackup(r.code)))
    return RC_PROTOCOL_ERROR;
  if (archive) {
    verbView_t v;
    const uint32_t fixed = r.code == VB_ArchQryResp ? kArchFixed : kArchEnhancedFixed;
    // The verb is opened a second time, with the fixed length of its form, just to put the owner
    // into r before fillObject copies it.
    if (objverbs::openResponse(verb, length, r.code, fixed, &v) != 0 ||
        cuGetField(&v, kArchOwner, &r.owner.data, &r.owner.length) != 0)
      return RC_PROTOCOL_ERROR;
  }
  return fillObject(r, codeSet, archive, fsID, hl, ll, objInfo, sAttr, descr, qAttr);
}

int apicuGetArchQryResp(Sess_o* sess, uint32_t* fsID, char* hl, char* ll, ApiQueryObjInfo* objInfo,
                        ServerAttrib* sAttr, char* descr, ApiQueryAttrib* qAttr) {
  return readObject(sess, true, fsID, hl, ll, objInfo, sAttr, descr, qAttr);
}

int apicuGetBackQryResp(Sess_o* sess, uint32_t* fsID, char* hl, char* ll, ApiQueryObjInfo* objInfo,
                        ServerAttrib* sAttr, ApiQueryAttrib* qAttr) {
  return readObject(sess, false, fsID, hl, ll, objInfo, sAttr, nullptr, qAttr);
}

int apiParseFSQryResp(const unsigned char* verb, uint32_t length, int codeSet, char* fsName, uint32_t* fsID,
                      char* fsType, unsigned char* fsInfo, uint32_t* fsInfoLen, zqUint64_t* occupancy,
                      zqUint64_t* capacity, zqDate_t* backStartDate, zqDate_t* backCompleteDate) {
  verbView_t v;
  cuFieldRef name{}, type{}, info{};
  // The variable fields are checked together before any output is written, so a malformed answer
  // leaves the caller's values alone.
  if (objverbs::openResponse(verb, length, VB_FSQryResp, kFsFixed, &v) != 0 ||
      cuGetField(&v, kFsName, &name.data, &name.length) != 0 ||
      cuGetField(&v, kFsType, &type.data, &type.length) != 0 ||
      cuGetField(&v, kFsInfo, &info.data, &info.length) != 0)
    return RC_PROTOCOL_ERROR;
  // Without fsInfoLen the caller could not tell how many bytes were copied, as the information is
  // not terminated.
  if (fsInfo && !fsInfoLen) return ZQV_RC_INVALID_PARM;
  if (fsName) copyText(name, codeSet, fsName, ZQV_FSNAME_SIZE);
  if (fsID) *fsID = GetFour(verb + kFsNumber);
  if (fsType) copyText(type, codeSet, fsType, kApiFsTypeSize);
  if (fsInfoLen) {
    // Information of 600 bytes is cut to 512, and 512 is also the length reported.
    uint32_t kept = std::min(info.length, kApiFsInfoRawMax);
    if (fsInfo && kept) std::memcpy(fsInfo, info.data, kept);
    *fsInfoLen = kept;
  }
  if (occupancy) *occupancy = GetEight(verb + kFsOccupancy);
  if (capacity) *capacity = GetEight(verb + kFsCapacity);
  if (backStartDate) {
    nfDate d = objverbs::getDate(verb + kFsStart);
    Date2ZqvDate(backStartDate, &d);
  }
  if (backCompleteDate) {
    nfDate d = objverbs::getDate(verb + kFsComplete);
    Date2ZqvDate(backCompleteDate, &d);
  }
  return 0;
}

int apicuGetFSQryResp(Sess_o* sess, char* fsName, uint32_t* fsID, char* fsType, unsigned char* fsInfo,
                      uint32_t* fsInfoLen, zqUint64_t* occupancy, zqUint64_t* capacity, zqDate_t* backStartDate,
                      zqDate_t* backCompleteDate) {
  const unsigned char* buf = nullptr;
  verbHeader_t h{};
  int rc = receive(sess, "apicuGetFSQryResp", &buf, &h);
  if (rc != 0) return rc;
  if (h.code == VB_EndTxn) return endOfList(buf, "cuGetFSQryResp", true);
  if (h.code != VB_FSQryResp) return RC_PROTOCOL_ERROR;
  return apiParseFSQryResp(buf, h.length, objverbs::codeSet(sess), fsName, fsID, fsType, fsInfo, fsInfoLen,
                           occupancy, capacity, backStartDate, backCompleteDate);
}

}
