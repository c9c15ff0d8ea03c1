// The session's state machine and its transfer routines: initialise,
// open, receive, send, flush, close, terminate, and the cached event verbs.
#include <sys/time.h>

#include <array>
#include <cstring>

#include "clientoptions.h"
#include "commmethod.h"
#include "linkedlist.h"
#include "nls.h"
#include "optcommmethod.h"
#include "session.h"
#include "tcpip.h"
#include "trace.h"

// Runs a session through five states and moves its verbs over the comm object. Each public step
// from sessInit to sessTerminate first asks checkTransition for the next state and gives up when
// the answer is negative. Initialising, opening, closing and terminating then store a new state;
// receiving, sending and flushing leave it alone. A failed transfer sets the aborted flag and
// closes the session, which leads back to state 1, where sessOpen is legal again. The state, that
// flag and the transfer timing live in the SCB that these routines share.
static const char trSrcFile[] = "sesstransfer.cpp";

namespace {

enum Event { evInit, evOpen, evOpenDone, evVerbIO, evClose, evTerminate, evCount };

// Next state by event and current state; kIllegal ends in state 4, and
// kRefused is verb traffic without a connection.
constexpr int kIllegal = -1;
constexpr int kRefused = -2;
constexpr int X = kIllegal;
// Rows follow Event and columns follow the state, so both orders must match their enums. Closing
// in state 3 reads sessTransition[evClose][3], which is sInit, while terminating there is illegal:
// a connected session has to be closed first. From state 4 only evInit leads out.
constexpr std::array<std::array<int, 5>, evCount> sessTransition = {{
    {sInit, X, X, X, sInit},                  // initialise
    {X, sOpened, X, X, X},                    // open
    {X, X, sSignedOn, X, X},                  // open completed
    {X, kRefused, sOpened, sSignedOn, X},     // verb input or output
    {sUninit, sInit, sInit, sInit, X},        // close
    {sUninit, sUninit, X, X, X},              // terminate
}};

constexpr std::array<const char*, 5> sessStateNames = {"sUninit", "sInit", "sOpened", "sSignedOn", "sTRANSERR"};

struct Routine {
  const char* name;
  int illegalMsg;  // logged with the current state's name
};
constexpr Routine kInit{"sessInit", 20052}, kOpen{"sessOpen", 20007}, kRecv{"sessRecvVerb", 20023},
    kSend{"sessSendVerb", 20027}, kFlush{"sessFlushVerb", 20030}, kClose{"sessClose", 20033},
    kTerminate{"sessTerminate", 20037};

SCB_t& scbOf(Sess_o* s) { return *s->scb; }
commObj* commOf(Sess_o* s) { return s->sessGetCommt(s); }

void setState(Sess_o* s, const Routine& r, int next) {
  int old = scbOf(s).state;
  if (Trace[TR_SESSION]) PrintTransition(r.name, old, next, 0);
  scbOf(s).state = next;
}

// The next state of the event, or after logging an illegal transition a
// negative value: kIllegal (the state is 4 now) or kRefused.
int checkTransition(Sess_o* s, const Routine& r, Event e) {
  int state = scbOf(s).state;
  // A state outside 0 to 4 counts as illegal, so the table is not indexed out of range.
  int next = state >= 0 && state <= sTRANSERR ? sessTransition[e][state] : kIllegal;
  // Verb traffic in state 1 ends here with the state kept, and refusal turns it into RC_TCP_LOST.
  // In state 0 the same traffic is illegal and moves the session to state 4.
  if (next == kRefused) {
    if (Trace[TR_SESSION])
      trPrintf(trSrcFile, __LINE__, "%s(): there is no connection in state %s.\n", r.name, sessStateName(state));
    return kRefused;
  }
  if (next != kIllegal) return next;
  if (state != sTRANSERR) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, r.illegalMsg, sessStateName(state));
    PrintTransition(r.name, state, sTRANSERR, 1);
    scbOf(s).state = sTRANSERR;
  }
  return kIllegal;
}

int refusal(int next) { return next == kRefused ? static_cast<int>(RC_TCP_LOST) : static_cast<int>(RC_PROTOCOL_ERROR); }

void feedback(Sess_o* s, sessFeedbackState_t state) {
  if (s->feedback) s->feedback(state, s->feedbackArgument);
}

void startTransfer(Sess_o* s) {
  SCB_t& c = scbOf(s);
  if (c.noVerbTiming) return;
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  c.transferStart = static_cast<uint32_t>(tv.tv_sec);
  c.transferActive = 1;
}

// A transfer failed: the connection is taken as lost and closed.
int transferFailed(Sess_o* s, int msg, int rc) {
  trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, msg, rc);
  // This has to precede sessClose: without it, the close would try to send a sign-off over the
  // broken connection. The original rc is returned, whatever the close gives.
  scbOf(s).aborted = 1;
  scbOf(s).transferActive = 0;
  s->sessClose(s);
  return rc;
}

void loadCommOptions(Sess_o* s) {
  SCB_t& c = scbOf(s);
  clientOptions* options = s->sessGetOptions(s);
  if (setCommInfo(commGetCommInfo(commOf(s)), options, c.commMethod) != 0)
    TRACE(TR_SESSION, "Error returned from setCommInfo().\n");
}

const char* verbName(Sess_o* s, uint32_t code) { return s->SessVerbType(static_cast<int>(code)); }

// Reads exactly length bytes through the transport.
int readBytes(Sess_o* s, unsigned char* buffer, uint32_t length) {
  commObj* c = commOf(s);
  return c->commRead(c, buffer, static_cast<int>(length));
}

void traceRecvFailure(int msg) {
  if (!Trace[TR_SESSVERB]) return;
  if (trIsCommTracingEnabled()) trNlsPrintf(trSrcFile, __LINE__, 20762);
  trNlsPrintf(trSrcFile, __LINE__, msg);
}

}  // namespace

extern "C" {

const char* sessStateName(int state) {
  // The range check lets checkTransition print a damaged state as a question mark.
  return state >= 0 && state < static_cast<int>(sessStateNames.size()) ? sessStateNames[state] : "?";
}

void PrintTransition(const char* routine, int oldState, int newState, int toLog) {
  if (toLog)
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20051, routine, sessStateName(oldState), sessStateName(newState));
  else
    trNlsPrintf(trSrcFile, __LINE__, 20051, routine, sessStateName(oldState), sessStateName(newState));
}

int sessInit(Sess_o* s) {
  int next = checkTransition(s, kInit, evInit);
  if (next < 0) return refusal(next);
  SCB_t& c = scbOf(s);
  if (Trace[TR_SESSION]) trNlsPrintf(trSrcFile, __LINE__, 20001);
  loadCommOptions(s);
  commObj* comm = commOf(s);
  comm->largeBuffers = c.largeBuffers;
  comm->abortFlag = c.aborted;
  int rc = comm->commLoad(comm, c.commMethod);
  if (rc != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "sessInit(): commLoad returned %d.\n", rc);
    // The state is still the old one here, so sessInit may be called again after a failed load.
    c.aborted = 1;
    return rc;
  }
  c.aborted = 0;
  setState(s, kInit, next);
  if (Trace[TR_SESSION]) trNlsPrintf(trSrcFile, __LINE__, 20006);
  return 0;
}

int sessOpen(Sess_o* s) {
  int next = checkTransition(s, kOpen, evOpen);
  if (next < 0) return refusal(next);
  if (Trace[TR_SESSION]) trNlsPrintf(trSrcFile, __LINE__, 20009);
  loadCommOptions(s);
  commObj* comm = commOf(s);
  comm->abortFlag = 0;
  int rc = comm->commOpen(comm);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20010, rc);
    // In state 1 this close sends no sign-off and stays in state 1, ready for another attempt.
    s->sessClose(s);
    return rc;
  }
  setState(s, kOpen, next);
  if (Trace[TR_SESSION]) {
    trNlsPrintf(trSrcFile, __LINE__, 20012);
    trNlsPrintf(trSrcFile, __LINE__, 20022);
  }
  // State 3 is reached as soon as the transport is open, before any sign-on verb is exchanged, so
  // it says nothing about authentication. The step is read straight from the table, without
  // checkTransition.
  setState(s, kOpen, sessTransition[evOpenDone][sOpened]);
  scbOf(s).aborted = 0;
  return 0;
}

// Reads one whole verb into the caller's buffer in up to three reads: the fixed header, the rest
// of a longer header, and the body. Each failure after the state check closes the session, even a
// buffer too small for the header; after a partial read the start of the next verb would be
// unknown.
int sessRecvVerb(Sess_o* s, unsigned char* buffer, uint32_t capacity) {
  int next = checkTransition(s, kRecv, evVerbIO);
  if (next < 0) return refusal(next);
  startTransfer(s);
  if (Trace[TR_INSTR_CLIENT]) trPrintInstr(3);
  if (Trace[TR_SESSVERB]) trNlsPrintf(trSrcFile, __LINE__, trIsCommTracingEnabled() ? 20761 : 20762);
  feedback(s, SESS_FB_RECEIVING);
  if (!buffer || capacity < VERB_HDR_LEN) return transferFailed(s, 20024, RC_PROTOCOL_ERROR);

  int rc = readBytes(s, buffer, VERB_HDR_LEN);
  if (rc != 0) {
    traceRecvFailure(20763);
    return transferFailed(s, 20024, rc);
  }
  TRACE(TR_SESSION, "sessRecvVerb(): length=%04x, verb=%02x, magic=%02x\n", GetTwo(buffer), buffer[2], buffer[3]);
  uint32_t headerLen = 0;
  if (cuVerbHeaderLen(buffer, &headerLen) != 0) {
    trLogPrintf(trSrcFile, __LINE__, TR_SESSVERB, "sessRecvVerb(): Invalid verb received.\n");
    trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "sessRecvVerb(): length=%04x, verb=%02x,magic=%02x\n",
                GetTwo(buffer), buffer[2], buffer[3]);
    scbOf(s).aborted = 1;
    scbOf(s).transferActive = 0;
    s->sessClose(s);
    return RC_PROTOCOL_ERROR;
  }
  if (headerLen > VERB_HDR_LEN) {
    rc = headerLen <= capacity ? readBytes(s, buffer + VERB_HDR_LEN, headerLen - VERB_HDR_LEN) : RC_PROTOCOL_ERROR;
    if (rc != 0) {
      traceRecvFailure(20763);
      return transferFailed(s, 20024, rc);
    }
  }
  verbHeader_t hdr{};
  if (cuParseVerbHeader(buffer, headerLen, capacity, &hdr) != 0) {
    // Its body has no room here and cannot be stepped over: the stream is lost.
    trLogPrintf(trSrcFile, __LINE__, TR_SESSION,
                "sessRecvVerb(): a verb of %u bytes does not fit a buffer of %u bytes.\n",
                headerLen == VERB_HDR_LEN ? GetTwo(buffer) : GetFour(buffer + 8), capacity);
    return transferFailed(s, 20025, RC_PROTOCOL_ERROR);
  }
  // The length counts the header too: a verb of 100 bytes with a 12-byte header would have 88
  // bytes left to read, placed at offset 12. A verb that is all header reads nothing more.
  rc = hdr.length > headerLen ? readBytes(s, buffer + headerLen, hdr.length - headerLen) : 0;
  if (Trace[TR_INSTR_CLIENT]) trPrintInstr(4);
  scbOf(s).transferActive = 0;
  if (rc != 0) {
    traceRecvFailure(20764);
    return transferFailed(s, 20025, rc);
  }
  if (Trace[TR_SESSVERB]) {
    if (trIsCommTracingEnabled()) trNlsPrintf(trSrcFile, __LINE__, 20762);
    trNlsPrintf(trSrcFile, __LINE__, 20765, hdr.length, hdr.code, verbName(s, hdr.code));
  }
  feedback(s, SESS_FB_DONE);
  return 0;
}

// Writes one complete verb, whose length is taken from its own header, so the memory behind verb
// must hold that many bytes.
int sessSendVerb(Sess_o* s, const unsigned char* verb) {
  int next = checkTransition(s, kSend, evVerbIO);
  if (next < 0) return refusal(next);
  feedback(s, SESS_FB_SENDING);
  startTransfer(s);
  verbHeader_t hdr{};
  if (!verb || cuVerbInfo(verb, &hdr) != 0) {
    // Nothing has been written yet, so the session stays open here, unlike after a failed write.
    scbOf(s).transferActive = 0;
    trLogPrintf(trSrcFile, __LINE__, TR_SESSION, "sessSendVerb(): what was given is not a verb.\n");
    return RC_PROTOCOL_ERROR;
  }
  if (Trace[TR_SESSVERB]) trNlsPrintf(trSrcFile, __LINE__, 20768, hdr.length, hdr.code, verbName(s, hdr.code));
  if (Trace[TR_INSTR_CLIENT]) trPrintInstr(1);
  commObj* comm = commOf(s);
  int rc = comm->commWrite(comm, verb, static_cast<int>(hdr.length));
  if (Trace[TR_INSTR_CLIENT]) trPrintInstr(2);
  scbOf(s).transferActive = 0;
  if (rc != 0) {
    if (Trace[TR_SESSVERB]) {
      if (trIsCommTracingEnabled()) trNlsPrintf(trSrcFile, __LINE__, 20772);
      trNlsPrintf(trSrcFile, __LINE__, 20773);
    }
    return transferFailed(s, 20028, rc);
  }
  if (Trace[TR_SESSVERB]) {
    if (trIsCommTracingEnabled())
      trNlsPrintf(trSrcFile, __LINE__, 20770, hdr.length, hdr.code, verbName(s, hdr.code));
    else
      trNlsPrintf(trSrcFile, __LINE__, 20771);
  }
  feedback(s, SESS_FB_DONE);
  return 0;
}

// The next state is used only as a permission: verb traffic maps states 2 and 3 to themselves.
int sessFlushVerb(Sess_o* s) {
  int next = checkTransition(s, kFlush, evVerbIO);
  if (next < 0) return refusal(next);
  feedback(s, SESS_FB_SENDING);
  startTransfer(s);
  commObj* comm = commOf(s);
  int rc = comm->commFlush(comm);
  if (rc != 0) return transferFailed(s, 20031, rc);
  scbOf(s).transferActive = 0;
  if (Trace[TR_SESSION]) trNlsPrintf(trSrcFile, __LINE__, 20032);
  feedback(s, SESS_FB_DONE);
  return 0;
}

// Ends a connection, with a sign-off if it has not been aborted, and goes to state 1; a session in
// state 0 stays there.
int sessClose(Sess_o* s) {
  int next = checkTransition(s, kClose, evClose);
  if (next < 0) return refusal(next);
  SCB_t& c = scbOf(s);
  feedback(s, SESS_FB_DONE);
  // Remembered before the sign-off, because a failed send or flush changes the state.
  bool connected = c.state == sOpened || c.state == sSignedOn;
  if (connected && !c.aborted) {
    if (Trace[TR_SESSION]) trNlsPrintf(trSrcFile, __LINE__, 20034);
    unsigned char signOff[VERB_HDR_LEN];
    verbBuilder_t b;
    cuBeginVerb(&b, signOff, sizeof signOff, VB_SignOff, VERB_HDR_LEN);
    cuEndVerb(&b, nullptr);
    // A failure here closes the session by itself; nothing more to do then.
    if (s->sessSendVerb(s, signOff) == 0) s->sessFlushVerb(s);
  }
  // The key belongs to the connection that ends here.
  explicit_bzero(c.sessKey, sizeof c.sessKey);
  // The state is read again: after a failed sign-off the nested close has already set state 1 and
  // called commClose, so with connected still true neither branch runs and the transport is not
  // closed twice.
  if (c.state == sOpened || c.state == sSignedOn) {
    setState(s, kClose, next);
    commObj* comm = commOf(s);
    comm->abortFlag = c.aborted;
    int rc = comm->commClose(comm);
    if (rc != 0) {
      trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20035, rc);
      c.aborted = 1;
      return rc;
    }
  } else if (!connected) {
    setState(s, kClose, next);
  }
  if (Trace[TR_SESSION]) trNlsPrintf(trSrcFile, __LINE__, 20036);
  return 0;
}

// Legal only in states 0 and 1; on a connected session it moves to state 4 instead, so sessClose
// comes first.
int sessTerminate(Sess_o* s) {
  int next = checkTransition(s, kTerminate, evTerminate);
  if (next < 0) return refusal(next);
  if (Trace[TR_SESSION]) {
    trNlsPrintf(trSrcFile, __LINE__, 20038);
    trNlsPrintf(trSrcFile, __LINE__, 20040);
  }
  setState(s, kTerminate, next);
  scbOf(s).reconnectCount = 0;
  // The password goes with the session.
  s->sessClearPassword(s);
  return 0;
}

int sessCacheEvent(Sess_o* s, unsigned char* verb) {
  TRACE(TR_ENTER, "Entering function: sessCacheEvent()\n");
  LinkedList_t* list = scbOf(s).eventList;
  if (list && verb) list->insertAtBottom(list, verb);
  return 0;
}

int sessFlushEvent(Sess_o* s) {
  TRACE(TR_ENTER, "Entering function: sessFlushEvent()\n");
  LinkedList_t* list = scbOf(s).eventList;
  if (!list) return 0;
  // Sends in list order and ignores each result. If one send fails and closes the session, the
  // following ones are refused in state 1. The list is emptied either way, and no flush is made
  // here.
  for (llNode_t* n = list->head; n; n = n->next) s->sessSendVerb(s, static_cast<const unsigned char*>(n->data));
  list->deleteAllItems(list);
  return 0;
}

}
