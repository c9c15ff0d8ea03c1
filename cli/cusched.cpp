// Builders and readers of the scheduler's verbs.
#include "cusched.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "clientoptions.h"
#include "nls.h"
#include "objverbs.h"
#include "session.h"
#include "signon.h"
#include "trace.h"
#include "verbframe.h"
#include "verbio.h"
#include "verbmask.h"
#include "verbstring.h"

// Builds the scheduler's requests as verbs, sends them over a session and turns the answers into
// event and schedule records. The event query and both announcements are one round trip through
// exchange(), while the listing is split: cuRequestScheds only sends, and cuReceiveScheds is then
// called repeatedly until it returns something other than 0. The two parse functions work on bytes
// alone, without a session; their callers do the receiving and the logging of malformed verbs. An
// event filled by cuGetSchedCmd is what the start and result announcements later send back, so its
// name and start must stay unchanged in between.
static const char trSrcFile[] = "cusched.cpp";

using objverbs::codeSet;

namespace {

// Byte offsets from the verb's first header byte. A text's constant points at its pair, so the
// length is 2 bytes further on; the ...Fixed constants are the sizes of the fixed parts. Many
// fields are unaligned (the 7-byte start at 12 puts the next one at 19), hence the reads through
// GetTwo and GetFour. kResFlag equals kStartOpFixed because the result fields begin where the
// start announcement ends.
enum : uint32_t {
  kQryNode = 4, kQryMode = 8, kQryAddress = 12, kQryPort = 16, kQryFixed = 20,
  kRespName = 8, kRespStart = 12, kRespWait = 19, kRespValue = 23, kRespAction = 27, kRespOptions = 31,
  kRespObjects = 35, kRespRetries = 39, kRespRetryPeriod = 41, kRespQueryPeriod = 43, kRespModes = 45,
  kRespFixed = 49,
  kOpNode = 4, kOpEvent = 8, kOpStart = 12, kStartOpFixed = 19, kResFlag = 19, kResCode = 21, kResultsFixed = 25,
  kListNode = 4, kListFixed = 8,
  kDescName = 8, kDescText = 12, kDescMinutes = 16, kDescAction = 20, kDescOptions = 24, kDescObjects = 28,
  kDescNumber = 32, kDescFirstCount = 34, kDescFirstUnit = 38, kDescSecondCount = 42, kDescSecondUnit = 46,
  kDescDay = 50, kDescDate = 54, kDescFixed = 61,
  kPromptNode = 4, kPromptFixed = 8,
  kConfirmReply = 4, kConfirmFixed = 5,
};
constexpr uint8_t VB_CSPrompt = 0x26;  // the server's call; it has no name in traces

// The position in the list is the action index on the wire, so reordering it would make the client
// run another action than the one scheduled.
constexpr std::array<const char*, CU_SCHED_ACTIONS> srvCmdList = {
    "Incremental", "Selective", "Archive", "Restore", "Retrieve", "Macro", "Command"};
// The texts the listing shows for them, in the same order.
constexpr std::array<unsigned, CU_SCHED_ACTIONS> kActionTexts = {11041, 11042, 11043, 11139, 11140, 11169, 11170};
// Compares with >= to leave room for the terminator: the field has 14 bytes, so a name of 13
// characters passes and one of 14 stops the compilation. The unbounded strcpy in cuParseSchedCmd
// depends on this.
constexpr bool namesFit() {
  for (const char* n : srvCmdList)
    if (std::char_traits<char>::length(n) >= sizeof(cuSchedEvent_t::action)) return false;
  return true;
}
static_assert(namesFit(), "every action name fits the event record");

// A session without a node name yields an empty string, so callers can format, send and compare
// the result without a null check.
const char* nodeOf(Sess_o* s) {
  const char* n = s->sessGetString(s, sfNodeName);
  return n ? n : "";
}

// A failure of the session, logged with msg (which takes the code) and
// the routine's name when routine is given.
int failed(int msg, const char* routine, int rc) {
  // The message must match the choice made here: with a routine it takes two arguments, name then
  // code, and without one just the code.
  if (routine)
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, msg, routine, rc);
  else
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, msg, rc);
  return rc;
}

// A verb of a code the exchange did not expect: logged and dumped.
int unexpected(int msg, const char* routine, const unsigned char* buf, uint32_t code) {
  if (routine)
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, msg, routine, static_cast<unsigned>(code));
  else
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, msg, static_cast<unsigned>(code));
  cuLogVerb(trSrcFile, __LINE__, TR_SESSION, buf);
  return RC_PROTOCOL_ERROR;
}

// Sends what b holds and receives the answer into the session's buffer.
int exchange(Sess_o* s, verbBuilder_t* b, const char* routine, int sendMsg, int recvMsg, const unsigned char** buf,
             verbHeader_t* h) {
  // Separate messages for the two halves let the log tell a failed send from a failed receive; the
  // code itself is returned unchanged.
  int rc = cuSendBuilt(s, b);
  if (rc != 0) return failed(sendMsg, routine, rc);
  rc = objverbs::receive(s, buf, h);
  return rc ? failed(recvMsg, routine, rc) : 0;
}

// A field that must fit out whole.
bool text(const verbView_t* v, uint32_t pairAt, int cs, char* out, size_t size) {
  return cuGetText(v, pairAt, cs, out, size, 0) == 0;
}

// A field for the listing: cut to out when longer. A 0 byte in it is
// malformed, as for the whole fields.
bool shownText(const verbView_t* v, uint32_t pairAt, int cs, char* out, size_t size) {
  const unsigned char* field = nullptr;
  uint32_t n = 0;
  if (cuGetField(v, pairAt, &field, &n) != 0) return false;
  // The result is a C string, so an embedded 0 would silently hide the rest of the field.
  if (n && std::memchr(field, 0, n)) return false;
  // One byte is kept back for the terminator: a description of 300 bytes going into the 258-byte
  // field keeps 257.
  size_t kept = std::min<size_t>(n, size - 1);
  // An empty field skips the copy, as its pointer need not be usable, and out becomes the empty
  // string.
  if (kept) std::memcpy(out, field, kept);
  out[kept] = '\0';
  // Converts in place and after the cut, so the length passed is that of the kept bytes, not of
  // the field received.
  Cvt2ClientCS(cs, reinterpret_cast<unsigned char*>(out), static_cast<int>(kept));
  return true;
}

// Returns before formatting the date when verb tracing is off, so callers need not test the flag
// themselves.
void traceEvent(const char* routine, Sess_o* s, const cuSchedEvent_t* e, const char* result) {
  if (!Trace[TR_VERBINFO]) return;
  char date[DATE_TEXT_SIZE] = "", time[DATE_TEXT_SIZE] = "";
  dateFmt(&e->start, date, time);
  trNlsPrintf(trSrcFile, __LINE__, 20452, routine, nodeOf(s), e->name, date, time, result);
}

// CSStartOp and CSResults, which differ only by the result fields.
int announce(Sess_o* s, const cuSchedEvent_t* e, uint32_t code, uint32_t fixedLen, const int* result) {
  const char* routine = result ? "cuSendSchedResult" : "cuSendStartOp";
  if (!e) return RC_UNEXPECTED;
  // The trace shows a dash where a start announcement has no result.
  std::string shown = result ? std::to_string(*result) : std::string("-");
  traceEvent(routine, s, e, shown.c_str());
  int cs = codeSet(s);
  verbBuilder_t b;
  objverbs::begin(s, &b, code, fixedLen);
  // The event name goes first: its offset is 0.
  cuAddText(&b, kOpEvent, e->name, static_cast<int>(strnlen(e->name, sizeof e->name)), cs, CU_TEXT_UPPER);
  cuAddText(&b, kOpNode, nodeOf(s), -1, cs, CU_TEXT_UPPER);
  // Sends back the start that came with the event, not the current time.
  objverbs::putDate(b.buf + kOpStart, &e->start);
  if (result) {
    // Success is sent twice, as a flag and as the code: result 0 gives flag 1 and code 0, result
    // 12 gives flag 0 and code 12. A negative result travels as its 32-bit pattern, -1 as
    // 0xFFFFFFFF.
    SetTwo(b.buf + kResFlag, *result == 0 ? 1 : 0);
    SetFour(b.buf + kResCode, static_cast<uint32_t>(*result));
  }
  const unsigned char* buf = nullptr;
  verbHeader_t h{};
  int rc = exchange(s, &b, routine, 20453, 20454, &buf, &h);
  if (rc != 0) return rc;
  if (h.code != VB_ConfirmResp) return unexpected(20455, routine, buf, h.code);
  verbView_t v;
  if (objverbs::openResponse(buf, h.length, VB_ConfirmResp, kConfirmFixed, &v) != 0)
    return objverbs::malformed(trSrcFile, __LINE__, routine, buf, h.code);
  // Any byte other than 1 counts as a refusal, not as a malformed answer.
  bool yes = buf[kConfirmReply] == 1;
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20456, routine, yes ? "Yes" : "No");
  return yes ? 0 : RC_SCHED_REFUSED;
}

}  // namespace

extern "C" {

// The index is unsigned, so one bounds test also turns away a value that would be negative as a
// signed number.
const char* cuSchedActionName(uint32_t index) { return index < srvCmdList.size() ? srvCmdList[index] : nullptr; }

int cuParseSchedCmd(const unsigned char* verb, uint32_t length, int cs, cuSchedEvent_t* event) {
  if (!event) return RC_UNEXPECTED;
  // Read into a copy: a refused answer leaves the caller's record zeroed.
  cuSchedEvent_t e;
  std::memset(&e, 0, sizeof e);
  std::memset(event, 0, sizeof *event);
  verbView_t v;
  // Comes before the reads at fixed offsets below, which do no length checks of their own; the
  // last of them, the modes at 45, ends exactly at the fixed length of 49.
  if (objverbs::openResponse(verb, length, VB_CSQryPendResp, kRespFixed, &v) != 0) return RC_PROTOCOL_ERROR;
  // Reads the length half of the name's pair as signed: 0xFFFF becomes -1 and so means no event,
  // where an unsigned reading would give a name of 65535 bytes.
  e.nameLength = static_cast<int16_t>(GetTwo(verb + kRespName + 2));
  // Without an event these fields stay zero, but the settings after this block are still read and
  // the call succeeds. Callers therefore have to look at nameLength, not just at the return code.
  if (e.nameLength > 0) {
    if (!text(&v, kRespName, cs, e.name, sizeof e.name)) return RC_PROTOCOL_ERROR;
    e.start = objverbs::getDate(verb + kRespStart);
    e.wait = GetFour(verb + kRespWait);
    e.value = GetFour(verb + kRespValue);
    const char* action = cuSchedActionName(GetFour(verb + kRespAction));
    if (!action) return RC_SCHED_BAD_ACTION;
    std::strcpy(e.action, action);
    if (!text(&v, kRespOptions, cs, e.options, sizeof e.options) ||
        !text(&v, kRespObjects, cs, e.objects, sizeof e.objects))
      return RC_PROTOCOL_ERROR;
  }
  // Any negative value means the server left the setting alone.
  auto setting = [&](uint32_t at) {
    auto value = static_cast<int16_t>(GetTwo(verb + at));
    return value < 0 ? int16_t{-1} : value;
  };
  e.maxCmdRetries = setting(kRespRetries);
  e.retryPeriod = setting(kRespRetryPeriod);
  e.querySchedPeriod = setting(kRespQueryPeriod);
  e.serverMode = GetFour(verb + kRespModes);
  *event = e;
  return 0;
}

int cuGetSchedCmd(Sess_o* s, cuSchedEvent_t* event, int mode, const char* port, const char* address) {
  if (!event) return RC_UNEXPECTED;
  // Cleared before anything is sent, so a failed exchange also leaves a zeroed record and not the
  // previous event.
  std::memset(event, 0, sizeof *event);
  bool prompted = mode == CU_SCHED_PROMPTED;
  if (!address) address = "";
  if (!port) port = "";
  if (Trace[TR_VERBINFO]) trNlsPrintf(trSrcFile, __LINE__, 20447, nodeOf(s), mode, address, port);
  int cs = codeSet(s);
  verbBuilder_t b;
  objverbs::begin(s, &b, VB_CSQryPending, kQryFixed);
  cuAddText(&b, kQryNode, nodeOf(s), -1, cs, CU_TEXT_UPPER);
  // The wire values differ from the mode constants: CU_SCHED_PROMPTED (2) is sent as 1, and every
  // other mode as 0, polling.
  SetFour(b.buf + kQryMode, prompted ? 1 : 0);
  // Polling mode leaves both pairs 0: nothing of the acceptor is sent.
  if (prompted) {
    cuAddText(&b, kQryAddress, address, -1, cs, CU_TEXT_UPPER);
    cuAddText(&b, kQryPort, port, -1, cs, CU_TEXT_UPPER);
  }
  const unsigned char* buf = nullptr;
  verbHeader_t h{};
  int rc = exchange(s, &b, nullptr, 20446, 20449, &buf, &h);
  if (rc != 0) return rc;
  if (h.code != VB_CSQryPendResp) return unexpected(20450, nullptr, buf, h.code);
  rc = cuParseSchedCmd(buf, h.length, cs, event);
  // The parser has no session and logs nothing, so the malformed verb is reported here, where its
  // buffer is at hand.
  if (rc == RC_PROTOCOL_ERROR) return objverbs::malformed(trSrcFile, __LINE__, "cuGetSchedCmd", buf, h.code);
  if (rc == RC_SCHED_BAD_ACTION) {
    // Takes the index from the received verb again, because the refused event was left zeroed.
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20451, static_cast<unsigned>(GetFour(buf + kRespAction)));
    return rc;
  }
  // An answer that names no event is traced too, with an empty name and action.
  if (rc == 0 && Trace[TR_VERBINFO]) {
    char date[DATE_TEXT_SIZE] = "", time[DATE_TEXT_SIZE] = "";
    dateFmt(&event->start, date, time);
    trNlsPrintf(trSrcFile, __LINE__, 20448, event->name, event->action, date, time,
                static_cast<unsigned>(event->wait), event->maxCmdRetries, event->retryPeriod,
                event->querySchedPeriod, static_cast<unsigned>(event->serverMode));
  }
  return rc;
}

int cuSendStartOp(Sess_o* s, const cuSchedEvent_t* event) {
  return announce(s, event, VB_CSStartOp, kStartOpFixed, nullptr);
}

// The pointer passed on refers to this function's own parameter, which outlives the call; its
// being non-null is what makes announce() send a result, even a result of 0.
int cuSendSchedResult(Sess_o* s, const cuSchedEvent_t* event, int result) {
  return announce(s, event, VB_CSResults, kResultsFixed, &result);
}

int cuRequestScheds(Sess_o* s) {
  TRACE(TR_VERBINFO, "cuRequestScheds: node %s.\n", nodeOf(s));
  verbBuilder_t b;
  objverbs::begin(s, &b, VB_CSQrySchedules, kListFixed);
  cuAddText(&b, kListNode, nodeOf(s), -1, codeSet(s), CU_TEXT_UPPER);
  // No answer is awaited here. The descriptions that follow have to be taken off the session with
  // cuReceiveScheds before it is used for another exchange.
  int rc = cuSendBuilt(s, &b);
  return rc ? failed(20457, nullptr, rc) : 0;
}

int cuParseSchedDesc(const unsigned char* verb, uint32_t length, int cs, cuSchedDesc_t* desc) {
  if (!desc) return RC_UNEXPECTED;
  std::memset(desc, 0, sizeof *desc);
  verbView_t v;
  if (objverbs::openResponse(verb, length, VB_CSQrySchedResp, kDescFixed, &v) != 0) return RC_PROTOCOL_ERROR;
  const unsigned char* field = nullptr;
  uint32_t n = 0;
  if (cuGetField(&v, kDescName, &field, &n) != 0) return RC_PROTOCOL_ERROR;
  // Decided before the action is checked, so a nameless description is passed over even if its
  // action index is invalid.
  if (n == 0) return RC_FINISHED;
  uint32_t action = GetFour(verb + kDescAction);
  // Guards the table lookup below: indexes 0 to 6 have a text, and 7 or more returns -1 with desc
  // still zeroed.
  if (action >= kActionTexts.size()) {
    trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "Invalid action in schedule\n");
    return -1;
  }
  if (!shownText(&v, kDescName, cs, desc->name, sizeof desc->name) ||
      !shownText(&v, kDescText, cs, desc->description, sizeof desc->description) ||
      !shownText(&v, kDescOptions, cs, desc->options, sizeof desc->options) ||
      !shownText(&v, kDescObjects, cs, desc->objects, sizeof desc->objects)) {
    // Texts read before the one that failed are already in desc; wiping them keeps a half-filled
    // record from reaching the caller.
    std::memset(desc, 0, sizeof *desc);
    return RC_PROTOCOL_ERROR;
  }
  // The listing gets the translated message text, unlike the event record, which holds the fixed
  // English action name.
  nlsnprintf(desc->action, static_cast<int>(sizeof desc->action), kActionTexts[action]);
  desc->minutes = GetFour(verb + kDescMinutes);
  desc->number = GetTwo(verb + kDescNumber);
  desc->firstCount = static_cast<int32_t>(GetFour(verb + kDescFirstCount));
  desc->firstUnit = static_cast<int32_t>(GetFour(verb + kDescFirstUnit));
  desc->secondCount = static_cast<int32_t>(GetFour(verb + kDescSecondCount));
  desc->secondUnit = static_cast<int32_t>(GetFour(verb + kDescSecondUnit));
  desc->dayOfWeek = static_cast<int32_t>(GetFour(verb + kDescDay));
  desc->date = objverbs::getDate(verb + kDescDate);
  return 0;
}

// Each call hands out at most one schedule. desc is not touched until a description arrives, so
// when the list ends at once or the session fails first, it still holds what the caller had there.
int cuReceiveScheds(Sess_o* s, cuSchedDesc_t* desc) {
  if (!desc) return RC_UNEXPECTED;
  for (;;) {
    const unsigned char* buf = nullptr;
    verbHeader_t h{};
    int rc = objverbs::receive(s, &buf, &h);
    if (rc != 0) return failed(20458, nullptr, rc);
    if (h.code == VB_EndTxn) {
      // Abort reason 2 is the server's way of saying it found none.
      rc = objverbs::endOfStream(buf, trSrcFile, __LINE__, 20461, RC_FINISHED);
      // A reason of 2 becomes the normal end of the list, so callers see an empty listing and a
      // finished one alike; other reasons pass through.
      return rc == 2 ? RC_FINISHED : rc;
    }
    if (h.code != VB_CSQrySchedResp) return unexpected(20462, nullptr, buf, h.code);
    rc = cuParseSchedDesc(buf, h.length, codeSet(s), desc);
    if (rc == RC_FINISHED) continue;  // a description without a name is passed over
    if (rc == RC_PROTOCOL_ERROR) return objverbs::malformed(trSrcFile, __LINE__, "cuReceiveScheds", buf, h.code);
    if (rc == 0) TRACE(TR_VERBINFO, "cuReceiveScheds: schedule '%s', action %s.\n", desc->name, desc->action);
    // Also returns -1 for an invalid action, at which point the server's EndTxn has not been read
    // yet.
    return rc;
  }
}

int cuRecvSchedPing(Sess_o* s) {
  const unsigned char* buf = nullptr;
  verbHeader_t h{};
  int rc = objverbs::receive(s, &buf, &h);
  if (rc != 0) return failed(20459, nullptr, rc);
  if (h.code != VB_CSPrompt) return unexpected(20460, nullptr, buf, h.code);
  verbView_t v;
  const unsigned char* field = nullptr;
  uint32_t n = 0;
  if (objverbs::openResponse(buf, h.length, VB_CSPrompt, kPromptFixed, &v) != 0 ||
      cuGetField(&v, kPromptNode, &field, &n) != 0)
    return objverbs::malformed(trSrcFile, __LINE__, "cuRecvSchedPing", buf, h.code);
  // An empty name may come without a field pointer, so buf stands in as a valid address from which
  // 0 bytes are copied. The copy also lets the conversion below work in place without altering the
  // session's buffer.
  std::string named(reinterpret_cast<const char*>(field ? field : buf), n);
  Cvt2ClientCS(codeSet(s), reinterpret_cast<unsigned char*>(named.data()), static_cast<int>(n));
  // Compares the full received length, so a name with a trailing 0 byte does not match, nor does
  // one differing only in case.
  bool ours = named == nodeOf(s);
  TRACE(TR_VERBINFO, "cuRecvSchedPing: the server's prompt names node %s%s.\n", named.c_str(),
        ours ? "" : ", not this one");
  return ours ? 0 : RC_SCHED_OTHER_NODE;
}

int cuInboundInit(Sess_o* s) {
  // Initialisation starts from a terminated session: whatever the session
  // still holds (a prompt's connection, a session signed on) ends first,
  // as it would after a failed initialisation.
  if (s->sessIsSignedOn(s) || s->sessIsOpened(s)) s->sessClose(s);
  if (s->sessIsInit(s)) s->sessTerminate(s);
  int rc = scFillStartUpFromOptions(s);
  // The start-up fields must be in place before the session is initialised; if filling them fails,
  // initialisation is skipped and that error is the one logged and returned.
  if (rc == 0) rc = s->sessInit(s);
  if (rc == 0) return 0;
  trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "cuInboundInit: Error %d initializing the session.\n", rc);
  return rc;
}

}
