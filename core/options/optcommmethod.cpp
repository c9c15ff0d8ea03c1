// The communication-method table and the per-method option records.
#include "optcommmethod.h"

#include <cstddef>
#include <cstring>

#include "strutil.h"
#include "zqtypes.h"
#include "trace.h"

// Maps communication-method keywords to numbers and display names, and moves the options of one
// method between the client option block and the fixed block of a communication object.
// setCommInfo is the main path: it picks the record type by method number, fills a local record
// with that method's LoadOptions routine and copies it in through the LoadCommObjOptions routine.
// After that the numbered Set and Get routines change or read single fields in place. The records
// overlay the same bytes and carry no tag, so a caller has to use the routines of the method that
// was loaded.
static const char trSrcFile[] = "optcommmethod.cpp";

// The two ports and 138 bytes of text end at 146, padding brings that to 148, and four integers
// make 164. This is the largest record, so if it grows optCommInfoSize has to grow too: copyIn
// writes sizeof(R) bytes without checking the room.
static_assert(sizeof(tcpCommInfo) == 164, "the TCP/IP record fills the block");

// The first and fifth columns are different numbers: SNALU6.2 is index 3 but method 6, and
// setCommInfo expects the method. The row with index 9 has to stay last, because both lookups stop
// there.
const optCommMethodEntry optCommMethodTable[optCommMethodRows] = {
    {0, 0x8000ADC, "TCPIP", 3, 1, "TCP/IP"},
    {1, 0x10, "TREMS", 4, 12, "TREM/S"},
    {2, 0, "OKVA", 4, 4, "OKVA (ADM)"},
    {3, 0x80000CC, "SNALU6.2", 3, 6, "SNA LU6.2"},
    {4, 0, "JQWCOMM", 3, 10, "JQW APPC Communication"},
    {5, 0x800004C, "IPXSPX", 3, 7, "IPX/SPX"},
    {6, 0x48, "NETBIOS", 4, 8, "NETBIOS"},
    {7, 0x48, "NAMEDPIPES", 4, 9, "Named Pipe"},
    {8, 0x8001808, "SHAREDMEM", 5, 11, "Shared Memory"},
    {9, 0, "", 0, 0, "INVALID"},
};

// Tries the rows in table order and returns the first one Abbrev accepts, given the row's own
// minimum length. The environment column is not consulted, so a row found here may still belong to
// another platform.
const optCommMethodEntry* optFindCommMethod(const char* word) {
  if (!word || !*word) return nullptr;
  for (const auto& row : optCommMethodTable) {
    // The end row has an empty keyword and a minimum of 0, so it must not be offered to Abbrev as
    // a candidate.
    if (row.index == 9) break;
    if (Abbrev(word, row.keyword, static_cast<unsigned>(row.minAbbrev)))
      return &row;
  }
  return nullptr;
}

// Searches by method, not by index: 6 gives "SNA LU6.2", while 5, which no row uses, runs on to
// the end row and gives its "INVALID".
const char* optCommMethodName(int method) {
  for (const auto& row : optCommMethodTable)
    if (row.method == method || row.index == 9) return row.displayName;
  // Reached only if the table has lost its end row.
  return "INVALID";
}

// The size to reserve for a comm-info block when the method is not yet known, as the largest
// record fits in it.
int sizeofCommInfo(void) { return optCommInfoSize; }

// The Set, Get and copy routines find the block through this one function, so a change in where it
// lives is made here. A null object comes back as null, which the callers test for.
unsigned char* optCommInfoOf(void* commObj) {
  return static_cast<unsigned char*>(commObj);
}

namespace {

// Views the block as the record of one method. Nothing checks that this method's record was the
// one loaded.
template <typename R>
R* recordOf(void* commObj) {
  return reinterpret_cast<R*>(optCommInfoOf(commObj));
}

// Writes just the bytes of this record; what lies behind a shorter one keeps its old content, for
// example the last 100 of the 164 bytes after a 64-byte pipe record. Returns the block even when a
// null record meant nothing was copied.
template <typename R>
unsigned char* copyIn(void* commObj, const R* record) {
  unsigned char* block = optCommInfoOf(commObj);
  if (!block || !record) return block;
  // The record may already be the block itself, in which case there is nothing to do; memmove also
  // copes with a partial overlap.
  if (reinterpret_cast<const unsigned char*>(record) != block)
    memmove(block, record, sizeof(R));
  return block;
}

// Moves one field between the record and the caller's buffer.
int move(void* field, const void* value, size_t size, bool set, void* out) {
  // Only the pointer for the chosen direction is used, so callers pass nullptr for the other. The
  // null checks are made by the callers, and the fixed 1 becomes their success result.
  if (set) memcpy(field, value, size);
  else memcpy(out, field, size);
  return 1;
}

// Fills the rest of the field with zeros, so "ABC" in a 9-byte field is followed by six of them. A
// text of size characters or more is cut to size and leaves no terminator. The text must not lie
// inside out, which is cleared first.
void copyText(char* out, size_t size, const char* text) {
  memset(out, 0, size);
  memcpy(out, text, strnlen(text, size));
}

}  // namespace

// The name is copied as 8 raw bytes because it is blank-padded and need not end in a zero; the two
// addresses are ordinary texts and go through copyText.
void TcpLoadOptions(tcpCommInfo* r, const clientOptions* b) {
  r->serverPort = b->tcpPortNum;
  r->clientPort = b->tcpClientPortNum;
  copyText(r->clientAddr, sizeof(r->clientAddr), b->tcpClientAddr);
  memcpy(r->name, b->qwsServerName, sizeof(r->name));
  copyText(r->serverAddr, sizeof(r->serverAddr), b->tcpServerAddr);
  r->windowSize = b->tcpWindowSize;
  r->buffSize = static_cast<int32_t>(b->tcpBuffSize);
  r->debug = b->tcpDebug;
  r->noDelay = b->tcpDelay;
}

// Each text is bounded by the size of the record's field, not by that of the option block, so a
// longer option is cut here.
void CpicLoadOptions(cpicCommInfo* r, const clientOptions* b) {
  copyText(r->symDest, sizeof(r->symDest), b->sym_dest_name);
  copyText(r->partnerLU, sizeof(r->partnerLU), b->partner_LU_name);
  copyText(r->tpName, sizeof(r->tpName), b->TP_name);
  copyText(r->modeName, sizeof(r->modeName), b->modeName);
  r->bufSize = b->dCPICBufSize;
}

// These fields are fixed-width bytes rather than terminated text, so zeros inside them are data
// and have to be copied by count.
void IpxLoadOptions(ipxCommInfo* r, const clientOptions* b) {
  memcpy(r->socket, b->ipxSocket, 4);
  memcpy(r->serverAddress, b->ipxServerAddress, 20);
  memcpy(r->net, b->ipxServerNet, 4);
  memcpy(r->node, b->ipxServerNode, 6);
  memcpy(r->sock, b->ipxServerSock0, 2);
  r->bufSize = static_cast<int32_t>(b->ipxBuffSize);
}

void NbLoadOptions(nbCommInfo* r, const clientOptions* b) {
  copyText(r->name, sizeof(r->name), b->netbiosName);
  copyText(r->serverName, sizeof(r->serverName), b->serverbiosName);
  r->bufSize = b->netbiosBufSize;
  r->timeout = b->netbiosTimeout;
  r->adapter = b->lanAdapter;
}

// Copies the full 64 bytes whatever the length of the text, so the source field must be at least
// that long.
void NpLoadOptions(npCommInfo* r, const clientOptions* b) {
  memcpy(r->pipeName, b->pipeName, sizeof(r->pipeName));
}

// The queue name is taken as 32 whole bytes, with no search for a terminator.
void ShmLoadOptions(shmCommInfo* r, const clientOptions* b) {
  memcpy(r->queueName, b->servqueueName, sizeof(r->queueName));
  r->port = b->shmPortNum;
}

unsigned char* TcpLoadCommObjOptions(void* commObj, const tcpCommInfo* record) {
  return copyIn(commObj, record);
}
// The option numbers are the interface and do not follow the field order of the record. The value
// is raw field data, not text to be parsed: 4 bytes for 0 to 5, 8 for 6, and a full 65 for 7 and 8
// even if the address is shorter. An unknown number returns 0 and changes nothing.
int TcpSetCommObjOption(void* commObj, int number, const void* value) {
  tcpCommInfo* r = recordOf<tcpCommInfo>(commObj);
  if (!r || !value) return 0;
  switch (number) {
    case 0: return move(&r->serverPort, value, 4, true, nullptr);
    case 1: return move(&r->clientPort, value, 4, true, nullptr);
    case 2: return move(&r->windowSize, value, 4, true, nullptr);
    case 3: return move(&r->debug, value, 4, true, nullptr);
    case 4: return move(&r->noDelay, value, 4, true, nullptr);
    case 5: return move(&r->buffSize, value, 4, true, nullptr);
    case 6: return move(&r->name, value, 8, true, nullptr);
    case 7: return move(&r->serverAddr, value, 65, true, nullptr);
    case 8: return move(&r->clientAddr, value, 65, true, nullptr);
    default: return 0;
  }
}

// Mirrors the numbers and lengths of TcpSetCommObjOption; the two switches have to be changed
// together. The buffer must hold the whole field, up to 65 bytes, as its size is not passed.
int TcpGetCommObjOption(void* commObj, int number, void* out) {
  tcpCommInfo* r = recordOf<tcpCommInfo>(commObj);
  if (!r || !out) return 0;
  switch (number) {
    case 0: return move(&r->serverPort, nullptr, 4, false, out);
    case 1: return move(&r->clientPort, nullptr, 4, false, out);
    case 2: return move(&r->windowSize, nullptr, 4, false, out);
    case 3: return move(&r->debug, nullptr, 4, false, out);
    case 4: return move(&r->noDelay, nullptr, 4, false, out);
    case 5: return move(&r->buffSize, nullptr, 4, false, out);
    case 6: return move(&r->name, nullptr, 8, false, out);
    case 7: return move(&r->serverAddr, nullptr, 65, false, out);
    case 8: return move(&r->clientAddr, nullptr, 65, false, out);
    default: return 0;
  }
}


unsigned char* CpicLoadCommObjOptions(void* commObj, const cpicCommInfo* record) {
  return copyIn(commObj, record);
}
// Numbers 1 to 3 move one byte less than their fields hold, 17 of 18, 64 of 65 and 8 of 9, so the
// last byte of each keeps what the load put there.
int CpicSetCommObjOption(void* commObj, int number, const void* value) {
  cpicCommInfo* r = recordOf<cpicCommInfo>(commObj);
  if (!r || !value) return 0;
  switch (number) {
    case 0: return move(&r->symDest, value, 9, true, nullptr);
    case 1: return move(&r->partnerLU, value, 17, true, nullptr);
    case 2: return move(&r->tpName, value, 64, true, nullptr);
    case 3: return move(&r->modeName, value, 8, true, nullptr);
    case 4: return move(&r->bufSize, value, 4, true, nullptr);
    default: return 0;
  }
}

// For numbers 1 to 3 the last byte of the field is not delivered, so a caller who wants a
// terminated text has to add the end itself.
int CpicGetCommObjOption(void* commObj, int number, void* out) {
  cpicCommInfo* r = recordOf<cpicCommInfo>(commObj);
  if (!r || !out) return 0;
  switch (number) {
    case 0: return move(&r->symDest, nullptr, 9, false, out);
    case 1: return move(&r->partnerLU, nullptr, 17, false, out);
    case 2: return move(&r->tpName, nullptr, 64, false, out);
    case 3: return move(&r->modeName, nullptr, 8, false, out);
    case 4: return move(&r->bufSize, nullptr, 4, false, out);
    default: return 0;
  }
}


unsigned char* IpxLoadCommObjOptions(void* commObj, const ipxCommInfo* record) {
  return copyIn(commObj, record);
}
// The two socket bytes have numbers of their own, 4 and 5, so changing both takes two calls with
// one byte each.
int IpxSetCommObjOption(void* commObj, int number, const void* value) {
  ipxCommInfo* r = recordOf<ipxCommInfo>(commObj);
  if (!r || !value) return 0;
  switch (number) {
    case 0: return move(&r->socket, value, 4, true, nullptr);
    case 1: return move(&r->serverAddress, value, 20, true, nullptr);
    case 2: return move(&r->net, value, 4, true, nullptr);
    case 3: return move(&r->node, value, 6, true, nullptr);
    case 4: return move(&r->sock[0], value, 1, true, nullptr);
    case 5: return move(&r->sock[1], value, 1, true, nullptr);
    case 6: return move(&r->bufSize, value, 4, true, nullptr);
    default: return 0;
  }
}

int IpxGetCommObjOption(void* commObj, int number, void* out) {
  ipxCommInfo* r = recordOf<ipxCommInfo>(commObj);
  if (!r || !out) return 0;
  switch (number) {
    case 0: return move(&r->socket, nullptr, 4, false, out);
    case 1: return move(&r->serverAddress, nullptr, 20, false, out);
    case 2: return move(&r->net, nullptr, 4, false, out);
    case 3: return move(&r->node, nullptr, 6, false, out);
    case 4: return move(&r->sock[0], nullptr, 1, false, out);
    case 5: return move(&r->sock[1], nullptr, 1, false, out);
    case 6: return move(&r->bufSize, nullptr, 4, false, out);
    default: return 0;
  }
}


unsigned char* NbLoadCommObjOptions(void* commObj, const nbCommInfo* record) {
  return copyIn(commObj, record);
}
// Both names are read as 17 bytes, so the caller pads a shorter name to that length.
int NbSetCommObjOption(void* commObj, int number, const void* value) {
  nbCommInfo* r = recordOf<nbCommInfo>(commObj);
  if (!r || !value) return 0;
  switch (number) {
    case 0: return move(&r->name, value, 17, true, nullptr);
    case 1: return move(&r->serverName, value, 17, true, nullptr);
    case 2: return move(&r->bufSize, value, 4, true, nullptr);
    case 3: return move(&r->timeout, value, 4, true, nullptr);
    case 4: return move(&r->adapter, value, 4, true, nullptr);
    default: return 0;
  }
}

int NbGetCommObjOption(void* commObj, int number, void* out) {
  nbCommInfo* r = recordOf<nbCommInfo>(commObj);
  if (!r || !out) return 0;
  switch (number) {
    case 0: return move(&r->name, nullptr, 17, false, out);
    case 1: return move(&r->serverName, nullptr, 17, false, out);
    case 2: return move(&r->bufSize, nullptr, 4, false, out);
    case 3: return move(&r->timeout, nullptr, 4, false, out);
    case 4: return move(&r->adapter, nullptr, 4, false, out);
    default: return 0;
  }
}


unsigned char* NpLoadCommObjOptions(void* commObj, const npCommInfo* record) {
  return copyIn(commObj, record);
}
// The pipe name is the only option; the value has to supply 64 readable bytes.
int NpSetCommObjOption(void* commObj, int number, const void* value) {
  npCommInfo* r = recordOf<npCommInfo>(commObj);
  if (!r || !value) return 0;
  switch (number) {
    case 0: return move(&r->pipeName, value, 64, true, nullptr);
    default: return 0;
  }
}

int NpGetCommObjOption(void* commObj, int number, void* out) {
  npCommInfo* r = recordOf<npCommInfo>(commObj);
  if (!r || !out) return 0;
  switch (number) {
    case 0: return move(&r->pipeName, nullptr, 64, false, out);
    default: return 0;
  }
}


unsigned char* ShmLoadCommObjOptions(void* commObj, const shmCommInfo* record) {
  return copyIn(commObj, record);
}
// Number 0 takes 32 bytes for the queue name and number 1 a 4-byte integer.
int ShmSetCommObjOption(void* commObj, int number, const void* value) {
  shmCommInfo* r = recordOf<shmCommInfo>(commObj);
  if (!r || !value) return 0;
  switch (number) {
    case 0: return move(&r->queueName, value, 32, true, nullptr);
    case 1: return move(&r->port, value, 4, true, nullptr);
    default: return 0;
  }
}

int ShmGetCommObjOption(void* commObj, int number, void* out) {
  shmCommInfo* r = recordOf<shmCommInfo>(commObj);
  if (!r || !out) return 0;
  switch (number) {
    case 0: return move(&r->queueName, nullptr, 32, false, out);
    case 1: return move(&r->port, nullptr, 4, false, out);
    default: return 0;
  }
}

// Returns 0 once the record is in the block, or RC_COMM_NOT_AVAILABLE for a null argument or a
// method without a record. In that case the block is left untouched and no exit line is traced.
int setCommInfo(void* commObj, clientOptions* b, int method) {
  if (Trace[TR_COMMDETAIL])
    trPrintf(trSrcFile, __LINE__,
             "setCommInfo: Entry: Getting information for communication method %d.\n",
             method);
  unsigned char* block = optCommInfoOf(commObj);
  if (!block || !b) return RC_COMM_NOT_AVAILABLE;
  // The record is built apart and then copied, as the copy routine of the
  // method is the one a communication object installs.
  switch (method) {
    // Method 12, the TREMS row, shares the TCP/IP record and routines with method 1.
    case 1: case 12: { tcpCommInfo r{}; TcpLoadOptions(&r, b); TcpLoadCommObjOptions(commObj, &r); break; }
    case 6: { cpicCommInfo r{}; CpicLoadOptions(&r, b); CpicLoadCommObjOptions(commObj, &r); break; }
    case 7: { ipxCommInfo r{}; IpxLoadOptions(&r, b); IpxLoadCommObjOptions(commObj, &r); break; }
    case 8: { nbCommInfo r{}; NbLoadOptions(&r, b); NbLoadCommObjOptions(commObj, &r); break; }
    case 9: { npCommInfo r{}; NpLoadOptions(&r, b); NpLoadCommObjOptions(commObj, &r); break; }
    case 11: { shmCommInfo r{}; ShmLoadOptions(&r, b); ShmLoadCommObjOptions(commObj, &r); break; }
    // Methods 4 and 10 end up here although the table lists them, so a keyword that
    // optFindCommMethod accepts is not necessarily one that can be loaded.
    default: return RC_COMM_NOT_AVAILABLE;
  }
  if (Trace[TR_COMMDETAIL]) trPrintf(trSrcFile, __LINE__, "setCommInfo: Exit.\n");
  return 0;
}
