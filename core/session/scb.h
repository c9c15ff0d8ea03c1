// The session control block: the state and settings of one connection,
// kept in the session pool and zeroed there at creation. A pool shared
// with the trusted agent is mapped at another address in the agent, so
// every reference from here to another piece of the pool is an offset
// from the pool base (sessRef_t, 0 for none), never an address. The few
// pointers that remain (client-use datum, event list, scheduler and
// policy objects, option block) are the client's own; the agent never
// follows them.
//
// Fields in order (widths as held here; the wire widths are the verbs'):
//   pool: shared-memory id, pool handle, client-use pointer
//   references: node name, platform name, language, spare, server
//     address, password-file object, verb buffer, communication object,
//     trusted-agent block
//   inline texts: server name 65, server type 33, sign-on response text
//     17, query node 65, query owner 65, owner 65 (terminator included)
//   server port, client kind, session type, communication method,
//     administrative option, the two wildcard characters
//   use-agent flag, password-from-file flag, password (64 + terminator)
//   client function map 16, server kind, server code set, server date,
//     server level (4 x u16), server function map 16
//   the seven sign-on settings, maximum objects per transaction,
//     administrative sign-on value
//   event vector 125, communication time-out, authentication-result
//     date, large-buffers flag, authenticated
//   session key 8, state, aborted, communication routine-vector index,
//     transfer start, transfer flags (active, no timing, 37, media wait)
//   event list, end-after-sign-on, reconnect count, scheduler object,
//     policy object, option block (address or reference, and the flag
//     that says which), byte 51
//   character buffer 1,027, no-password-retry, three last-call values
//   the verb buffer's size
//   whether the file-space query under way delivered a file space
#pragma once

#include <cstdint>

#include "date.h"

struct LinkedList_t;
struct PolicyObject;
struct clientOptions;

typedef int64_t sessRef_t;

constexpr int SESS_NAME_SIZE = 65;
constexpr int SESS_SERVER_TYPE_SIZE = 33;
constexpr int SESS_RESP_TEXT_SIZE = 17;
constexpr int SESS_PASSWORD_MAX = 64;
constexpr int SESS_PASSWORD_SIZE = SESS_PASSWORD_MAX + 1;
constexpr int SESS_FUNC_MAP_SIZE = 16;
constexpr int SESS_EVENT_VECTOR_SIZE = 125;
constexpr int SESS_CHAR_BUFFER_SIZE = 1027;
constexpr int SESS_KEY_SIZE = 8;

struct SCB_t {
  int32_t shmId;
  int32_t poolHandle;
  void* clientUse;

  sessRef_t nodeName;
  sessRef_t platformName;
  sessRef_t language;
  sessRef_t spare;
  sessRef_t serverAddr;
  sessRef_t pswdFI;
  sessRef_t verbBuffer;
  sessRef_t commObj;
  sessRef_t tcaObj;

  char serverName[SESS_NAME_SIZE];
  char serverType[SESS_SERVER_TYPE_SIZE];
  char signOnRespText[SESS_RESP_TEXT_SIZE];
  char queryNode[SESS_NAME_SIZE];
  char queryOwner[SESS_NAME_SIZE];
  char owner[SESS_NAME_SIZE];

  uint32_t serverPort;
  uint8_t clientKind;
  uint8_t sessType;
  uint16_t commMethod;
  uint8_t adminOption;
  char matchAllChar;
  char matchOneChar;

  int32_t useTca;
  int32_t pswdFromFile;
  char password[SESS_PASSWORD_SIZE];

  uint8_t clientFuncMap[SESS_FUNC_MAP_SIZE];
  uint8_t serverKind;
  uint8_t serverCodeSet;
  nfDate serverDate;
  uint16_t serverVersion;
  uint16_t serverRelease;
  uint16_t serverLevel;
  uint16_t serverSublevel;
  uint8_t serverFuncMap[SESS_FUNC_MAP_SIZE];

  uint8_t openRegistration;  // 21
  uint8_t compression;       // 20
  uint8_t signOnRespByte11;  // 11
  uint8_t archDelete;        // 13
  uint8_t backDelete;        // 14
  uint8_t signOnRespByte14;  // 15
  uint8_t authRequired;      // 16
  uint16_t maxObjPerTxn;
  uint16_t adminSignOnValue;

  uint8_t eventVector[SESS_EVENT_VECTOR_SIZE];
  uint32_t commTimeout;
  nfDate authResultDate;
  int32_t largeBuffers;
  uint8_t authenticated;

  uint8_t sessKey[SESS_KEY_SIZE];
  int32_t state;
  uint8_t aborted;
  uint16_t commFuncVecIndx;
  uint32_t transferStart;  // seconds of the time of day
  int32_t transferActive;
  int32_t noVerbTiming;
  int32_t flag37;
  int32_t mediaWait;

  LinkedList_t* eventList;
  int32_t endAfterSignOn;
  uint32_t reconnectCount;
  void* schedObj;
  PolicyObject* policy;
  clientOptions* options;  // while the options live in the program's heap
  sessRef_t optionsRef;    // once they live in the pool
  int32_t optionsInPool;
  uint8_t byte51;

  char charBuffer[SESS_CHAR_BUFFER_SIZE];
  int32_t noPasswordRetry;
  uint16_t lastCall[3];

  uint32_t verbBufferSize;  // what the verb buffer holds, for bounded receives

  // Kept per session, so that two sessions of one process each tell a
  // query that found nothing from one that found something.
  int32_t fsQryDelivered;
};
