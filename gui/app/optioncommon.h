// The options that the preferences dialog edits, between the dialog and the
// two option files: read through a private option object (the running
// client's own values are never touched), flattened into one record, and
// written back, as lines of keyword and value, into the file that holds
// each option, only where the user changed a value.
//
// Every editable field of the record carries a mask byte: its low bits are
// the option's source bits as the private option object reports them, bit
// OPT_MASK_USER_FILE routes the option to the client options file and bit
// OPT_MASK_SYSTEM_FILE to the server's stanza of the system options file
// (both set: the client options file). Neither bit: the option cannot be
// edited (the server forces it, it belongs to another platform, or its file
// cannot be written) and it is never written.
//
// A save changes both files or neither: every line is set in the files'
// line lists first, both files are then written beside the old ones, and
// the new ones are renamed over the old ones only when both were written.
// The stored record, against which the next save finds what changed, takes
// the new values only after that.
#pragma once

#include <cstdint>

#include "memalloc.h"
#include "zqtypes.h"

struct clientOptions;
struct optError;
struct optionObject;
class optionSystemFileClass;
class optionUserFileClass;

enum : unsigned char {
  OPT_MASK_USER_FILE = 0x20,
  OPT_MASK_SYSTEM_FILE = 0x40,
  OPT_MASK_FILES = OPT_MASK_USER_FILE | OPT_MASK_SYSTEM_FILE,
};

inline bool optMaskEditable(unsigned char mask) { return (mask & OPT_MASK_FILES) != 0; }

// A text of at most N - 1 characters; count is what a dialog reads back.
template <int N>
struct optGuiText {
  static constexpr int count = N;
  char text[N];
  unsigned char mask;
};

// A number with the limits the dialog's field keeps it in.
template <typename T>
struct optGuiNumber {
  T value, minimum, maximum;
  unsigned char mask;
};

// A flag (0 or 1) or a choice by index.
struct optGuiInt {
  int value;
  unsigned char mask;
};

// One log's settings: its file and how it is pruned.
struct optLogFrame {
  optGuiText<1280> pathFileName;  // the log-name option's mask
  int pruned;                     // 1 when old entries are pruned
  uint16_t days, minimumDays, maximumDays;
  int save;                       // 1 when pruned entries are saved
  unsigned char mask;             // the log-retention option's mask
};

// Protocol indices of the communication page, in the order of the option
// layer's communication-method table.
enum : int {
  OPT_PROTO_TCPIP = 0,
  OPT_PROTO_TREMS = 1,
  OPT_PROTO_OKVA = 2,
  OPT_PROTO_SNA = 3,
  OPT_PROTO_JQW = 4,
  OPT_PROTO_IPX = 5,
  OPT_PROTO_NETBIOS = 6,
  OPT_PROTO_NAMEDPIPES = 7,
  OPT_PROTO_SHAREDMEM = 8,
  OPT_PROTOCOLS = 9
};

// Units: kilobytes for the transaction limit and the buffer and window
// sizes, hours for the query period, minutes for the retry period.
struct optCommonGuiData {
  int masksReady;
  char serverName[65];  // the stanza that receives system-file options
  optGuiText<65> nodeName;
  optGuiText<1280> bookReader;
  optGuiInt treeViewAfterBackup;
  optGuiInt promptBeforeMount;
  optGuiNumber<int> kbPerTxn;
  optLogFrame errorLog;
  optGuiInt compress;
  optGuiInt compressAlways;
  optGuiInt memoryEfficient;
  optGuiNumber<int> changingRetries;
  struct {
    char* name;    // no management-class list is offered: both stay null
    char** list;
    unsigned char mask;
  } dirMC;
  struct {
    int choice;    // 0 prompt, 1 leave existing files, 2 replace
    int readOnly;  // with choice 2: read-only files too
    unsigned char mask;
  } replace;
  optGuiInt schedMode;  // 0 polling, 1 prompted
  optGuiNumber<uint16_t> queryHours;
  optGuiText<65> tcpClientAddress;
  optGuiNumber<int> tcpClientPort;
  optGuiNumber<uint16_t> retryPeriod;
  optGuiNumber<uint16_t> cmdRetries;
  optGuiText<1280> postSchedCmd;
  optGuiText<1280> preSchedCmd;
  optLogFrame schedLog;
  int protocolAvailable[OPT_PROTOCOLS];  // 1 when the platform has it
  optGuiInt protocol;
  optGuiNumber<uint16_t> restartDuration;
  optGuiNumber<uint16_t> restartInterval;
  optGuiInt largeBuffers;
  optGuiText<64> namedPipeName;
  optGuiNumber<int> shmPort;
  optGuiText<32> shmQueueName;
  struct {
    int value, minimum, maximum, secondMaximum;
    unsigned char mask;
  } tcpBuffSize;
  optGuiInt tcpNoDelay;
  optGuiNumber<int> tcpPort;
  optGuiText<65> tcpServerAddress;
  optGuiNumber<int> tcpWindowSize;
  optGuiNumber<int> cpicBufferSize;
  optGuiText<9> cpicModeName;
  optGuiText<9> symbolicDestination;
  optGuiText<65> tpName;
  optGuiText<18> partnerLuName;
  optGuiNumber<uint16_t> jqwCommBuffer;
  optGuiText<18> jqwPartnerLu;
  optGuiNumber<uint16_t> jqwSendBuffer;
  optGuiText<65> jqwTpName;
  optGuiNumber<int> ipxBufferSize;
  optGuiText<21> ipxServerAddress;  // twenty hex digits
  optGuiText<21> ipxSocket;         // four hex digits
  optGuiNumber<int> netbiosBufferSize;
  optGuiText<17> netbiosName;
  optGuiText<17> netbiosServerName;
  optGuiNumber<int> netbiosTimeout;
  optGuiNumber<int> lanAdapter;
  optGuiInt language;  // 0 to 10, the rows of the language table
  optGuiText<1024> languageText;
  optGuiInt dateFormat;    // the option's value less one: 0 to 4
  optGuiInt timeFormat;    // 0 to 3
  optGuiInt numberFormat;  // 0 to 5
};

// One pair per mask byte of the record, in record order: where the mask
// lies and the option it belongs to; a pair of option number 0 ends it.
struct optOffsetPair {
  unsigned offset;
  unsigned short option;
};
constexpr int optOffsetPairs = 57;
extern const optOffsetPair optOffsetTable[optOffsetPairs + 1];

// Why the last save failed, for the dialog's message.
struct optSaveFailure {
  enum Kind { kNone, kLineRefused, kFileNotWritable, kWriteFailed } kind = kNone;
  char keyword[64] = "";  // kLineRefused: the option
  char path[1280] = "";   // the file for the other kinds
  int error = 0;          // kWriteFailed: the errno
};

class optionCommonClass : public MotifStorage {
 public:
  // systemFile 1: each option goes to the file its definition names; 0:
  // all go to the client options file. The option object is not used: the
  // class reads through one of its own.
  optionCommonClass(zqBool_t systemFile, optionObject* unused);
  ~optionCommonClass();
  optionCommonClass(const optionCommonClass&) = delete;
  optionCommonClass& operator=(const optionCommonClass&) = delete;

  // The private option object's values after reading the option files, or
  // null (errorRecord then says why).
  clientOptions* getClientOptions(optError* errorRecord);
  // A new record (the caller frees it with delete) with the masks of this
  // client and of the files' writability; null when the files cannot be
  // read. It also becomes the stored record.
  optCommonGuiData* getCommonGuiData(optError* errorRecord);
  // Fills record from block (every field cleared first) and sets its masks.
  int deriveGuiData(const clientOptions* block, optCommonGuiData* record);
  // Sets every mask byte of record; 0 only for a null record.
  int getBitMasks(optCommonGuiData* record);
  // Writes every option whose value in record differs from the stored one
  // to its file: 1 when both files were rewritten (the stored record then
  // holds record's values); 0 with neither file changed and the stored
  // record as it was (getLastFailure says why).
  int setCommonGuiData(const optCommonGuiData* record);
  // No management-class list is offered: 0 and a null list.
  int getDirMCList(char*** list);

  const optSaveFailure& getLastFailure() const { return failure; }
  const optCommonGuiData& getStoredData() const { return *stored; }

  // What a save is made of, reachable for the writer of the changed lines.
  class Save;

 private:
  // Sends one line to the file that mask names; 1, or 0 when the file
  // refuses it. Nothing is written for a mask without a file bit.
  int setOptionString(const optCommonGuiData* record, unsigned char mask, const char* line, Save& save);
  int loadFiles(Save& save);
  int writeFiles(Save& save);

  zqBool_t systemFile;
  optionObject* options = nullptr;
  optionUserFileClass* userFile = nullptr;
  optionSystemFileClass* systemFileObject = nullptr;
  optCommonGuiData* stored = nullptr;
  optSaveFailure failure;
};
