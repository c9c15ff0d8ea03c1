// The option object: owns the block of option values, knows where each value
// came from, and validates keyword/value pairs against the option table.
// Callers always go through the method slots so that a program may replace one.
#pragma once

#include <cstdint>
#include <cstdio>

#include "clientoptions.h"
#include "optids.h"
#include "optrc.h"
#include "optsharedtable.h"
#include "opttable.h"

// Lays out an object whose methods are function pointers, with the option values and the private
// state held in separate structures. The slots are filled by optResetMethods, and a caller passes
// the object again as the first argument of each slot. Validation reads the limits in the private
// data, runs a row's callback and marks the value's source there. The free functions declared
// below are the defaults behind many of the slots; calling one directly bypasses a replacement.
struct optError;   // filled by option-file processing for the caller's report

// Zeroed and then filled by optPrivateDataInitialize. The object owns it, along with the two heap
// arrays.
struct optPrivateData {
  // The plain kind, kept even when optSetClientTypeAny widens clientType.
  int32_t clitype;
  // Bit mask matched against the clientTypes of a table row.
  int32_t clientType;
  // Mask matched against the validModes of a row; a row that shares no bit with it makes the
  // option invalid, unless it is marked VALID_ANY.
  int32_t validMode;
  // Platform bits. An option whose row shares none of them is accepted without effect.
  uint32_t environment;
  uint8_t fileSource;
  // 1 when the object allocated optP itself. Only then are the block and its contents freed with
  // the object.
  int32_t optionsAllocated;
  int32_t GetAllLocal;
  int32_t gotSpecChars;
  int32_t hitInclExcl;
  struct {
    char onechar, anychars, dirsep, drivesep, openclass, range, closeclass,
        literal;
    int32_t maybedir;
    int32_t leading_dirsep;
  } specialChars;
  int32_t gotAllLocal;
  // Borrowed pointer to an entry of optP->domainList. It marks the end of the part that
  // optFSNotAllLocal searches and must be cleared when that list is freed.
  DomainEntry* LastNotAllLocal;
  int32_t refreshLocal;
  int32_t tableEntries;
  // Indexed by option id. Each byte collects the bits of the sources that have set the option, and
  // 0 means that none is recorded.
  uint8_t* sourceBytes;                  // optIdSlots bytes, heap
  // Indexed by option id. The array is owned but the rows belong to optionTable, so only the array
  // is freed. An id without a row holds null.
  const optionTableEntry** idTable;      // optIdSlots row pointers, heap
  int32_t nodeNameSet;
  // While this is set, optValidateOption skips NODENAME; the next field does the same for
  // CLUSTERNODE.
  int32_t preparsedNodename;
  int32_t preparsedClusterNode;
};

// The number beside each member is its position in machine words. Code that relies on these
// positions breaks if a member is inserted or moved, so the order must be kept.
struct optionObject {
  clientOptions* optP;                                          // 0
  optSharedTable* sharedTable;                                  // 1
  optionObject* (*newObject)(int clitype, clientOptions* block);  // 2
  int (*deleteObject)(optionObject*);                            // 3
  int (*getClientType)(optionObject*, int* kind);                // 4
  int (*setClientType)(optionObject*, int kind);                 // 5
  int (*setClientTypeAny)(optionObject*);                        // 6
  int (*getEnvironmentType)(optionObject*, uint32_t* env);       // 7
  int (*getValidMode)(optionObject*, int* mode);                 // 8
  int (*setValidMode)(optionObject*, int mode);                  // 9
  clientOptions* (*getOptionP)(optionObject*);                   // 10
  optSharedTable* (*getShTabP)(optionObject*);                   // 11
  // Set to null by optResetMethods and not callable. It keeps the later slots at their positions.
  void* unused12;                                                // 12
  int (*envVarInit)(optionObject*);                              // 13
  int (*nwEnvVarInit)(optionObject*, const char* path);          // 14
  int (*display)(optionObject*);                                 // 15
  int (*dispInclExclList)(optionObject*, const char* text);      // 16
  int (*printToScreen)(optionObject*, int id, const char* value,
                       int detailed);                            // 17
  int (*validateOptionStr)(optionObject*, const char* text, int setFlag,
                           uint8_t source);                      // 18
  int (*validateAnyOptionStr)(optionObject*, const char* text,
                              int setFlag, uint8_t source);      // 19
  int (*validateOption)(optionObject*, const char* value, const char* keyword,
                        int line, int setFlag, uint8_t source);  // 20
  int (*setVerifier)(optionObject*, char* text);                 // 21
  // new_optionObject calls this slot with first set to 1, before it returns the object.
  int (*setOptionDefaults)(optionObject*, int first);            // 22
  FILE* (*openUserOptionFile)(optionObject*, char* path,
                              const char* mode);                 // 23
  FILE* (*openSystemOptionFile)(optionObject*, char* path,
                                const char* mode);               // 24
  int (*processOptions)(optionObject*, int type, char* path,
                        uint8_t source, optError* error);        // 25
  int (*addIncludeExcludeEntry)(optionObject*, int setFlag,
                                const char* pattern, int mode,
                                int func);                       // 26
  int (*getLocalFS)(optionObject*);                              // 27
  int (*printPrivateData)(optionObject*, FILE*);                 // 28
  int (*printOptions)(optionObject*, FILE*);                     // 29
  int (*isOptServerForced)(optionObject*, int id, int* forced);  // 30
  int (*applyServerOption)(optionObject*, int id, const char* text,
                           int force);                           // 31
  // Restores the default slots, this one included.
  int (*resetMethods)(optionObject*);                            // 32
  int (*getSourceEntry)(optionObject*, int id, uint8_t* byte);   // 33
  int (*addDirExcludeEntry)(optionObject*, const char* pattern); // 34
  int (*addFsExcludeEntry)(optionObject*, const char* pattern);  // 35
  int (*checkFsExclude)(optionObject*, const char* fsName);       // 36
  int (*checkNodeName)(optionObject*, const char* name);          // 37
  int (*checkUser)(optionObject*);                                // 38
  int (*fsNotAllLocal)(optionObject*, const char* name);          // 39
  int (*refreshLocal)(optionObject*);                             // 40
  int (*typeFreeOptions)(optionObject*, int mask);                // 41
  int (*setPreparsedClusterNode)(optionObject*);                  // 42
  int (*setPreparsedNodename)(optionObject*);                     // 43
  // Must not be null when an option is validated: the validators return RC_BAD_ARG without it.
  optPrivateData* privateData;                                    // 44
};

// Two data pointers, 42 words for slots 2 to 43 and the private data pointer make 45, or 360 bytes
// with 8-byte pointers. The check catches a member added or dropped, but not two that were
// swapped.
static_assert(sizeof(optionObject) == 45 * sizeof(void*),
              "the option object is 45 machine words");

// Length of both arrays indexed by id. Lookups test an id only against optLastId, so optLastId
// must not exceed this number.
constexpr int optIdSlots = 1000;
// The first value that is no longer a valid id; valid ids run from 0 to one below it.
constexpr int optLastId = OID_NONE;

// The program's option object.
extern optionObject* optionObjectP;

// Returns null on failure. A block passed in stays the caller's and must outlive the object; with
// a null block the object allocates and owns one. The new object is not stored in optionObjectP.
optionObject* new_optionObject(int clitype, clientOptions* block);
int delete_optionObject(optionObject* obj);
int optPrivateDataInitialize(optionObject* obj, int clitype);
int optResetMethods(optionObject* obj);
// Empties the block whether or not the object owns it, and leaves the block itself allocated.
int optFreeOptions(optionObject* obj);

int optGetClientType(optionObject* obj, int* kind);
int optSetClientType(optionObject* obj, int kind);
int optSetClientTypeAny(optionObject* obj);
int optGetEnvironmentType(optionObject* obj, uint32_t* env);
int optGetValidMode(optionObject* obj, int* mode);
int optSetValidMode(optionObject* obj, int mode);
clientOptions* optGetOptionP(optionObject* obj);
optSharedTable* optGetShTabP(optionObject* obj);
// Returns optionObjectP, so the result is null until the program sets it and again after that
// object is deleted.
optionObject* optGetThreadOptionObjectP(void);
clientOptions* optGetThreadOptionP(void);

int optValidateOption(optionObject* obj, const char* value, const char* keyword,
                      int line, int setFlag, uint8_t source);
// Takes keyword and value in one string, whereas optValidateOption takes them apart.
int optValidateOptionStr(optionObject* obj, const char* text, int setFlag,
                         uint8_t source);
int optValidateAnyOptionStr(optionObject* obj, const char* text, int setFlag,
                            uint8_t source);
// Expects an id that is already known and skips the OPTFILE and preparsed node name checks of
// optValidateOption. keyword is used only for the trace and may be null.
int optValidateOption2(optionObject* obj, const char* value, const char* keyword,
                       int line, int setFlag, uint8_t source, int id);

// 1 means that *byte was filled, 0 that it was not.
int optGetSourceEntry(optionObject* obj, int id, uint8_t* byte);
int optIsOptServerForced(optionObject* obj, int id, int* forced);
const optionTableEntry* optGetOptionTableEntryP(optionObject* obj,
                                                const char* keyword);
// text must be writable, since it is upper-cased in place.
int optSetVerifier(optionObject* obj, char* text);
int optCheckNodeName(optionObject* obj, const char* name);
int optFSNotAllLocal(optionObject* obj, const char* name);
int optRefreshLocal(optionObject* obj);
int optSetPreparsedNodename(optionObject* obj);
int optSetPreparsedClusterNode(optionObject* obj);
int optSetOptionDefaults(optionObject* obj, int first);

// Diagnostics, written to the stream when one is given, else to the trace.
int optPrintOptions(optionObject* obj, FILE* stream);
int optPrintPrivateData(optionObject* obj, FILE* stream);
int optPrintTableEntry(FILE* stream, const optionTableEntry* row);
int optDisplay(optionObject* obj);
int optPrintToScreen(optionObject* obj, int id, const char* valueText,
                     int detailed);
// The display text of one option's current value (masked for PASSWORD).
int optFormatValue(optionObject* obj, const optionTableEntry* row, char* out,
                   int outSize);
const char* optSourceLabel(uint8_t byte);

// Lets the platform layer and the foundation read their option values from
// the program's object.
void optInstallPlatformReaders(void);

// The generic callback of rows without one of their own.
int optGeneralCallBack(optionObject* obj, const char* value,
                       char* tokenBuffer, int line,
                       const optionTableEntry* row, int setFlag,
                       uint8_t source);
