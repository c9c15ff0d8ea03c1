// The handles of the interface library and their call order.
//
// A handle number stands for a node (ApiAnchor) on the process-wide list
// headed by globalAnchor, which never holds more than one node: one
// session per process at a time, and the next one again gets number 1.
// The node's info block holds the session and the working blocks of the
// operation under way.
//
// Every entry point that is subject to the call order raises its event
// (anRunStateMachine), which sets the pending state the table names for
// the current state, or refuses the call with 2041; only once the call has
// succeeded does it commit (anFinishStateMachine). A call that fails after
// its event leaves the state as it was; the next event overwrites the
// pending state it left.
#pragma once

#include <signal.h>

#include <cstdint>

#include "zqvapi.h"

struct Sess_o;
struct optionObject;
struct corrSTable_t;
// The working blocks of binding, getting, sending, queries, transactions.
struct ApiBindBlock;
struct ApiGetDataInfo;
struct ApiSendInfo;
struct ApiQueryInfo;
struct ApiTxnInfo;
struct ApiOwnerBook;

constexpr uint32_t kAnchorMarker = 0x22222222;
constexpr uint32_t kInfoMarker = 0x11111111;

// Call-order states. The pairs 2/3, 4/5 and 6/7 differ only in where they
// return: to 9, or to 10 (idle after a binding).
enum ApiSessionState : uint16_t {
  API_ST_NONE = 0,             // as a pending state: nothing to commit
  API_ST_TERMINATED = 1,
  API_ST_GETDATA = 2,          // restore or retrieve open, from 9
  API_ST_GETDATA_BOUND = 3,    // from 10
  API_ST_GETOBJ = 4,           // one object of it open, from 2
  API_ST_GETOBJ_BOUND = 5,     // from 3
  API_ST_QUERY = 6,            // query open, from 9
  API_ST_QUERY_BOUND = 7,      // from 10
  API_ST_SENDOBJ = 8,          // object being sent
  API_ST_IDLE = 9,             // a new handle
  API_ST_IDLE_BOUND = 10,      // idle after zqvBindMC
  API_ST_TXN = 11,             // transaction open
  API_ST_TXN_BOUND = 12,       // transaction open after zqvBindMC
};

// Events: the entry points in alphabetical order, then the later ones.
// 16 (zqvInit), 17 (zqvQuerySessInfo), 23 and 27 are never raised.
enum ApiEvent : int16_t {
  API_EV_BEGINGETDATA = 1,
  API_EV_BEGINQUERY = 2,
  API_EV_BEGINTXN = 3,
  API_EV_BINDMC = 4,
  API_EV_CHANGEPW = 5,
  API_EV_DELETEFS = 6,
  API_EV_DELETEOBJ = 7,
  API_EV_ENDGETDATA = 8,
  API_EV_ENDGETOBJ = 9,
  API_EV_ENDQUERY = 10,
  API_EV_ENDSENDOBJ = 11,
  API_EV_ENDTXN_COMMIT = 12,
  API_EV_GETDATA = 13,
  API_EV_GETNEXTQOBJ = 14,
  API_EV_GETOBJ = 15,
  API_EV_INIT = 16,
  API_EV_QUERYSESSINFO = 17,
  API_EV_REGISTERFS = 18,
  API_EV_SENDDATA = 19,
  API_EV_SENDOBJ = 20,
  API_EV_TERMINATE = 21,
  API_EV_UPDATEFS = 22,
  API_EV_ENDTXN_ABORT = 24,
  API_EV_UPDATEOBJ = 25,
  API_EV_LOGEVENT = 26,
  API_EV_QUERYSESSOPTIONS = 28,
  API_EV_SETACCESS = 29,
  API_EV_QUERYACCESS = 30,
  API_EV_DELETEACCESS = 31,
};

// One row of the call-order table: in state, event leads to next.
struct ApiStateRow {
  int16_t state;
  int16_t event;
  int16_t next;
};

// The rows grouped by state, ended by (-1, -1, -1).
extern const ApiStateRow sTable[];

// The rule list that zqvQueryAccess hands out: its capacity in rules,
// then the rules.
struct ApiAccessBuffer;

struct ApiHandleInfo {
  uint32_t marker;                   // kInfoMarker
  uint16_t state;                    // ApiSessionState
  uint16_t pending;                  // committed on success; 0 none
  char* password;                    // 65-byte copy of zqvInit's password, or none
  sigset_t savedMask;                // the caller's, while the agent runs the session
  struct sigaction savedChildAction; // the caller's SIGCHLD action, likewise
  int32_t childSignalSaved;          // the two above hold the caller's
  Sess_o* session;
  corrSTable_t* fsTable;             // the node's file spaces on the server
  ApiBindBlock* bind;
  ApiGetDataInfo* getData;
  ApiSendInfo* send;
  ApiQueryInfo* query;
  optionObject* options;             // the process's option object
  ApiTxnInfo* txn;
  ApiAccessBuffer* accessRules;
  ApiOwnerBook* owners;              // whose objects the queries listed
};

struct ApiAnchor {
  uint32_t marker;  // kAnchorMarker while the node lives
  uint32_t handle;
  ApiHandleInfo* info;
  ApiAnchor* next;
  ApiAnchor* previous;
};

extern ApiAnchor* globalAnchor;

extern "C" {

// A new node with handle number 1, state 9, at the head of the list: 0;
// 2041 while a handle exists; 102.
int anCreateAnchor(ApiAnchor** out);
// The live node of that number: 0; 2014 when there is none or its marker
// is damaged.
int anFindAnchor(uint32_t handle, ApiAnchor** out);
// The live node that the session's client pointer names, or none.
ApiAnchor* anFromClientUse(void* clientUse);
// Frees the node and all its blocks (the password copy wiped first). The
// caller has ended any transaction, and closed and terminated the session.
int anDeleteAnchor(uint32_t handle);

// 0 with the pending state set; 2041 when the state does not allow the
// event; 109 for no node.
int anRunStateMachine(ApiAnchor* anchor, int16_t event);
// 0 with the pending state committed; 115 when none is pending; 109.
int anFinishStateMachine(ApiAnchor* anchor);

// The library runs in one thread: nothing to lock.
void anMutexInit(void);
void anMutexDestroy(void);

// Reorder the year's two bytes; neither looks at the values.
void Date2ZqvDate(zqDate_t* out, const nfDate* in);
void ZqvDate2Date(nfDate* out, const zqDate_t* in);

}
