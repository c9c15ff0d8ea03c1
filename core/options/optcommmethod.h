// The communication methods that COMMMETHOD accepts, and per method the
// record of its options inside a communication object.
#pragma once

#include <cstdint>

#include "clientoptions.h"

struct optCommMethodEntry {
  int32_t index;            // 9 ends the table
  uint32_t environment;
  char keyword[84];
  int32_t minAbbrev;
  int32_t method;
  char displayName[84];
};

constexpr int optCommMethodRows = 10;
extern const optCommMethodEntry optCommMethodTable[optCommMethodRows];

// The row the upper-cased word abbreviates, or nullptr.
const optCommMethodEntry* optFindCommMethod(const char* word);
// The display name of a method number ("INVALID" when unknown).
const char* optCommMethodName(int method);

struct tcpCommInfo {
  int32_t serverPort;
  int32_t clientPort;
  char clientAddr[65];
  char name[8];             // blank-padded
  char serverAddr[65];
  int32_t windowSize;
  int32_t buffSize;
  int32_t debug;
  int32_t noDelay;
};

struct cpicCommInfo {
  char symDest[9];
  char partnerLU[18];
  char tpName[65];
  char modeName[9];
  int32_t bufSize;
};

struct ipxCommInfo {
  char socket[4];
  char serverAddress[20];
  uint8_t net[4];
  uint8_t node[6];
  uint8_t sock[2];
  int32_t bufSize;
};

struct nbCommInfo {
  char name[17];
  char serverName[17];
  int32_t bufSize;
  int32_t timeout;
  int32_t adapter;
};

struct npCommInfo {
  char pipeName[64];
};

struct shmCommInfo {
  char queueName[32];
  int32_t port;
};

constexpr int optCommInfoSize = 164;
static_assert(sizeof(cpicCommInfo) == 108 && sizeof(ipxCommInfo) == 40 &&
              sizeof(nbCommInfo) == 48 && sizeof(npCommInfo) == 64 &&
              sizeof(shmCommInfo) == 36, "record sizes");

int sizeofCommInfo(void);

// Where a communication object keeps its comm-info block.  Until the
// communication object exists the object handed in is the block itself.
unsigned char* optCommInfoOf(void* commObj);

int setCommInfo(void* commObj, clientOptions* block, int method);

#define OPT_COMM_ROUTINES(P, R)                                       \
  void P##LoadOptions(R* record, const clientOptions* block);         \
  unsigned char* P##LoadCommObjOptions(void* commObj, const R* record); \
  int P##SetCommObjOption(void* commObj, int number, const void* value); \
  int P##GetCommObjOption(void* commObj, int number, void* out);
OPT_COMM_ROUTINES(Tcp, tcpCommInfo)
OPT_COMM_ROUTINES(Cpic, cpicCommInfo)
OPT_COMM_ROUTINES(Ipx, ipxCommInfo)
OPT_COMM_ROUTINES(Nb, nbCommInfo)
OPT_COMM_ROUTINES(Np, npCommInfo)
OPT_COMM_ROUTINES(Shm, shmCommInfo)
#undef OPT_COMM_ROUTINES
