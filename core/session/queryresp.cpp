// Readers of the query responses.
#include "queryresp.h"

#include <cstring>
#include <string>

#include "backupverbs.h"
#include "objverbs.h"
#include "policyobject.h"
#include "switchprocess.h"
#include "txnverbs.h"
#include "verbmask.h"
#include "verbstring.h"

// Reads the answers to backup, active-version, archive and description queries and turns each into
// plain structs and caller buffers. A table gives the offsets of every object response form, so
// one parser and one read loop serve both the backup and the archive reader; a Family value
// selects which forms are accepted and which messages are logged. For each object the loop
// receives a verb, parses it in place, copies the names, decodes the attribute record and then
// fills in the values that come from the fixed part. The description reader has its own loop
// because it must also answer the server's Confirm verbs. One call delivers one object or
// description, so callers repeat it until a nonzero code comes back.
static const char trSrcFile[] = "queryresp.cpp";

namespace {

// Where one response form keeps its fields; 0 for a field it lacks.
struct Layout {
  // Zero can mean "lacks it" because the verb header fills the first bytes, so no real field
  // starts at offset 0. A new response form needs a row in kLayouts, and layoutsFit then checks it
  // at compile time.
  uint32_t code;
  uint8_t fixedLen;
  uint8_t fsId, type, hl, ll, cg, mc, owner, objId;
  // With orderWords 2 the two words sent land in word[3] and word[4], and the first three stay 0;
  // with 5 all are filled.
  uint8_t order, orderWords;  // the last orderWords of the five restore-order words
  uint8_t media, state, ins, exp, descr, flag, attrib;
  bool archive;
};

// Values follow the member order of Layout, so a member inserted there shifts every row.
constexpr Layout kLayouts[] = {
    {VB_BackQryResp, 66, 4, 8, 9, 13, 17, 21, 25, 29, 37, 2, 45, 46, 47, 54, 0, 61, 62, false},
    {VB_BackQryRespEnhanced2, 94, 4, 8, 9, 13, 17, 21, 25, 29, 37, 5, 57, 58, 59, 66, 0, 73, 74, false},
    {VB_BackActiveQryResp, 36, 0, 0, 4, 8, 12, 16, 20, 0, 0, 0, 0, 0, 24, 0, 0, 31, 32, false},
    {VB_ArchQryResp, 69, 4, 8, 9, 13, 17, 21, 0, 29, 37, 2, 45, 0, 46, 53, 60, 64, 65, true},
    {VB_ArchQryRespEnhanced2, 97, 4, 8, 9, 13, 17, 21, 0, 29, 37, 5, 57, 0, 58, 65, 72, 76, 77, true},
};

// Each field ends inside its fixed part (0: the form lacks it).
constexpr bool layoutsFit() {
  // The sum is computed as int, so a byte offset cannot wrap. A field may end exactly at the fixed
  // length: in the 66-byte form the attribute pair at 62 gives 62 + 4 = 66.
  auto fits = [](const Layout& l, uint8_t at, int width) { return at == 0 || at + width <= l.fixedLen; };
  for (const Layout& l : kLayouts) {
    // A pair is a two-byte offset and a two-byte length, hence width 4.
    for (uint8_t pair : {l.hl, l.ll, l.owner, l.descr, l.attrib})
      if (!fits(l, pair, 4)) return false;
    for (uint8_t word : {l.fsId, l.cg, l.mc})
      if (!fits(l, word, 4)) return false;
    for (uint8_t byte : {l.type, l.media, l.state, l.flag})
      if (!fits(l, byte, 1)) return false;
    if (!fits(l, l.objId, 8) || !fits(l, l.ins, 7) || !fits(l, l.exp, 7) || !fits(l, l.order, 4 * l.orderWords))
      return false;
    // cuParseQryResp and copyOut use these offsets without testing them for 0, so a row lacking
    // one would make them read header bytes as data.
    if (!l.hl || !l.ll || !l.cg || !l.mc || !l.ins || !l.flag || !l.attrib) return false;  // read by every form
  }
  return true;
}
static_assert(layoutsFit(), "every field of a response lies in its fixed part");

constexpr uint32_t kDescFixed = 44;
enum : uint32_t { kDescText = 4, kDescText2 = 8, kDescNumber = 12, kDescText3 = 16, kDescDate = 20, kDescByte = 27 };
constexpr uint8_t kBoundByServer = 3;  // binding result of attributes from a query response

// Null means the code is not an object response; both callers treat that as a protocol error.
const Layout* layoutOf(uint32_t code) {
  for (const Layout& l : kLayouts)
    if (l.code == code) return &l;
  return nullptr;
}

// A field the form lacks succeeds as an empty reference, so the parser can ask for all five pairs
// whatever the form.
int field(const verbView_t& v, uint8_t pairAt, cuFieldRef* out) {
  *out = cuFieldRef{nullptr, 0};
  if (!pairAt) return 0;
  return cuGetField(&v, pairAt, &out->data, &out->length);
}

// The family a reader takes, and the messages it logs.
struct Family {
  // routine names the public reader in the malformed-verb message, since both readers share
  // readObject.
  const char* routine;
  bool archive;
  // skipActiveMsg takes no file space number. The archive family repeats its skipMsg there because
  // the active form is a backup form and is rejected before it could be logged.
  int abortMsg, sequenceMsg, skipMsg, skipActiveMsg, objectMsg;
};

constexpr Family kBackup = {"cuGetBackQryResp", false, 20731, 20732, 20729, 20727, 20730};
constexpr Family kArchive = {"cuGetArchQryResp", true, 20725, 20726, 20721, 20721, 20728};

// The caller's pointers, bundled for the helpers. hl, ll and attrib are required; the others may
// be null, and the backup reader passes no description.
struct Outputs {
  uint32_t* fsID;
  char* hl;
  size_t hlSize;
  char* ll;
  size_t llSize;
  Attrib* attrib;
  ServerAttrib* serverAttrib;
  char* description;
  size_t descriptionSize;
};

// Gives 32-bit numbers one argument type, unsigned long, in the trace calls.
unsigned long ul(uint32_t v) { return v; }

int outOfSequence(const Family& f, const unsigned char* buf, uint32_t code) {
  return objverbs::outOfSequence(trSrcFile, __LINE__, f.sequenceMsg, buf, code);
}

// Returns its own string, so two dates can appear in one trace call without sharing a buffer.
std::string dateText(const nfDate& d) {
  char date[DATE_TEXT_SIZE], time[DATE_TEXT_SIZE];
  dateFmt(&d, date, time);
  return std::string(date) + " " + time;
}

// The owner or description of a trace line, converted back when it is text
// of the server's code set.
std::string traceText(const cuFieldRef& f, int codeSet) {
  // A std::string must not be built from a null pointer, so an empty field uses an empty literal
  // with length 0.
  std::string t(reinterpret_cast<const char*>(f.data ? f.data : reinterpret_cast<const unsigned char*>("")),
                f.length);
  // Conversion happens in the copy; the received verb stays as the server sent it.
  Cvt2ClientCS(codeSet, reinterpret_cast<unsigned char*>(t.data()), static_cast<int>(t.size()));
  return t;
}

// Runs after copyOut and fill, because it prints the names and attributes from the caller's
// buffers rather than from the parsed references.
void traceObject(Sess_o* s, const Family& f, const cuQryResp_t& r, const Outputs& o) {
  const ServerAttrib* sa = o.serverAttrib;
  trNlsPrintf(trSrcFile, __LINE__, f.objectMsg, r.state == 1 ? "A" : "I", ul(r.fsID), o.hl, o.ll,
              cuObjTypeName(r.objType));
  trNlsPrintf(trSrcFile, __LINE__, 20723, static_cast<unsigned>(o.attrib->typeFlags), ul(o.attrib->size.hi),
              ul(o.attrib->size.lo), ul(r.mcNum), ul(r.cgNum));
  // Archive objects show their description, which needs no conversion; backup objects show their
  // owner, which does.
  std::string text = f.archive ? traceText(r.description, CU_CS_NONE) : traceText(r.owner, objverbs::codeSet(s));
  trNlsPrintf(trSrcFile, __LINE__, 20724, dateText(r.insDate).c_str(), objverbs::trueFalse(r.flag == 2),
              text.c_str());
  if (!sa) return;
  const uint32_t* w = sa->restoreOrder.word;
  trNlsPrintf(trSrcFile, __LINE__, 20733, dateText(r.expDate).c_str(), ul(w[0]), ul(w[1]), ul(w[2]), ul(w[3]),
              ul(w[4]), GetMediaClassName(r.mediaClass));
}

// The class record of a number in the set the policy object fetched last
// (for the node the session queries for, which may be another node's):
// the other-node choice gives that set, or the own one when there is no
// other. "<Unknown>" for a number the set lacks; none without an object.
void* classRecord(Sess_o* s, uint32_t number) {
  PolicyObject* p = s->sessGetPolicy(s);
  return p ? p->psqGetMC_N(p, number, 1) : nullptr;
}

// Fills the caller's outputs from one parsed response whose attribute
// record has been read into the block.
void fill(Sess_o* s, const cuQryResp_t& r, const Outputs& o) {
  Attrib* a = o.attrib;
  a->classNumber = r.mcNum;
  a->cgNumber = r.cgNum;
  a->boundClass = classRecord(s, r.mcNum);
  a->serverDate = r.insDate;
  attrSetBindResult(a, kBoundByServer);
  // The active form carries no server attributes. The block keeps the zeros that readObject wrote,
  // and *fsID keeps whatever the caller had in it.
  if (r.code == VB_BackActiveQryResp) return;
  if (o.fsID) *o.fsID = r.fsID;
  if (ServerAttrib* sa = o.serverAttrib) {
    sa->objId = r.objId;
    sa->objState = r.state;
    sa->insDate = r.insDate;
    sa->expDate = r.expDate;
    sa->objType = r.objType;
    sa->restoreOrder = r.restoreOrder;
  }
}

// The names and, when asked, the description of a parsed response.
int copyOut(const Layout& l, const unsigned char* buf, const Outputs& o) {
  // Must follow a successful cuParseQryResp on the same buffer: this view is made from the fixed
  // length alone, while the parser has already compared the verb with its received length.
  verbView_t v;
  if (cuViewReceived(buf, l.fixedLen, &v) != 0) return RC_PROTOCOL_ERROR;
  // Every name comes back with the delimiter counted in its high-level field.
  if (cuGetObjName(&v, l.hl, l.ll, CU_OBJ_ANY, o.hl, o.hlSize, o.ll, o.llSize) != 0) return RC_PROTOCOL_ERROR;
  // A null description skips the copy, so an archive caller that does not want it needs no buffer.
  if (l.archive && o.description &&
      cuGetText(&v, l.descr, CU_CS_NONE, o.description, o.descriptionSize, 0) != 0)
    return RC_PROTOCOL_ERROR;
  return 0;
}

void logSkipped(const Family& f, const cuQryResp_t& r, const Outputs& o) {
  if (r.code == VB_BackActiveQryResp)  // it names no file space
    trNlsLogPrintf(trSrcFile, __LINE__, TR_VERBINFO, f.skipActiveMsg, o.hl, o.ll);
  else
    trNlsLogPrintf(trSrcFile, __LINE__, TR_VERBINFO, f.skipMsg, ul(r.fsID), o.hl, o.ll);
}

int readObject(Sess_o* s, const Family& f, const Outputs& o) {
  // Tested before anything is received, so a bad call does not consume a verb from the stream.
  if (!o.hl || !o.ll || !o.attrib) return RC_UNEXPECTED;
  for (;;) {
    // Cleared on every pass, so nothing decoded from a skipped object can show up in the next one.
    // At the end of the stream the blocks are therefore zero too.
    std::memset(o.attrib, 0, sizeof *o.attrib);
    if (o.serverAttrib) std::memset(o.serverAttrib, 0, sizeof *o.serverAttrib);
    verbHeader_t h{};
    const unsigned char* buf = nullptr;
    int rc = objverbs::receive(s, &buf, &h);
    if (rc != 0) return rc;
    // EndTxn has no layout and must be handled before the lookup, or the normal end would count as
    // out of sequence.
    if (h.code == VB_EndTxn) return objverbs::endOfStream(buf, trSrcFile, __LINE__, f.abortMsg, RC_FINISHED);
    const Layout* l = layoutOf(h.code);
    // A known form of the other family is refused as well: an ArchQryResp arriving in
    // cuGetBackQryResp is out of sequence.
    if (!l || l->archive != f.archive) return outOfSequence(f, buf, h.code);
    cuQryResp_t r;
    // The order matters: the parser validates the verb before copyOut reads it, and the names must
    // be in the caller's buffers before logSkipped can print them.
    if (cuParseQryResp(buf, h.length, &r) != 0 || copyOut(*l, buf, o) != 0)
      return objverbs::malformed(trSrcFile, __LINE__, f.routine, buf, h.code);
    if (NetToAttrib(o.attrib, r.attrib.data, static_cast<int>(r.attrib.length)) == RC_ATTR_UNKNOWN_FORM) {
      logSkipped(f, r, o);
      SwitchProcess(0);
      continue;
    }
    fill(s, r, o);
    if (Trace[TR_VERBINFO]) traceObject(s, f, r, o);
    return 0;
  }
}

}  // namespace

extern "C" {

const char* GetMediaClassName(int mediaClass) {
  switch (mediaClass) {
    case MEDIA_FIXED: return "fixed";
    case MEDIA_LIBRARY: return "library";
    case MEDIA_NETWORK: return "network";
    case MEDIA_SHELF: return "shelf";
    case MEDIA_OFFSITE: return "offsite";
    case MEDIA_UNAVAILABLE: return "unavailable";
    default: return "UNKNOWN";
  }
}

int cuParseQryResp(const unsigned char* verb, uint32_t length, cuQryResp_t* out) {
  // The length test comes first because the next line reads the code from byte 2 of the header.
  if (!verb || !out || length < VERB_HDR_LEN) return RC_PROTOCOL_ERROR;
  const Layout* l = layoutOf(verb[2]);
  verbView_t v;
  if (!l || objverbs::openResponse(verb, length, l->code, l->fixedLen, &v) != 0) return RC_PROTOCOL_ERROR;
  // Results gather in a local and reach *out only at the end, so a failed parse leaves the
  // caller's struct unchanged.
  cuQryResp_t r{};
  const unsigned char* p = v.verb;
  r.code = l->code;
  if (field(v, l->hl, &r.hl) != 0 || field(v, l->ll, &r.ll) != 0 || field(v, l->owner, &r.owner) != 0 ||
      field(v, l->descr, &r.description) != 0 || field(v, l->attrib, &r.attrib) != 0)
    return RC_PROTOCOL_ERROR;
  if (l->fsId) r.fsID = GetFour(p + l->fsId);
  if (l->type) r.objType = p[l->type];
  r.cgNum = GetFour(p + l->cg);
  r.mcNum = GetFour(p + l->mc);
  if (l->objId) r.objId = GetEight(p + l->objId);
  // For two words the index runs 5 - 2 + 0 = 3, then 4, reading offsets 37 and 41; for five it
  // runs 0 to 4 from offset 37. A form without the field has count 0 and skips the loop.
  for (int i = 0; i < l->orderWords; ++i) r.restoreOrder.word[5 - l->orderWords + i] = GetFour(p + l->order + 4 * i);
  if (l->media) r.mediaClass = p[l->media];
  // Archive forms have no state byte and always report 1; the active form has neither and reports
  // 0.
  r.state = l->archive ? 1 : l->state ? p[l->state] : 0;
  r.insDate = objverbs::getDate(p + l->ins);
  if (l->exp) r.expDate = objverbs::getDate(p + l->exp);
  r.flag = p[l->flag];
  *out = r;
  return 0;
}

int cuParseArchDescResp(const unsigned char* verb, uint32_t length, cuArchDescResp_t* out) {
  verbView_t v;
  if (!out || objverbs::openResponse(verb, length, VB_ArchDescQryResp, kDescFixed, &v) != 0)
    return RC_PROTOCOL_ERROR;
  cuArchDescResp_t r{};
  // All three pairs are checked here, even when the reader's caller passes null for some of the
  // texts.
  if (field(v, kDescText, &r.description) != 0 || field(v, kDescText2, &r.text2) != 0 ||
      field(v, kDescText3, &r.text3) != 0)
    return RC_PROTOCOL_ERROR;
  r.number = GetFour(v.verb + kDescNumber);
  r.date = objverbs::getDate(v.verb + kDescDate);
  r.byte = v.verb[kDescByte];
  *out = r;
  return 0;
}

int cuGetBackQryResp(Sess_o* s, uint32_t* fsID, char* hl, size_t hlSize, char* ll, size_t llSize,
                     Attrib* attrib, ServerAttrib* serverAttrib) {
  return readObject(s, kBackup, Outputs{fsID, hl, hlSize, ll, llSize, attrib, serverAttrib, nullptr, 0});
}

int cuGetArchQryResp(Sess_o* s, uint32_t* fsID, char* hl, size_t hlSize, char* ll, size_t llSize,
                     Attrib* attrib, ServerAttrib* serverAttrib, char* description, size_t descriptionSize) {
  return readObject(s, kArchive,
                    Outputs{fsID, hl, hlSize, ll, llSize, attrib, serverAttrib, description, descriptionSize});
}

int cuGetArchDescQryResp(Sess_o* s, char* description, size_t descriptionSize, char* text2, size_t text2Size,
                         uint32_t* number, char* text3, size_t text3Size, nfDate* date, uint8_t* byte,
                         int continueFlag) {
  static constexpr const char* kRoutine = "cuGetArchDescQryResp";
  // Belongs to this call alone. With continueFlag 0, a Confirm is answered 2 and an EndTxn read in
  // the same call gives 907; without a Confirm the same EndTxn gives 121.
  bool stopped = false;
  for (;;) {
    verbHeader_t h{};
    const unsigned char* buf = nullptr;
    int rc = objverbs::receive(s, &buf, &h);
    if (rc != 0) return rc;
    uint32_t code = h.code;
    // A Confirm carries no description, so the loop answers it and waits for the next verb.
    if (code == VB_Confirm) {
      stopped = stopped || continueFlag != 1;
      rc = cuConfirmResp(s, stopped ? 2 : 1);
      if (rc != 0) return rc;
      continue;
    }
    if (code == VB_EndTxn)
      return objverbs::endOfStream(buf, trSrcFile, __LINE__, kArchive.abortMsg,
                                   stopped ? int{RC_QRY_STOPPED} : int{RC_FINISHED});
    if (code != VB_ArchDescQryResp) return outOfSequence(kArchive, buf, code);
    cuArchDescResp_t r;
    verbView_t v;
    int cs = objverbs::codeSet(s);
    // The parse must stay first in this chain, since the later view and text copies rely on the
    // length it has checked. A failing later text can leave earlier ones already written.
    if (cuParseArchDescResp(buf, h.length, &r) != 0 ||
        cuViewReceived(buf, kDescFixed, &v) != 0 ||
        (description && cuGetText(&v, kDescText, CU_CS_NONE, description, descriptionSize, 0) != 0) ||
        (text2 && cuGetText(&v, kDescText2, cs, text2, text2Size, 0) != 0) ||
        (text3 && cuGetText(&v, kDescText3, cs, text3, text3Size, 0) != 0))
      return objverbs::malformed(trSrcFile, __LINE__, kRoutine, buf, code);
    // The plain values are stored only after every text has fitted its buffer.
    if (number) *number = r.number;
    if (date) *date = r.date;
    if (byte) *byte = r.byte;
    return 0;
  }
}

}
