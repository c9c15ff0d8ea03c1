// The scheduler's verbs: the query for the node's next scheduled event and
// its answer, the announcements of an event's start and of its result, the
// listing of the node's schedules, and the prompt through which the server
// calls the client in prompted mode. Offsets count from the first header
// byte; each pair is a u16 offset from the end of the fixed part and a u16
// length.
//
// CSQryPending (0x20)    fixed 20: 4/6 node, 8 u32 mode (1 prompted, 0
//                        polling), 12/14 listening address, 16/18 listening
//                        port text (both pairs 0 in polling mode). Variable
//                        area: node, address, port.
// CSQryPendResp (0x21)   fixed 49: 8/10 event name (a length of 0, or one
//                        negative as an i16, is no event), 12 start of the
//                        event window (7), 19 u32 minutes until it opens,
//                        23 u32 a value kept as it came, 27 u32 action
//                        index 0-6, 31/33 options, 35/37 objects; 8-38 are
//                        read only for an event. 39, 41, 43 i16
//                        MAXCMDRETRIES, RETRYPERIOD (minutes),
//                        QUERYSCHEDPERIOD (hours), negative when not set;
//                        45 u32 the modes the server allows (0 any, 1
//                        polling, 2 prompted, 3 neither).
// CSStartOp (0x22)       fixed 19: 4/6 node, 8/10 event name, 12 the
//                        event's start (7) as received. Variable area:
//                        event name, node.
// CSResults (0x23)       fixed 25: as CSStartOp, then 19 u16 1 when the
//                        result is 0 (else 0), 21 u32 the result.
// CSQrySchedules (0x24)  fixed 8: 4/6 node.
// CSQrySchedResp (0x25)  fixed 61: 8/10 name (length 0: passed over),
//                        12/14 description, 16 u32 minutes, 20 u32 action
//                        index, 24/26 options, 28/30 objects, 32 u16 a
//                        number, 34/38 u32 count and unit of the first
//                        interval, 42/46 of the second, 50 u32 day of the
//                        week, 54 a date (7).
// Schedule prompt (0x26) fixed 8: 4/6 node.
//
// CSStartOp and CSResults are answered with ConfirmResp (byte 4: 1
// accepted); the descriptions end with the server's EndTxn. Every text
// sent is upper-cased and converted to the server's code set; every text
// received is converted back and must fit its field whole: a truncated
// event name could not be reported back, and truncated options or objects
// would run another command than the one scheduled. The listing, which
// only shows what it gets, cuts an overlong text to its field instead.
#pragma once

#include <cstdint>

#include "date.h"

struct Sess_o;

enum {
  CU_SCHED_POLLING = 1,  // the scheduler's modes
  CU_SCHED_PROMPTED = 2,
  CU_SCHED_ACTIONS = 7,  // action indexes 0 to 6
  RC_SCHED_BAD_ACTION = 302,
  RC_SCHED_REFUSED = 306,     // the server did not accept the announcement
  RC_SCHED_OTHER_NODE = 307,  // the prompt names another node
};

// Text fields, terminator included.
enum {
  CU_SCHED_NAME_SIZE = 31,
  CU_SCHED_ACTION_SIZE = 14,
  CU_SCHED_TEXT_SIZE = 512,      // options and objects
  CU_SCHED_DESC_SIZE = 258,
  CU_SCHED_ACTION_TEXT_SIZE = 76,
};

// The node's next event and the server's scheduler settings, as the
// scheduler keeps them. Zeroed before each answer is read.
struct cuSchedEvent_t {
  char reserved[65];               // not used by this client
  char name[CU_SCHED_NAME_SIZE];
  int16_t nameLength;              // 0 or less: the answer named no event
  nfDate start;                    // the event window opens, as received
  uint32_t wait;                   // minutes until then
  uint32_t value;                  // kept, not interpreted
  char action[CU_SCHED_ACTION_SIZE];  // "Incremental" ... "Command"
  char options[CU_SCHED_TEXT_SIZE];
  char objects[CU_SCHED_TEXT_SIZE];
  int16_t maxCmdRetries;           // -1: the server did not set it
  int16_t retryPeriod;             // minutes, -1: not set
  int16_t querySchedPeriod;        // hours, -1: not set
  uint32_t serverMode;             // 0 any, 1 polling, 2 prompted, 3 neither
};
static_assert(sizeof(cuSchedEvent_t) == 1164, "the event record's fields in order");

// One schedule of the listing. Zeroed before each description is read.
struct cuSchedDesc_t {
  char name[CU_SCHED_NAME_SIZE];
  char description[CU_SCHED_DESC_SIZE];
  uint32_t minutes;
  char action[CU_SCHED_ACTION_TEXT_SIZE];  // the action's message text
  char options[CU_SCHED_TEXT_SIZE];
  char objects[CU_SCHED_TEXT_SIZE];
  uint32_t number;
  int32_t firstCount, firstUnit;
  int32_t secondCount, secondUnit;
  int32_t dayOfWeek;
  nfDate date;
};
static_assert(sizeof(cuSchedDesc_t) == 1428, "the description record's fields in order");

extern "C" {

// The action name of an index 0 to 6 ("Incremental" ... "Command"), or null.
const char* cuSchedActionName(uint32_t index);

// Sends CSQryPending for session string 5 (in prompted mode with the
// address and port the acceptor listens on; either may be null, which
// sends it empty) and reads the answer into event. 0; 136 for an answer
// of another code or one that breaks its layout; 302 for an action index
// above 6; the session's code (negative: the connection is lost).
int cuGetSchedCmd(Sess_o* session, cuSchedEvent_t* event, int mode, const char* port, const char* address);
// Parses a CSQryPendResp of length bytes into event as cuGetSchedCmd does.
// The bytes alone, as a fuzz target takes them.
int cuParseSchedCmd(const unsigned char* verb, uint32_t length, int codeSet, cuSchedEvent_t* event);

// Announces that event starts now, or reports its result: 0 when the
// server confirms; 306 when it refuses; 136 for another answer; the
// session's code.
int cuSendStartOp(Sess_o* session, const cuSchedEvent_t* event);
int cuSendSchedResult(Sess_o* session, const cuSchedEvent_t* event, int result);

// Asks for the node's schedules (the caller has begun the transaction).
int cuRequestScheds(Sess_o* session);
// The next schedule: 0 with desc filled; 121 at the end (also when the
// server found none); the server's reason when it ends the list with
// another abort (157 without one); -1 for an action index above 6; 136
// for a verb out of sequence or malformed; the session's code.
int cuReceiveScheds(Sess_o* session, cuSchedDesc_t* desc);
// Parses a CSQrySchedResp of length bytes into desc: 0, 121 for one
// without a name (to be passed over), -1, or 136, as cuReceiveScheds.
int cuParseSchedDesc(const unsigned char* verb, uint32_t length, int codeSet, cuSchedDesc_t* desc);

// Reads the server's prompt on a session the acceptor connected: 0 when
// it names this node (session string 5, exactly); 307 when it names
// another; 136 for another verb or a malformed one; the session's code.
int cuRecvSchedPing(Sess_o* session);

// Readies the session for an inbound connection: whatever it still holds
// ends first (a connection is closed, with a sign-off unless field 31 is
// set, and the session terminated), then the start-up fields come from the
// options and the session is initialised. 0, or the error of either.
int cuInboundInit(Sess_o* session);

}
