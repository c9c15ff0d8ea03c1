// The session object: one connection to the server. Callers reach the
// connection and the session's settings only through the routine slots,
// so that the trusted agent can take over the transport slots and a
// program can replace the verb-name routine. The object holds the base
// address of its pool and the control block inside it (scb.h).
//
// States (sessStateName gives the trace names):
//   0 sUninit   created, or terminated
//   1 sInit     transport routines bound; no connection
//   2 sOpened   transport connected (passed at once on the way to 3)
//   3 sSignedOn connected; the sign-on verbs are exchanged in this state
//   4 sTRANSERR an illegal transition happened; only sessInit leaves it
//
// Events and the state each leads to (x: illegal, the state becomes 4
// and the routine returns 136):
//                      from 0  1    2  3  4
//   initialise           1     x    x  x  1
//   open                 x     2    x  x  x
//   open completed       x     x    3  x  x
//   verb in or out       x     -50  2  3  x
//   close                0     1    1  1  x
//   terminate            0     0    x  x  x
// Verb traffic in state 1 finds no connection (a lost session is closed
// back to 1): it is refused with -50, the code of a lost connection, and
// the state stays 1, so that the caller reconnects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "date.h"
#include "scb.h"
#include "verbframe.h"
#include "zqtypes.h"

struct commObj;
struct pswdFI;
struct clientOptions;
struct PolicyObject;
struct Sess_o;

enum sessState_t {
  sUninit = 0,
  sInit = 1,
  sOpened = 2,
  sSignedOn = 3,
  sTRANSERR = 4,
};

// Field identifiers of the typed accessors.
enum sessFieldId_t : uint8_t {
  sfMatchAllChar = 1,
  sfMatchOneChar = 2,
  sfCharBuffer = 3,
  sfNodeName = 5,
  sfLanguage = 6,
  sfPlatformName = 7,
  sfOwner = 8,
  sfServerAddr = 9,
  sfServerCodeSet = 10,
  sfSignOnRespByte11 = 11,
  sfAdminOption = 12,
  sfArchDelete = 13,
  sfBackDelete = 14,
  sfSignOnRespByte14 = 15,
  sfAuthRequired = 16,
  sfPasswordFromFile = 17,
  sfServerKind = 18,
  sfSessType = 19,
  sfCompression = 20,
  sfOpenRegistration = 21,
  sfClientKind = 22,
  sfAuthenticated = 23,
  sfUseTca = 24,
  sfMaxObjPerTxn = 25,
  sfCommMethod = 26,
  sfServerDate = 27,
  sfAuthResultDate = 30,
  sfAborted = 31,
  sfState = 32,
  sfServerType = 33,
  sfServerName = 34,
  sfSignOnRespText = 35,
  sfCommActive = 36,
  sfFlag37 = 37,
  sfQueryNode = 38,
  sfQueryOwner = 39,
  sfLargeBuffers = 40,
  sfClientFuncMap = 41,
  sfCommTimeout = 42,
  sfMediaWait = 43,
  sfEndAfterSignOn = 45,
  sfReconnectCount = 46,
  sfSchedObj = 47,
  sfServerFuncMap = 48,
  sfAdminSignOnValue = 49,
  sfNoVerbTiming = 50,
  sfByte51 = 51,
  sfNoPasswordRetry = 52,
};

// Session types (field 19).
enum {
  SESS_TYPE_OPEN_REG = 2,
  SESS_TYPE_NODE_UPD_VERIFIER = 3,
  SESS_TYPE_BACKUP = 4,
  SESS_TYPE_SCHEDULED = 5,
  SESS_TYPE_ADMIN_CONSOLE = 6,
  SESS_TYPE_ADMIN = 7,
  SESS_TYPE_ADMIN_UPD_VERIFIER = 8,
  SESS_TYPE_ADMIN_MOUNT = 10,
};

// Client kinds (field 22).
enum { SESS_CLIENT_ADMIN = 1, SESS_CLIENT_NODE = 2 };

// Function-map bits. Bit n is mask 0x80 >> (n % 8) of byte n / 8.
enum {
  FM_LARGE_BUFFERS = 5,   // server: large buffers and extended verbs
  FM_ENHANCED = 6,        // server: enhanced sign-on, option-set query, event log
  FM_CLIENT_LARGE = 7,    // client: large buffers (sent cleared when they are off)
  FM_DEFAULT_CLASS = 9,   // server: the default class chooses archive directories
};

// What the feedback routine is told.
enum sessFeedbackState_t { SESS_FB_DONE = 0, SESS_FB_SENDING = 1, SESS_FB_RECEIVING = 2 };
typedef void (*sessFeedback_t)(sessFeedbackState_t state, void* argument);

typedef int (*sessRoutine_t)(Sess_o* session);

// The 72 slots, in slot order.
struct Sess_o {
  int (*sessInit)(Sess_o*);                                                  // 0
  int (*sessOpen)(Sess_o*);                                                  // 1
  // Reads one verb into buffer, which holds capacity bytes; a verb that
  // would not fit is refused with 136 before its body is read.
  int (*sessRecvVerb)(Sess_o*, unsigned char* buffer, uint32_t capacity);   // 2
  int (*sessSendVerb)(Sess_o*, const unsigned char* verb);                  // 3
  int (*sessFlushVerb)(Sess_o*);                                             // 4
  int (*sessClose)(Sess_o*);                                                 // 5
  int (*sessTerminate)(Sess_o*);                                             // 6
  int (*sessCacheEvent)(Sess_o*, unsigned char* verb);                      // 7
  int (*sessFlushEvent)(Sess_o*);                                            // 8
  sessRoutine_t getPassword;                                                 // 9
  sessRoutine_t savedPasswordPrompt;                                         // 10
  sessRoutine_t NegotiateSession;                                            // 11
  sessRoutine_t PasswordExpiredGenerate;                                     // 12
  sessRoutine_t reopenHandler;                                               // 13
  char (*sessGetChar)(Sess_o*, sessFieldId_t);                               // 14
  char* (*sessGetString)(Sess_o*, sessFieldId_t);                            // 15
  char* (*sessGetCharP)(Sess_o*, sessFieldId_t);                             // 16
  zqBool_t (*sessGetBool)(Sess_o*, sessFieldId_t);                           // 17
  uint8_t (*sessGetUint8)(Sess_o*, sessFieldId_t);                           // 18
  uint16_t (*sessGetUint16)(Sess_o*, sessFieldId_t);                         // 19
  uint32_t (*sessGetUint32)(Sess_o*, sessFieldId_t);                         // 20
  nfDate (*sessGetDate)(Sess_o*, sessFieldId_t);                             // 21
  void* (*sessGetVoid)(Sess_o*, sessFieldId_t);                              // 22
  unsigned char* (*sessGetSessKey)(Sess_o*);                                 // 23
  uint32_t (*sessGetServerPort)(Sess_o*);                                    // 24
  unsigned char* (*sessGetBufferP)(Sess_o*);                                 // 25
  void* (*sessGetClientUseP)(Sess_o*);                                       // 26
  commObj* (*sessGetCommt)(Sess_o*);                                         // 27
  // buffer holds COMM_VALUE_SIZE bytes.
  int (*sessGetCommAddrString)(Sess_o*, char* buffer);                       // 28
  void (*sessSetOpenState)(Sess_o*);                                         // 29
  void (*sessSetClientUseP)(Sess_o*, void*);                                 // 30
  // 0; 113 when the text does not fit the field (nothing is changed).
  int (*sessSetString)(Sess_o*, sessFieldId_t, const char*);                 // 31
  void (*sessSetBool)(Sess_o*, sessFieldId_t, zqBool_t);                     // 32
  void (*sessSetUint8)(Sess_o*, sessFieldId_t, uint8_t);                     // 33
  void (*sessSetUint16)(Sess_o*, sessFieldId_t, uint16_t);                   // 34
  void (*sessSetUint32)(Sess_o*, sessFieldId_t, uint32_t);                   // 35
  void (*sessSetDate)(Sess_o*, sessFieldId_t, const nfDate*);                // 36
  void (*sessSetVoid)(Sess_o*, sessFieldId_t, void*);                        // 37
  void (*sessSetCommFuncVecIndx)(Sess_o*, uint16_t);                         // 38
  void (*sessSetSessKey)(Sess_o*, const unsigned char* key);                 // 39
  void (*sessGetServerLevel)(Sess_o*, uint16_t* version, uint16_t* release,
                             uint16_t* level, uint16_t* sublevel);            // 40
  void (*sessSetServerLevel)(Sess_o*, uint16_t version, uint16_t release,
                             uint16_t level, uint16_t sublevel);              // 41
  void (*sessSetEventVector)(Sess_o*, const unsigned char* vector, int size); // 42
  int (*sessTestEventVector)(Sess_o*, int messageNumber);                    // 43
  void (*sessCopyFuncMap)(Sess_o*, const unsigned char* map);                // 44
  int (*sessTestFuncMap)(Sess_o*, int bit);                                  // 45
  void (*sessResetClientFuncMap)(Sess_o*, int bit);                          // 46
  char* (*sessGetPasswordAddr)(Sess_o*);                                     // 47
  // 0; 113 for a text of more than 64 characters (nothing is changed).
  int (*sessSetPassword)(Sess_o*, const char* text);                         // 48
  void (*sessClearPassword)(Sess_o*);                                        // 49
  int (*sessNewpswdFI)(Sess_o*);                                             // 50
  pswdFI* (*sessGetpswdFIp)(Sess_o*);                                        // 51
  void (*sessSetFeedBackRtn)(Sess_o*, sessFeedback_t, void* argument);       // 52
  sessFeedback_t feedback;                                                   // 53
  void* feedbackArgument;                                                    // 54
  int (*sessTcpShutDown)(Sess_o*);                                           // 55
  int (*sessFillSCBstartUp)(Sess_o*, const char* serverAddress, uint32_t port,
                            const char* nodeName, uint16_t commMethod,
                            zqBool_t largeBuffers, const char* language);     // 56
  void (*sessFillSCBadmin)(Sess_o*, char matchAllChar, char matchOneChar,
                           uint8_t adminOption);                              // 57
  void (*sessFillSCBsignon)(Sess_o*, uint8_t openRegistration, uint8_t compression,
                            uint8_t byte11, uint8_t archDelete, uint8_t backDelete,
                            uint8_t byte15, uint8_t authRequired,
                            uint16_t maxObjects);                             // 58
  void (*sessFillSCBsignonE)(Sess_o*, uint32_t commTimeout);                 // 59
  void (*sessFillSCBlastCall)(Sess_o*, uint16_t a, uint16_t b, uint16_t c);  // 60
  int (*sessIsOpened)(Sess_o*);                                              // 61
  int (*sessIsInit)(Sess_o*);                                                // 62
  int (*sessIsSignedOn)(Sess_o*);                                            // 63
  int (*sessIsUninit)(Sess_o*);                                              // 64
  int (*sessIsTransErr)(Sess_o*);                                            // 65
  PolicyObject* (*sessGetPolicy)(Sess_o*);                                   // 66
  void (*sessSetPolicy)(Sess_o*, PolicyObject*);                             // 67
  sessVerbName_t SessVerbType;                                               // 68
  void (*SessSetVBXlate)(Sess_o*, sessVerbName_t);                           // 69
  clientOptions* (*sessGetOptions)(Sess_o*);                                 // 70
  sessRoutine_t newTcaObj;                                                   // 71

  unsigned char* poolBase;  // where the pool is mapped in this process
  SCB_t* scb;
};
static_assert(offsetof(Sess_o, newTcaObj) == 71 * sizeof(void*) && offsetof(Sess_o, poolBase) == 72 * sizeof(void*),
              "the routine table has 72 slots in slot order");

extern "C" {

// A session in state 0 for the option block, or none when memory or the
// pool cannot be had (nothing is left allocated then). With PASSWORDACCESS
// generate the password-file object is made as well.
Sess_o* new_SessionObject(clientOptions* options);
// Releases the session and its pool; the caller has closed and terminated
// it. The password and the session key are wiped first.
void delete_SessionObject(Sess_o* session);
// Fills every slot with the ordinary routine; 13, 53, 54 and 71 stay empty.
void sessPtrsInit(Sess_o* table);

// Offsets in the pool, resolved against the session's pool base.
void* sessResolve(const Sess_o* session, sessRef_t ref);
sessRef_t sessRefOf(const Sess_o* session, const void* address);

const char* sessStateName(int state);
void PrintTransition(const char* routine, int oldState, int newState, int toLog);

// The ordinary routines of the slots.
int sessInit(Sess_o* session);
int sessOpen(Sess_o* session);
int sessRecvVerb(Sess_o* session, unsigned char* buffer, uint32_t capacity);
int sessSendVerb(Sess_o* session, const unsigned char* verb);
int sessFlushVerb(Sess_o* session);
int sessClose(Sess_o* session);
int sessTerminate(Sess_o* session);
int sessCacheEvent(Sess_o* session, unsigned char* verb);
int sessFlushEvent(Sess_o* session);

// The typed accessors. An identifier an accessor does not take is a
// programming error: it is logged ("bFalse") and a neutral value comes
// back (0, 255 for bytes, 0xFFFF for u16, 0xFFFFFFFF for u32, no pointer,
// an all-zero date).
char sessGetChar(Sess_o* session, sessFieldId_t id);
char* sessGetString(Sess_o* session, sessFieldId_t id);
char* sessGetCharP(Sess_o* session, sessFieldId_t id);
zqBool_t sessGetBool(Sess_o* session, sessFieldId_t id);
uint8_t sessGetUint8(Sess_o* session, sessFieldId_t id);
uint16_t sessGetUint16(Sess_o* session, sessFieldId_t id);
uint32_t sessGetUint32(Sess_o* session, sessFieldId_t id);
nfDate sessGetDate(Sess_o* session, sessFieldId_t id);
void* sessGetVoid(Sess_o* session, sessFieldId_t id);
int sessSetString(Sess_o* session, sessFieldId_t id, const char* text);
void sessSetBool(Sess_o* session, sessFieldId_t id, zqBool_t value);
void sessSetUint8(Sess_o* session, sessFieldId_t id, uint8_t value);
void sessSetUint16(Sess_o* session, sessFieldId_t id, uint16_t value);
void sessSetUint32(Sess_o* session, sessFieldId_t id, uint32_t value);
void sessSetDate(Sess_o* session, sessFieldId_t id, const nfDate* date);
void sessSetVoid(Sess_o* session, sessFieldId_t id, void* value);

}
