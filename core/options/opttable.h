// The option table: one row per option id with the field that receives the
// value, the value's rule and transform, the filters and the default.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clientoptions.h"

struct optionObject;
struct optionTableEntry;

// Value type codes of a row.
enum {
  zqInt8Type = 0,
  zqUint8Type = 1,
  zqInt16Type = 2,
  zqUint16Type = 3,
  zqInt32Type = 4,
  zqUint32Type = 5,
  zqBoolType = 6,
  charType = 7,
  uCharType = 8,
  charPtrType = 9,
  OptInclExclPtrType = 10,
  FSnameEntryPtrType = 11,
  DomainEntryPtrType = 12,
  OptDirExclPtrType = 13,
  enumType = 14,
  OptionErrorNodePtrType = 15,
  pmMgmtClassPtrType = 16,
  nwPasswordEntryPtrType = 17
};

enum {
  ruleNone = 0,
  ruleToggle = 1,
  ruleNotNull = 2,
  ruleStringLength = 3,
  ruleIsDigit = 4,
  ruleMinimum = 5,
  ruleMinMax = 6,
  ruleDefMinMax = 7,
  ruleQuotedStringLength = 8,
  ruleAlphaNumeric = 9,
  ruleAbsolutePath = 10,
  ruleFunction = 11,
  ruleDialMode = 12,
  ruleCommMethod = 13,
  ruleFormat = 14,
  ruleIpxAddress = 15,
  ruleIpxSocket = 16,
  ruleHostCommand = 17,
  ruleTcpBufferSize = 18,
  rulePasswordAccess = 19,
  ruleIncludeExclude = 20,
  ruleShortOptForm = 21,
  ruleQwsServerName = 22,
  ruleAllLocal = 23,
  ruleErrorLogName = 24,
  ruleOptFile = 25,
  ruleLast = 26
};

enum {
  transformNone = 0,
  transformBaudRate = 1,
  transformDialMode = 2,
  transformFileSize = 3,
  transformKilobyteToByte = 4,
  transformModeName = 5,
  transformFullSpace = 6,
  transformTcpWindowSize = 7,
  transformReplace = 8,
  transformScheduleCmd = 9,
  transformNoUpper = 10,
  transformTraceFileLength = 11,
  transformDateFormat = 12,
  transformNumberFormat = 13,
  transformTimeFormat = 14,
  transformPhoneNumber = 15,
  transformQuietVerbose = 16,
  transformSchedCompleteAction = 17,
  transformSchedMode = 18,
  transformTestFlag = 19,
  transformTraceFlag = 20,
  transformTraceFile = 21,
  transformErrorLog = 22,
  transformQwsServerName = 23,
  transformNwIgnoreCompressBit = 24,
  transformLast = 25
};

// A row's callback: checks the value and, when setFlag is 1, stores it.
// tokenBuffer is the caller's keyword buffer (at least 1024 bytes).
typedef int (*optCallBack_t)(optionObject* obj, const char* value,
                             char* tokenBuffer, int line,
                             const optionTableEntry* row, int setFlag,
                             uint8_t source);

// How a row's default is applied when the block is defaulted.
enum optDefaultKind : uint8_t {
  defNone = 0,     // the field keeps what the defaulting around it leaves
  defNumber = 1,   // the number, stored in the field's width
  defText = 2,     // the text, copied into the text field
};

constexpr uint32_t optNoField = 0xFFFFFFFF;

struct optionTableEntry {
  uint16_t id;
  const char* fieldName;      // for the dumps; "-" when the row has no field
  uint32_t fieldOffset;       // offset in clientOptions, optNoField when none
  uint32_t fieldSize;         // bytes of the field
  bool fieldSigned;           // whether the field is read as a signed number
  uint32_t arraySize;         // width of a text field; 0 for the others
  int type;
  uint32_t environment;
  uint16_t clientTypes;
  uint8_t validModes;
  int rule;
  int64_t parm1;
  int64_t parm2;
  int transform;
  optCallBack_t callback;
  optDefaultKind defaultKind;
  int64_t defaultNumber;
  const char* defaultText;
};

constexpr int optOptTableEntries = 213;
extern const optionTableEntry optionTable[optOptTableEntries];

// Address of a row's field inside a block; nullptr for rows without one.
void* optFieldP(clientOptions* block, const optionTableEntry* row);

// The row of an id by searching the table (the object's idTable is the fast
// path); nullptr when no row has the id.
const optionTableEntry* optFindTableRow(int id);

// Writes every row's default into the block (numbers, texts, the special
// case of PASSWORDACCESS for the space-management kind).
void optApplyRowDefaults(clientOptions* block, int clitype);

// Names of the codes, for the dumps.
const char* optTypeName(int type);
const char* optRuleName(int rule);
const char* optTransformName(int transform);
