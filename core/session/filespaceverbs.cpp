// Builders of the file-space verbs and the reader of the query's answers.
#include "filespaceverbs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "objverbs.h"
#include "restoreverbs.h"
#include "verbstring.h"

// Encodes the file-space requests into a verbBuilder_t and decodes the answers to the query.
// cuFSQry clears fsQryDelivered and sends the request; cuGetFSQryResp is then called once per
// answer, sets that flag, and uses it when the stream ends to tell a finished list from an empty
// one. The decoding sits in cuParseFSQryResp, which needs no session. The three changes each fill
// a verb and return what objverbs::singleChange reports.
static const char trSrcFile[] = "filespaceverbs.cpp";

using objverbs::codeSet;

namespace {

// The Fixed values are where the fixed part ends, so they must move with the fields before them:
// in FSAdd, occupancy at 19 plus eight bytes gives capacity at 27, and eight more give kAddFixed
// 35.
enum : uint32_t {
  kQryNode = 4, kQryPattern = 8, kQryFixed = 12,
  kRespName = 4, kRespNumber = 8, kRespType = 12, kRespInfo = 16, kRespDelimiter = 20, kRespFsInfo = 21,
  kRespStart = 23, kRespComplete = 30, kRespFixed = 53,
  kAddName = 4, kAddType = 8, kAddInfo = 12, kAddDelimiter = 16, kAddFsInfo = 17, kAddOccupancy = 19,
  kAddCapacity = 27, kAddFixed = 35,
  kUpdNumber = 4, kUpdSelector = 8, kUpdName = 10, kUpdType = 14, kUpdInfo = 18, kUpdDelimiter = 22,
  kUpdOccupancy = 23, kUpdCapacity = 31, kUpdFixed = 39,
  kDelNumber = 4, kDelWhat = 8, kDelLen = 9,
};

void traceResponse(const char* name, uint32_t number, const char* type, const unsigned char* info,
                   uint16_t infoLength, char delimiter, uint16_t fsInfo, const nfDate& start,
                   const nfDate& complete) {
  trNlsPrintf(trSrcFile, __LINE__, 20122, name, static_cast<unsigned long>(number), type);
  trNlsPrintf(trSrcFile, __LINE__, 20123, delimiter ? delimiter : ' ', static_cast<unsigned>(infoLength),
              static_cast<unsigned>(fsInfo));
  char d1[DATE_TEXT_SIZE], t1[DATE_TEXT_SIZE], d2[DATE_TEXT_SIZE], t2[DATE_TEXT_SIZE];
  dateFmt(&start, d1, t1);
  dateFmt(&complete, d2, t2);
  trNlsPrintf(trSrcFile, __LINE__, 20132, d1, t1, d2, t2);
  // Three characters a byte plus the terminator, 25 in all. The loop stops at FS_INFO_KEPT because
  // infoLength is the length the server sent and may be larger than what info holds.
  char hex[3 * FS_INFO_KEPT + 1] = "";
  for (uint32_t i = 0; i < std::min<uint32_t>(infoLength, FS_INFO_KEPT); ++i)
    std::snprintf(hex + 3 * i, sizeof hex - 3 * i, "%02X ", info[i]);
  trPrintf(trSrcFile, __LINE__, "cuGetFSQryResp: information bytes %s\n", hex);
}

}  // namespace

extern "C" {

int cuFSQry(Sess_o* s, const char* node, const char* pattern) {
  // Cleared for each query, or an earlier query's answers would make an empty one end with
  // RC_FINISHED.
  s->scb->fsQryDelivered = 0;
  int cs = codeSet(s);
  verbBuilder_t b;
  objverbs::begin(s, &b, VB_FSQry, kQryFixed);
  cuAddText(&b, kQryNode, node, -1, cs, CU_TEXT_UPPER);
  cuAddText(&b, kQryPattern, pattern, -1, cs, CU_TEXT_PATTERN);
  return objverbs::beginAndSend(s, &b, trSrcFile, __LINE__, 20115, 20117);
}

// Outputs are written one after another once all three pairs have passed, so a name or type that
// fails to convert can leave earlier outputs already set.
int cuParseFSQryResp(const unsigned char* verb, uint32_t length, int cs, char* name, size_t nameSize,
                     uint32_t* number, char* type, size_t typeSize, unsigned char* info, uint16_t* infoLength,
                     char* delimiter, uint16_t* fsInfo, nfDate* backStart, nfDate* backComplete) {
  verbView_t v;
  const unsigned char* field = nullptr;
  const unsigned char* infoAt = nullptr;
  uint32_t n = 0, infoLen = 0;
  if (objverbs::openResponse(verb, length, VB_FSQryResp, kRespFixed, &v) != 0) return RC_PROTOCOL_ERROR;
  // The name and type found here are not used; looking them up rejects a bad pair even when the
  // caller passes null for that output.
  if (cuGetField(&v, kRespName, &field, &n) != 0 || cuGetField(&v, kRespType, &field, &n) != 0 ||
      cuGetField(&v, kRespInfo, &infoAt, &infoLen) != 0)
    return RC_PROTOCOL_ERROR;
  if (name && cuGetText(&v, kRespName, cs, name, nameSize, 0) != 0) return RC_PROTOCOL_ERROR;
  if (type && cuGetText(&v, kRespType, cs, type, typeSize, 0) != 0) return RC_PROTOCOL_ERROR;
  if (number) *number = GetFour(verb + kRespNumber);
  if (infoLength) *infoLength = static_cast<uint16_t>(infoLen);
  // Copies at most eight bytes while *infoLength keeps the full count: for 20 bytes sent, the
  // caller sees 20 but may read only 8 from info. With fewer sent, the rest of info is left as it
  // was.
  if (info && infoLen) std::memcpy(info, infoAt, std::min<uint32_t>(infoLen, FS_INFO_KEPT));
  if (delimiter) *delimiter = static_cast<char>(verb[kRespDelimiter]);
  if (fsInfo) *fsInfo = GetTwo(verb + kRespFsInfo);
  if (backStart) *backStart = objverbs::getDate(verb + kRespStart);
  if (backComplete) *backComplete = objverbs::getDate(verb + kRespComplete);
  return 0;
}

int cuGetFSQryResp(Sess_o* s, char* name, size_t nameSize, uint32_t* number, char* type, size_t typeSize,
                   unsigned char* info, uint16_t* infoLength, char* delimiter, uint16_t* fsInfo,
                   nfDate* backStart, nfDate* backComplete) {
  verbHeader_t h{};
  const unsigned char* buf = nullptr;
  int rc = objverbs::receive(s, &buf, &h);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_VERBINFO, 20119, rc);
    return rc;
  }
  // VB_EndTxn closes the answers; the flag picks the code for a stream that ended normally.
  if (h.code == VB_EndTxn)
    return objverbs::endOfStream(buf, trSrcFile, __LINE__, 20120,
                                 s->scb->fsQryDelivered ? int{RC_FINISHED} : int{RC_FS_NONE});
  if (h.code != VB_FSQryResp) return objverbs::outOfSequence(trSrcFile, __LINE__, 20121, buf, h.code);
  if (cuParseFSQryResp(buf, h.length, codeSet(s), name, nameSize, number, type, typeSize, info, infoLength,
                       delimiter, fsInfo, backStart, backComplete) != 0)
    return objverbs::malformed(trSrcFile, __LINE__, "cuGetFSQryResp", buf, h.code);
  // Set only after a successful parse, so a malformed answer does not count as delivered.
  s->scb->fsQryDelivered = 1;
  // Traces from the caller's outputs, so one that was not asked for shows as empty or 0. The
  // information length is passed as 0 unless both info and infoLength were given, which keeps
  // traceResponse from reading a null info.
  if (Trace[TR_VERBINFO])
    traceResponse(name ? name : "", number ? *number : 0, type ? type : "", info,
                  info && infoLength ? *infoLength : 0, delimiter ? *delimiter : 0, fsInfo ? *fsInfo : 0,
                  backStart ? *backStart : nfDate{}, backComplete ? *backComplete : nfDate{});
  return 0;
}

int cuFSAdd(Sess_o* s, const char* name, const char* type, const unsigned char* info, uint16_t infoLength,
            char delimiter, uint16_t fsInfo, uint32_t capacityHi, uint32_t capacityLo, uint32_t occupancyHi,
            uint32_t occupancyLo) {
  int cs = codeSet(s);
  verbBuilder_t b;
  objverbs::begin(s, &b, VB_FSAdd, kAddFixed);
  cuAddText(&b, kAddName, name, -1, cs, 0);
  cuAddText(&b, kAddType, type, -1, cs, 0);
  // A null info is sent with length 0, whatever infoLength says.
  cuAddField(&b, kAddInfo, info, info ? infoLength : 0);
  b.buf[kAddDelimiter] = static_cast<unsigned char>(delimiter);
  SetTwo(b.buf + kAddFsInfo, fsInfo);
  // High half first in each pair. The four sizes share one type, so the compiler does not notice
  // if occupancy and capacity are swapped.
  SetEight(b.buf + kAddOccupancy, zqUint64_t{occupancyHi, occupancyLo});
  SetEight(b.buf + kAddCapacity, zqUint64_t{capacityHi, capacityLo});
  return objverbs::singleChange(s, &b, trSrcFile, __LINE__, 20107, 20109, 20110);
}

// The selector is sent as given and is not derived from the pointers, so the caller must keep the
// two in step. FS_UPD_SIZES (224) already contains FS_UPD_DELIMITER (128), so it selects the
// delimiter too.
int cuFSUpd(Sess_o* s, uint32_t number, uint16_t selector, const char* name, const char* type,
            const unsigned char* info, uint16_t infoLength, const zqUint64_t* capacity,
            const zqUint64_t* occupancy, const char* delimiter) {
  if (!objverbs::present(number)) return RC_UNEXPECTED;
  int cs = codeSet(s);
  verbBuilder_t b;
  objverbs::begin(s, &b, VB_FSUpd, kUpdFixed);
  SetFour(b.buf + kUpdNumber, number);
  SetTwo(b.buf + kUpdSelector, selector);
  // The pairs of absent fields stay 0.
  if (name) cuAddText(&b, kUpdName, name, -1, cs, 0);
  if (type) cuAddText(&b, kUpdType, type, -1, cs, 0);
  if (info) cuAddField(&b, kUpdInfo, info, infoLength);
  // A null delimiter and a given '\0' both travel as 0; only the selector tells them apart.
  if (delimiter) b.buf[kUpdDelimiter] = static_cast<unsigned char>(*delimiter);
  if (occupancy) SetEight(b.buf + kUpdOccupancy, *occupancy);
  if (capacity) SetEight(b.buf + kUpdCapacity, *capacity);
  return objverbs::singleChange(s, &b, trSrcFile, __LINE__, 20124, 20125, 20126);
}

int cuFSDel(Sess_o* s, uint32_t number, uint8_t what) {
  if (!objverbs::present(number)) return RC_UNEXPECTED;
  TRACE(TR_VERBINFO, "cuFSDel: file space %lu, deleting %s\n", static_cast<unsigned long>(number),
        cuCopyTypeName(what));
  verbBuilder_t b;
  // No variable fields here: the one byte at kDelWhat 8 ends the verb at kDelLen 9.
  objverbs::begin(s, &b, VB_FSDel, kDelLen);
  SetFour(b.buf + kDelNumber, number);
  b.buf[kDelWhat] = what;
  return objverbs::singleChange(s, &b, trSrcFile, __LINE__, 20111, 20113, 20114);
}

}
