// The block of client option values.  Every program keeps one, owned by its
// option object; the rest of the client reads the fields directly.
#pragma once

#include <cstdint>

#include "zqtypes.h"

struct optionObject;
struct OptInclExcl;   // include/exclude statements, built by the option files
struct OptDirExcl;
struct OptInclExclIndex;   // finds a file statement by mode, function and text
struct pmMgmtClass;   // resolved management class, built by the policy object

// Client kinds and their client-type bits.
enum {
  ctCLBackup = 0,
  ctCLAdmin = 1,
  ctGUIBackup = 2,
  ctGUIAdmin = 3,
  ctGUISched = 4,
  ctCLAPI = 5,
  ctCLSpaceMGT = 6,
  ctDICAD = 7,
  ctDIAGENT = 8
};

enum : uint16_t {
  CLIENT_BACKUP = 0x1,
  CLIENT_ADMIN = 0x2,
  CLIENT_GUIBACKUP = 0x4,
  CLIENT_GUIADMIN = 0x8,
  CLIENT_GUISCHED = 0x10,
  CLIENT_SPACEMGT = 0x20,
  CLIENT_API = 0x40,
  CLIENT_DICAD = 0x80,
  CLIENT_DIAGENT = 0x100,
  CLIENT_ANY = 0xFFFF
};

// Processing modes: which file or source an option line comes from.
enum : uint8_t {
  VALID_COMBINED = 0x1,
  VALID_SYSTEM = 0x2,
  VALID_USER = 0x4,
  VALID_INCLEXCL = 0x8,
  VALID_DFSINCLEXCL = 0x10,
  VALID_ANY = 0xFF
};

// Environment bits of a build; this one is ENV_SVR4 + ENV_LARGEBUFFERS.
enum : uint32_t {
  ENV_DOS = 0x2,
  ENV_NETWARE = 0x4,
  ENV_PQW = 0x8,
  ENV_SVR4 = 0x10,
  ENV_WIN = 0x20,
  ENV_WINNT = 0x40,
  ENV_ZR8 = 0x80,
  ENV_QWS = 0x100,
  ENV_MACOS = 0x200,
  ENV_QM = 0x400,
  ENV_RBS = 0x10000,
  ENV_RBSGUI = 0x20000,
  ENV_MBCS = 0x40000,
  ENV_SPACEMGT = 0x80000,
  ENV_PQW_MBCS = 0x100000,
  ENV_ZR4_32BIT = 0x200000,
  ENV_SINIX = 0x400000,
  ENV_OEKLT = 0x800000,
  ENV_SLOW_GETCWD = 0x1000000,
  ENV_LARGEBUFFERS = 0x4000000,
  ENV_QP7000 = 0x8000000,
  ENV_AFSACL = 0x10000000,
  ENV_DFS = 0x20000000,
  ENV_ANY = 0xFFFFFFFF
};

constexpr uint32_t optThisEnvironment = ENV_SVR4 | ENV_LARGEBUFFERS;

// Source bits, accumulated per option id.
enum : uint8_t {
  SRC_DEFAULT = 0x00,
  SRC_FILE = 0x01,
  SRC_SERVER = 0x02,
  SRC_SERVER_FORCED = 0x04,
  SRC_APPL = 0x08,
  SRC_EDITOR = 0x10,
  SRC_UPD_USER = 0x20,
  SRC_UPD_SYSTEM = 0x40,
  SRC_FILE_LINE = 0x80,   // what option-file lines pass; recorded as SRC_FILE
  SRC_ANY = 0xFF
};

struct DomainEntry {
  DomainEntry* next;
  char* name;
};

struct OptionErrorNode {
  OptionErrorNode* next;
  int lineNumber;
  int rc;
  char* lineText;
};

// Lists of other platforms: nothing here adds entries, but they are freed.
struct FSnameEntry {
  FSnameEntry* next;
  char* name;
};

struct nwPasswordEntry {
  nwPasswordEntry* next;
  char* name;
  char* password;
};

// A management-class override: the class name as given and the class the
// policy object resolved it to.
struct mcInfo {
  char* mcName;
  pmMgmtClass* mcP;
};

struct clientOptions {
  // Communication and 3270 terminal
  int32_t commMethod;
  zqBool_t compression;
  zqBool_t compressal;
  int32_t d3270BufSize;
  zqBool_t d3270CheckSum;
  int32_t d3270HostCmdPause;
  char d3270HostCmd[64];
  char d3270TermCmd[64];
  int32_t d3270HostTimeout;
  char d3270LogTerm;
  zqBool_t d3270BRANTIX;
  int32_t lanAdapter;
  // Files
  char langAbbrev[26];
  char language[1024];
  char error_log[1280];
  char zq_dir[1023];
  char zq_log[1023];
  char zq_pw[1023];
  // Node and named pipes
  char machineName[65];
  int32_t msgMode;
  char pipeName[64];
  char netbiosName[17];
  char serverbiosName[17];
  int32_t netbiosBufSize;
  int32_t netbiosTimeout;
  int32_t passwordAccess;
  char servqueueName[32];
  uint8_t acpSupport;
  char qvtGatewayName[17];
  char qvtHostNode[9];
  int32_t replace;
  // Servers
  char serverName[65];
  char defaultServerName[65];
  char backupServerName[65];
  char archiveServerName[65];
  char migrateServerName[65];
  // Traversal
  int32_t followsym;
  int32_t archSymLinkAsFile;
  int32_t subdir;
  // TCP/IP and other methods
  char qwsServerName[8];   // blank-padded, not terminated
  int32_t tcpPortNum;
  int32_t shmPortNum;
  char tcpServerAddr[65];
  int32_t tcpWindowSize;
  uint32_t tcpBuffSize;
  zqBool_t tcpDebug;
  zqBool_t tcpDelay;
  char ipxSocket[4];          // four hex digits, not terminated
  char ipxServerAddress[20];  // twenty hex digits, not terminated
  uint8_t ipxServerNet[4];
  uint8_t ipxServerNode[6];
  uint8_t ipxServerSock0[2];
  uint32_t ipxBuffSize;
  // Lists
  OptInclExcl* fileInExList;
  OptInclExclIndex* fileInExIndex;   // beside fileInExList, freed with it
  FSnameEntry* fsnameList;
  DomainEntry* domainList;
  // Transactions and tracing
  char client_use[1024];
  int32_t endTxnWait;
  uint32_t maxTxnByteLimit;   // 2097152 KB is 2^31 bytes: read it unsigned
  int32_t comfirmFileSize;
  uint16_t confirmBtwDataVerb;
  int32_t maxRetries;
  char traceFileName[1024];
  int32_t maxTraceLength;
  zqBool_t slowIncr;
  zqBool_t doSparseFile;
  zqBool_t displayLogo;
  zqBool_t guiStatistics;
  zqBool_t guiTreeViewAfterBackup;
  // More lists
  OptDirExcl* dirExList;
  OptDirExcl* fsExList;
  OptInclExcl* dfsFileInExList;
  OptDirExcl* dfsDirExList;
  zqBool_t afsBackUpMntPnt;
  zqBool_t dfsBackUpMntPnt;
  char* dfsInclExcl;
  char zqvcDefaultCommand[21];
  DomainEntry* fileSpaceList;
  DomainEntry* automountList;
  char* groups;
  char* users;
  char mailprog[128];
  char errorprog[128];
  char* inclExcl;
  // Node and characters
  int32_t virtualMachine;
  zqBool_t virutalRootUser;
  zqBool_t dotDirCheck;
  char MatchAllChar;
  char MatchOneChar;
  zqBool_t tapePrompt;
  uint8_t schedCompleteAction;
  char curVerifier[65];
  // CPI-C and midrange method
  char sym_dest_name[9];
  char partner_LU_name[18];
  char TP_name[65];
  char modeName[9];
  int32_t dCPICBufSize;
  char dJQWPartnerLu[18];
  char dJQWTpname[65];
  uint16_t dJQWCommBufSize;
  uint16_t dJQWSendBufSize;
  zqBool_t tcpOverSLIP;
  // Dial-up
  uint16_t comPort;
  uint16_t dialMode;
  uint16_t dteSpeed;
  char modemType[11];
  char phoneNumber[41];
  char slipDestAddress[16];
  char slipHostAddress[16];
  char slipInterface[4];
  // Logs
  uint16_t scheduledRuns;
  uint16_t schedLogRetDays;
  int32_t schedLogDisposition;
  uint16_t errorLogRetDays;
  int32_t errorLogDisposition;
  char zq_config[1023];
  char optFileName[1280];
  OptionErrorNode* errorList;
  int32_t ViewerBufferSize;
  int32_t allLocal;
  int32_t allLofs;
  int32_t date_format;
  int32_t time_format;
  int32_t number_format;
  zqBool_t editor;
  int16_t maxCmdRetries;
  int16_t retryPeriod;
  int16_t querySchedPeriod;
  char schedLogName[1280];
  // Scheduler
  int32_t schedMode;
  int32_t tcpClientPortNum;
  char tcpClientAddr[65];
  char preScheduleCmd[1280];
  char preNScheduleCmd[1280];
  char postScheduleCmd[1280];
  char postNScheduleCmd[1280];
  zqBool_t waitforPreCmd;
  zqBool_t waitforPostCmd;
  zqBool_t blockCmd;
  char* S_preScheduleCmd;
  char* S_postScheduleCmd;
  zqBool_t S_waitforPreCmd;
  zqBool_t S_waitforPostCmd;
  zqBool_t S_PreCmd;
  zqBool_t S_PostCmd;
  char booksCmd[1280];
  // Policy overrides
  mcInfo archMC;
  mcInfo dirMC;
  mcInfo dirArchMC;
  // Other platforms, space management and miscellany
  zqBool_t nwWaitOnError;
  nwPasswordEntry* nwPasswords;
  zqBool_t nwpwfile;
  zqBool_t nwIgnoreCompress;
  zqBool_t PromptOnScroll;
  int32_t ScrollLines;
  zqBool_t filterFS;
  char* FSTypes[3];
  int32_t ShortOptForm;
  int32_t checkThresholds;
  int32_t reconcileInterval;
  int32_t maxThresholdProc;
  int32_t maxReconcileProce;
  int32_t minRecallDaemons;
  int32_t maxRecallDaemons;
  int32_t migFileExpiration;
  int32_t mfsDevFd;
  int32_t mfsDataSize;
  zqBool_t migfsck;
  zqBool_t kernelMessages;
  zqBool_t restoreMigState;
  zqBool_t overlapRecall;
  uint32_t minMigFileSize;
  zqBool_t skipMobrelACP;
  zqBool_t kvelFixpack17;
  int32_t maxTimeSlice;
  zqBool_t bBackupReg;
  char* regBackupRootDir;
  char* regSaveRootDir;
  zqBool_t bRunAsService;
  zqBool_t bEventLogging;
  zqBool_t bUseUNCNames;
  zqBool_t skipNTPermissions;
  zqBool_t skipNTSecurityCRC;
  zqBool_t bActivateKey;
  zqBool_t bClusterNode;
  zqBool_t bBackupEventLog;
  char* eventBackupRootDir;
  char* eventRestoreRootDir;
  uint16_t commRestartDuration;
  uint16_t commRestartInterval;
  int32_t NFStimeout;
  zqBool_t useExtendedDataVerb;
  int32_t LargeCommBufSize;
  zqBool_t recalldSlave;
  int32_t stubNotify;
  int32_t adminPromptNl;
  char fromNode[65];
  char fromOwner[65];
  int32_t fastQueryBackup;
  int32_t allowWildcardCh;
  int32_t e2aObjName;
  zqBool_t useUnicodeFileNames;
  optionObject* ownerObject;
  int32_t httpPort;
  int32_t httpsPort;
  uint16_t remoteAccessClasses;   // 1 ACCESS, 2 OWNER, 4 POLICY, 8 SYSTEM
};
