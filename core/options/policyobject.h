// The policy object: the node's management classes and copy groups as the
// server keeps them, fetched once per session into a set of their own, and
// the classes that options and include statements name, resolved against
// that set. One object belongs to each session object.
//
// A set lives in a memory pool of its own; every class and copy group, and
// every text, is in that pool and goes with it. The option block's three
// option-held classes (archMC, dirMC, dirArchMC) and the classes of the
// include entries point into the own node's current set: when that set
// goes, those pointers are cleared, and they are set again only from a
// complete new set. Class pointers a caller takes (a bound Attrib, a
// lookup) are valid until the next query for the same node or the
// object's deletion.
//
// Policy-set record (what the query verbs deliver): items, each a u16
// length (the 4-byte head included), a u16 code, then the value; integers
// big-endian, strings counted by the item length, in the server's code
// set. Codes 3000 (a class), 4000 (its backup copy group) and 4001 (its
// archive copy group) hold nested items up to their own length. Codes a
// level does not know are stepped over; a length outside what holds it is
// a protocol error and the whole set is refused.
#pragma once

#include <cstdint>

#include "clientoptions.h"
#include "date.h"
#include "zqtypes.h"

struct Sess_o;
struct OptInclExcl;
struct OptDirExcl;

extern "C" {

struct pmBackupCopyGroup {
  char* name;               // 4010
  uint32_t number;          // 4020
  uint16_t frequency;       // 4030: least days between two backups of an object
  uint16_t value4040;
  uint16_t value4050;
  uint16_t value4060;
  uint16_t value4070;       // chooses the directory class
  uint8_t serialization;    // 4090: 1 static, 2 shared static, 3 shared dynamic, else dynamic
  uint8_t mode;             // 4100: 1 modified, 2 absolute
  char* destination;        // 4110
  pmBackupCopyGroup* next;
};

struct pmArchiveCopyGroup {
  char* name;               // 4010
  uint32_t number;          // 4020
  uint16_t value4030;
  uint16_t value4080;       // chooses the archive directory class
  uint8_t serialization;    // 4090
  uint8_t mode;             // 4100
  char* destination;        // 4110
  pmArchiveCopyGroup* next;
};

struct pmMgmtClass {
  pmBackupCopyGroup* backupCG;    // at most one
  pmArchiveCopyGroup* archiveCG;  // at most one
  uint32_t number;                // 3020
  char* name;                     // 3010; "" when the server sent none
  char* description;              // 3030
  uint8_t spaceMgmtTechnique;     // 3040: 1 Auto, 2 Selective, 3 None
  uint16_t value3050;
  zqBool_t flag3060;              // the byte was 1
  char* text3070;
  pmMgmtClass* next;
};

struct PolicySet {
  char* domainName;          // 2010
  char* policySetName;       // 2020
  char* defaultMCName;       // 2040
  uint32_t defaultMCNumber;  // 2050
  uint32_t graceMCNumber;    // 2060
  uint16_t value2070;
  uint16_t value2080;
  nfDate activationDate;     // 2030, as sent
  uint16_t mcCount;
  uint16_t maxMCNameLength;  // at least the length of "<Grace Period>"
  zqBool_t hasBackupCG;
  zqBool_t hasArchiveCG;
  pmMgmtClass* mcList;       // latest arrival first
  // The pseudo records; all three are absent from a set that holds nothing
  // (the query verbs failed).
  pmMgmtClass* defaultMC;    // a copy of the default class, named "DEFAULT"
  pmMgmtClass* unknownMC;    // "<Unknown>", number 0
  pmMgmtClass* graceMC;      // "<Grace Period>", the grace-period number
  int pool;
};

// Codes of the anchor slots.
enum {
  PSQ_FILE_INEX = 1,      // fileInExList
  PSQ_DIR_EX = 2,         // dirExList
  PSQ_FS_EX = 3,          // fsExList
  PSQ_DFS_FILE_INEX = 4,  // dfsFileInExList
  PSQ_DFS_DIR_EX = 5,     // dfsDirExList
  PSQ_ARCH_MC = 6,        // archMC
  PSQ_DIR_MC = 7,         // dirMC
  PSQ_DIR_ARCH_MC = 8,    // dirArchMC
};

enum {
  RC_PS_TWO_BACKUP_CG = 181,
  RC_PS_TWO_ARCHIVE_CG = 182,
  RC_PS_NO_DEFAULT_MC = 183,
  RC_PS_ARCHMC_UNKNOWN = 187,
  RC_PS_NO_POLICY_SET = 188,   // the server holds no policy set for the node
  RC_PS_DIRMC_UNKNOWN = 189,
  RC_PS_DIRMC_NO_BACKUP = 190,
};

constexpr char psqDefaultName[] = "DEFAULT";
constexpr char psqUnknownName[] = "<Unknown>";
constexpr char psqGraceName[] = "<Grace Period>";

struct PolicyObject;

struct psqPrivateData {
  zqBool_t queryEnabled;
  PolicySet* ownSet;
  PolicySet* otherSet;
  clientOptions* block;   // the option block the anchors point into
  OptInclExcl** fileInExList;
  OptDirExcl** dirExList;
  OptDirExcl** fsExList;
  OptInclExcl** dfsFileInExList;
  OptDirExcl** dfsDirExList;
  mcInfo* archMC;
  mcInfo* dirMC;
  mcInfo* dirArchMC;
};

// The fifteen slots, in slot order, then the private data. otherNode 1
// means the set last fetched for another node (the own set when there is
// none), 0 the own node's set.
struct PolicyObject {
  // 0 or the failure (table in policyobject.cpp). nodeName NULL or empty:
  // the own node.
  int (*psqSendQuery)(PolicyObject*, Sess_o* session, const char* nodeName);   // 0
  void (*psqEnableQuery)(PolicyObject*);                                        // 1
  void (*psqDisableQuery)(PolicyObject*);                                       // 2
  // NULL, "" or "DEFAULT": the DEFAULT record; NULL when not found.
  pmMgmtClass* (*psqGetMC)(PolicyObject*, const char* name, int otherNode);    // 3
  pmMgmtClass* (*psqGetMC_N)(PolicyObject*, uint32_t number, int otherNode);   // 4
  const char* (*psqGetMCName)(PolicyObject*, uint32_t number, int otherNode);  // 5
  PolicySet* (*psqGetPolHdr)(PolicyObject*, int otherNode);                    // 6
  // The class names sorted by strcoll, ended by NULL; the caller frees the
  // array (zqvFree), not the names. NULL when out of memory or no set.
  char** (*psqGetMCList)(PolicyObject*, int otherNode);                        // 7
  void (*psqSetOverRideMC)(PolicyObject*, int code, mcInfo* info);             // 8
  mcInfo* (*psqGetOverRideMC)(PolicyObject*, int code);                        // 9
  void (*psqSetOptInclExcl)(PolicyObject*, int code, OptInclExcl** head);      // 10
  OptInclExcl* (*psqGetOptInclExcl)(PolicyObject*, int code);                  // 11
  void (*psqSetOptDirExcl)(PolicyObject*, int code, OptDirExcl** head);        // 12
  OptDirExcl* (*psqGetOptDirExcl)(PolicyObject*, int code);                    // 13
  void (*psqPolicyObjectUpdate)(PolicyObject*, clientOptions* block);          // 14
  psqPrivateData priv;
};

// A new object with the query enabled and the anchors pointed at the block;
// NULL when out of memory. Installs the binding into the file layer.
PolicyObject* new_PolicyObject(clientOptions* block);
// Clears every anchor into the own set, destroys both sets and frees the
// object (NULL ignored). The option block must still be alive.
void delete_PolicyObject(PolicyObject* policy);
// Fills the fifteen slots of a table with the routines above.
void polPtrsInit(PolicyObject* table);

// Reads a policy-set record into set (zeroed, its pool made by the caller):
// 0; 136 for a length outside what holds it, a value of the wrong size or a
// text holding a 0 byte; 102; 181/182 for a second copy group of a kind;
// 183 when no class has the default class's name. Texts are converted from
// codeSet to the client's. Entry point of the policy-set fuzz target.
int psqParsePolicySet(PolicySet* set, const unsigned char* record, uint32_t length, int codeSet);

// The whole set to the trace (messages 20301, 20310-20313).
void psqTraceSet(const PolicySet* set, const char* node);

// Frees a chain of class records held in the tracked heap, with their copy
// groups and texts. The classes of a set are in its pool: never pass those.
void optFreePMMgmtClass(pmMgmtClass* mc);

}
