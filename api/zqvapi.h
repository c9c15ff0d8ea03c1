/*
 * zqvapi.h: the programming interface of libApiZQ, usable from C (C99 and
 * later) and from C++.
 *
 * A program stores, queries, fetches and deletes its own objects on the
 * storage server through these entry points. Most of them take the handle
 * that zqvInit returned; they must be called in the order the library's
 * call-order table allows (ZQV_RC_BAD_CALL_SEQUENCE otherwise, and nothing
 * changes). Every entry point returns a signed 16-bit code: 0 is success,
 * codes below 2000 come from the client core unchanged (negative ones mean
 * that the connection to the server was lost or failed), codes from 2000
 * up are the library's own (ZQV_RC_* below).
 *
 * Records lie in the caller's memory with natural alignment. Those that
 * hold no pointers have the fixed sizes and offsets checked at the end of
 * this file; ApiSetUpBlock holds a pointer and follows the machine (8-byte
 * pointers on x86_64). Texts are zero-terminated, in the client's code set.
 *
 * The library is used from one thread, has no loop of its own, never
 * prompts, and writes every message to its error log, never to the display.
 */
#ifndef ZQVAPI_H
#define ZQVAPI_H

#include <stddef.h>
#include <stdint.h>

#if defined(ZQV_BUILDING_LIBRARY)
#define ZQV_API __attribute__((visibility("default")))
#else
#define ZQV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's interface version, as zqvQueryApiVersion reports it. */
#define ZQV_API_VERSION 3
#define ZQV_API_RELEASE 1
#define ZQV_API_LEVEL 8

/* Text fields, terminator included. */
#define ZQV_PATH_SIZE 1280     /* directories and file names of ApiSetUpBlock, ApiOptionReport */
#define ZQV_FSNAME_SIZE 1025   /* file space and high-level names */
#define ZQV_LLNAME_SIZE 257    /* low-level names */
#define ZQV_NAME_SIZE 65       /* node, owner and server names */
#define ZQV_PASSWORD_MAX 64    /* characters of a password */
#define ZQV_LOGNAME_SIZE 1280  /* ApiSetUpBlock.logName */

/*
 * The buffer that zqvRCMsg writes into must hold this many bytes: a longer
 * message is cut to ZQV_RC_MSG_SIZE - 1 characters and its terminator.
 */
#define ZQV_RC_MSG_SIZE 1024

/* Return codes. */
#define ZQV_RC_OK 0
#define ZQV_RC_NO_MEMORY 102
#define ZQV_RC_INVALID_PARM 109        /* a record or pointer that is required is null */
#define ZQV_RC_END_OF_DATA 121
#define ZQV_RC_BAD_OBJINFO_HEADER 122
#define ZQV_RC_FILE_SPACE_NOT_FOUND 124
#define ZQV_RC_TL_NOBCG 184
#define ZQV_RC_TL_EXCLUDED 185
#define ZQV_RC_TL_NOACG 186
#define ZQV_RC_NULL_OBJNAME 2000
#define ZQV_RC_NULL_DATABLKPTR 2001
#define ZQV_RC_NULL_MESSAGE_BUFFER 2002
#define ZQV_RC_NULL_OBJATTRPTR 2004
#define ZQV_RC_NO_SESS_BLK 2006
#define ZQV_RC_NO_POLICY_BLK 2007
#define ZQV_RC_ZERO_BUFLEN 2008
#define ZQV_RC_NULL_BUFPTR 2009
#define ZQV_RC_INVALID_OBJECT_TYPE 2010
#define ZQV_RC_INVALID_VOTE 2011
#define ZQV_RC_INVALID_ACTION 2012
#define ZQV_RC_HANDLE_NOT_FOUND 2014
#define ZQV_RC_INVALID_REPOS 2015
#define ZQV_RC_INVALID_FSNAME 2016
#define ZQV_RC_OWNER_MISMATCH 2019
#define ZQV_RC_INVALID_ACTYPE 2020
#define ZQV_RC_INVALID_SENDTYPE 2022
#define ZQV_RC_INVALID_PARAMETER 2023
#define ZQV_RC_BAD_OBJECT_STATE 2024
#define ZQV_RC_UNKNOWN_MGMT_CLASS 2025
#define ZQV_RC_NULL_FSNAME 2027
#define ZQV_RC_NUMOBJ_EXCEED 2029
#define ZQV_RC_NEWPW_REQD 2030
#define ZQV_RC_OLDPW_REQD 2031
#define ZQV_RC_GENERATE_WITH_OWNER 2032
#define ZQV_RC_GENERATE_WITH_NODE 2033
#define ZQV_RC_BAD_CALL_SEQUENCE 2041
#define ZQV_RC_WILDCHAR_NOTALLOWED 2050
#define ZQV_RC_FSNAME_NOTFOUND 2060
#define ZQV_RC_FS_NOT_REGISTERED 2061
#define ZQV_RC_OBJID_NOTFOUND 2063
#define ZQV_RC_WRONG_VERSION_PARM 2065
#define ZQV_RC_NEEDTO_ENDTXN 2070   /* the object does not fit the open transaction */
#define ZQV_RC_OBJ_NOBCG 2081
#define ZQV_RC_OBJ_NOACG 2082
#define ZQV_RC_BAD_QUERY_TYPE 2090
#define ZQV_RC_DESC_TOOLONG 2100
#define ZQV_RC_OBJINFO_TOOLONG 2101
#define ZQV_RC_HL_TOOLONG 2102
#define ZQV_RC_PASSWD_TOOLONG 2103
#define ZQV_RC_FS_TOOLONG 2104
#define ZQV_RC_LL_TOOLONG 2105
#define ZQV_RC_FSINFO_TOOLONG 2106
#define ZQV_RC_BACKUP_RULE_NO_MATCH 2112   /* a backup rule's path holds no backup version */
#define ZQV_RC_ARCHIVE_RULE_NO_MATCH 2113  /* an archive rule's path holds no archive copy */
#define ZQV_RC_INVALID_SETACCESS 2114
#define ZQV_RC_STRING_TOO_LONG 2120
#define ZQV_RC_MORE_DATA_PENDING 2200
#define ZQV_RC_BUFF_TOO_SMALL 2210
#define ZQV_RC_SYSTEM_OPTIONS_ERROR 2230
#define ZQV_RC_NO_PARTIAL_SUPPORT 2231    /* the server cannot send byte ranges */
#define ZQV_RC_PARTIAL_COMPRESSED 2232    /* a byte range of an object that is stored compressed */
#define ZQV_RC_NEED_ROOT 2300
#define ZQV_RC_BIND_NOT_DONE 2301       /* no binding, or one for another object */
#define ZQV_RC_SERVER_ABORTED_TXN 2302
/*
 * Codes without a name: 52 the password has expired (zqvInit keeps the
 * handle so that the password can be changed); 53 the server asks for
 * open registration, which the library refuses; 115 a state commit
 * without a pending state; 137 no password, or the password was refused;
 * 400 an option error (option string, configuration or options file);
 * 2017 the joined object name is empty or does not begin with '/'; 2018
 * the low-level name does not begin with '/'; 2028 the high-level name
 * begins with a character other than '/', '*' or '?'; 2062 the file space
 * is registered already; 2111 the check of an access rule could not ask
 * the server.
 */

/*
 * Dates cross the interface in this form: the year in machine order, then
 * month, day, hour, minute and second. All zero is minus infinity, year
 * 0xFFFF with the rest zero plus infinity. 64-bit sizes, counts and
 * identifiers cross as two 32-bit halves, the high one first.
 */
#if defined(__cplusplus) && defined(ZQV_CORE_TYPES)
}
#include "date.h"
#include "int64.h"
extern "C" {
#else
typedef struct zqDate_t {
  uint16_t year;
  unsigned char mon;
  unsigned char day;
  unsigned char hour;
  unsigned char min;
  unsigned char sec;
} zqDate_t;

typedef struct zqUint64_t {
  uint32_t hi;
  uint32_t lo;
} zqUint64_t;

typedef struct zqUint160_t {
  uint32_t word[5]; /* most significant first */
} zqUint160_t;
#endif

/* The interface version: zqvQueryApiVersion fills it, zqvInit takes it. */
typedef struct ApiVersion {
  uint16_t version;
  uint16_t release;
  uint16_t level;
} ApiVersion;

/*
 * An object's name: file space, high-level (directory) and low-level
 * (last) name. '/' begins each part (/home, /docs/2024, /plan); the full
 * name is the three parts joined.
 */
typedef struct ApiObjectName {
  char fs[ZQV_FSNAME_SIZE];
  char hl[ZQV_FSNAME_SIZE];
  char ll[ZQV_LLNAME_SIZE];
  uint8_t objType;  /* ZQV_OBJ_FILE or ZQV_OBJ_DIRECTORY */
} ApiObjectName;

#define ZQV_OBJ_FILE 1
#define ZQV_OBJ_DIRECTORY 2

/*
 * The record of zqvSetUp. An empty text leaves its option to the
 * environment (ZQVI_DIR, ZQVI_CONFIG, ZQVI_LOG) or the default.
 */
typedef struct ApiSetUpBlock {
  uint16_t version;                 /* 1; 2 or more to give logName */
  char zqviDir[ZQV_PATH_SIZE];      /* the library's files: message repository, system options file */
  char zqviConfig[ZQV_PATH_SIZE];   /* the user options file */
  char zqviLog[ZQV_PATH_SIZE];      /* the directory of the error log */
  char** argv;                      /* the program's argument vector, or null */
  char logName[ZQV_LOGNAME_SIZE];   /* the error log's file name, read for versions above 1 */
} ApiSetUpBlock;

/* The options that zqvQuerySessOptions and zqvQueryCliOptions report. */
typedef struct ApiOptionReport {
  char dir[ZQV_PATH_SIZE];          /* the directory of the library's files */
  char config[ZQV_PATH_SIZE];       /* the user options file */
  char serverName[66];              /* the server stanza's name */
  uint16_t commMethod;              /* 1 or 12 TCP/IP, 6 CPI-C, 7 IPX/SPX, 8 NetBIOS, 9 named pipes, 11 shared memory */
  char serverAddress[1024];         /* by the method; not written for others */
  char nodeName[ZQV_NAME_SIZE];
  uint32_t compression;             /* the COMPRESSION option, 1 yes */
  uint32_t compressAlways;          /* the COMPRESSALWAYS option */
  uint32_t passwordGenerated;       /* 1 when the password is generated */
} ApiOptionReport;

/*
 * What the sign-on and the policy-set query learned. The caller sets the
 * version: 2 or more also asks for the server name.
 */
typedef struct ApiInfoBlock {
  uint16_t version;
  char serverHost[66];              /* the server's address */
  uint16_t serverPort;
  zqDate_t serverDate;              /* as the server reported it at sign-on */
  char serverType[34];
  uint16_t serverVer;
  uint16_t serverRel;
  uint16_t serverLev;
  uint16_t serverSubLev;
  char nodeType[17];                /* this client's platform name */
  char fsdelim;                     /* always '/' */
  char hldelim;                     /* always '/' */
  uint8_t compression;              /* 1 yes, 2 no, other: the client decides */
  uint8_t archDel;                  /* archive copies may be deleted: 1 yes */
  uint8_t backDel;                  /* backup versions may be deleted: 1 yes */
  uint8_t reserved1[6];             /* not written */
  uint16_t maxObjPerTxn;
  char id[ZQV_NAME_SIZE];           /* the node name */
  char owner[ZQV_NAME_SIZE];        /* empty when the session has none */
  char reserved2[1281];             /* always returned empty */
  char domainName[31];
  char policySetName[32];
  zqDate_t polActDate;              /* when the policy set was activated */
  char dfltMCName[32];              /* the default management class */
  uint16_t gpBackRetn;              /* the policy set's two 16-bit values */
  uint16_t gpArchRetn;
  char serverName[ZQV_NAME_SIZE];   /* versions 2 and above */
} ApiInfoBlock;


/* Send types of zqvBindMC and zqvSendObj. */
#define ZQV_SEND_BACKUP 0
#define ZQV_SEND_ARCHIVE 1
#define ZQV_SEND_BACKUP_MOUNTWAIT 2
#define ZQV_SEND_ARCHIVE_MOUNTWAIT 3

/* Votes of zqvEndTxn. */
#define ZQV_VOTE_COMMIT 1
#define ZQV_VOTE_ABORT 2

/* What zqvBindMC bound: the class and which copy groups it has. */
typedef struct ApiBindResult {
  uint16_t version;                 /* 1 */
  char mcName[34];
  uint32_t backupCGExists;          /* 1 yes */
  uint32_t archiveCGExists;
  char backupCGName[31];            /* empty without one */
  char archiveCGName[31];
} ApiBindResult;

/*
 * The caller's bytes: on sending bufferLen bytes are offered and numBytes
 * tells how many were taken; on getting bufferLen is the capacity and
 * numBytes the bytes placed.
 */
typedef struct DataBlk {
  uint16_t version;                 /* 1 */
  uint32_t bufferLen;
  uint32_t numBytes;
  char* bufferPtr;
} DataBlk;

/* An object's attributes as zqvSendObj reads them. */
typedef struct ApiObjectAttributes {
  uint16_t version;                 /* 1, or 2 to give mcNameP */
  char owner[ZQV_NAME_SIZE];        /* may be empty */
  zqUint64_t sizeEst;               /* the expected size in bytes */
  uint32_t objCompressed;           /* 1: the data is compressed already, never compress it again */
  uint16_t objInfoLen;              /* at most 255 */
  char* objInfo;                    /* stored with the object */
  char* mcNameP;                    /* version 2: a class that overrides the binding, or null or empty */
} ApiObjectAttributes;

/* The archive send types' sendBuff. */
typedef struct ApiArchiveSendBlock {
  uint16_t version;                 /* 1 */
  char* description;                /* at most 255 characters; null counts as empty */
} ApiArchiveSendBlock;

/* A byte range of an object's data; 0 and 0 is the whole object. */
typedef struct ApiPartialObjData {
  uint16_t version;
  zqUint64_t offset;
  zqUint64_t length;
} ApiPartialObjData;

/* The objects zqvBeginGetData asks for, in the order they will come. */
#define ZQV_GETLIST_PARTIAL_VERSION 3
#define ZQV_GETLIST_MAX 4080
#define ZQV_GETLIST_PARTIAL_MAX 1300
typedef struct ApiGetList {
  uint16_t version;                 /* 1 or 2; 3 with partialObjData */
  uint32_t numObjId;
  zqUint64_t* objId;
  ApiPartialObjData* partialObjData;  /* version 3: one range per identifier */
} ApiGetList;

/* getType of zqvBeginGetData. */
#define ZQV_GET_BACKUP 0
#define ZQV_GET_ARCHIVE 1

/*
 * Entry points. Built so far: set-up and clean-up, initialisation and
 * termination, the option reports, session information and version, return-code
 * messages, binding, transactions, sending and getting objects, file
 * spaces, access rules, the password change, the event log, the trace and
 * the crypt calls.
 */

/*
 * Prepares the process before the first zqvInit (optional: zqvInit does it
 * for itself otherwise, and zqvTerminate then undoes it). setup may be
 * null. 0; ZQV_RC_BAD_CALL_SEQUENCE when the process is prepared already;
 * an option or message-repository error.
 */
ZQV_API int16_t zqvSetUp(int mtFlag, const ApiSetUpBlock* setup);
/* Undoes zqvSetUp. ZQV_RC_BAD_CALL_SEQUENCE while a handle exists, else 0. */
ZQV_API int16_t zqvCleanUp(int mtFlag);

/*
 * Opens the session and signs on; *handle receives the handle number (0
 * after a failure). Any text may be null. One handle per process at a
 * time. 52: the password has expired, the handle stays for a password
 * change or zqvTerminate. Any other failure frees the handle.
 */
ZQV_API int16_t zqvInit(uint32_t* handle, const ApiVersion* apiVersion, const char* node, const char* owner,
                        const char* password, const char* applicationType, const char* configFile,
                        const char* options);
/* Signs off and frees the handle; 0, or ZQV_RC_HANDLE_NOT_FOUND. */
ZQV_API int16_t zqvTerminate(uint32_t handle);

/* The options of the handle's session. */
ZQV_API int16_t zqvQuerySessOptions(uint32_t handle, ApiOptionReport* report);
/*
 * The options as the option files give them, before any session;
 * ZQV_RC_BAD_CALL_SEQUENCE while a handle exists.
 */
ZQV_API int16_t zqvQueryCliOptions(ApiOptionReport* report);

/* Fills v with ZQV_API_VERSION, ZQV_API_RELEASE, ZQV_API_LEVEL. */
ZQV_API void zqvQueryApiVersion(ApiVersion* v);
/* The server, node and policy facts of the handle's session, in any state. */
ZQV_API int16_t zqvQuerySessInfo(uint32_t handle, ApiInfoBlock* info);

/*
 * The message text of a return code, beginning with the code as "(RC2041)"
 * padded to eight characters. msg holds ZQV_RC_MSG_SIZE bytes. Works before
 * zqvInit too. 0; ZQV_RC_NULL_MESSAGE_BUFFER; a preparation error, with
 * its own text in msg.
 */
ZQV_API int16_t zqvRCMsg(uint32_t handle, int16_t rc, char* msg);


/*
 * Binds the object's name to a management class for the send that follows
 * (sendType 0 or 2 backup, 1 or 3 archive) and reports the class. 185 the
 * name is excluded from backup; 184 / 186 the class has no backup /
 * archive copy group.
 */
ZQV_API int16_t zqvBindMC(uint32_t handle, ApiObjectName* name, uint32_t sendType, ApiBindResult* result);

/* Opens a server transaction for sends and deletions. */
ZQV_API int16_t zqvBeginTxn(uint32_t handle);
/*
 * Ends it with the vote (ZQV_VOTE_COMMIT or ZQV_VOTE_ABORT); *reason
 * receives the server's reason. ZQV_RC_SERVER_ABORTED_TXN when the server
 * aborted. An object still being sent, or one that failed part-way, makes
 * a commit end with an abort and an error: nothing half-sent is committed.
 */
ZQV_API int16_t zqvEndTxn(uint32_t handle, uint8_t vote, uint16_t* reason);

/*
 * Starts one object of the open transaction, right after zqvBindMC bound
 * its name; sendBuff is the ApiArchiveSendBlock of the archive types.
 * dataBlk may be null; its numBytes tells how many bytes were taken.
 */
ZQV_API int16_t zqvSendObj(uint32_t handle, int sendType, void* sendBuff, ApiObjectName* name,
                           ApiObjectAttributes* attributes, DataBlk* dataBlk);
/* More data of the object; null sends nothing. */
ZQV_API int16_t zqvSendData(uint32_t handle, DataBlk* dataBlk);
/* Flushes and ends the object. */
ZQV_API int16_t zqvEndSendObj(uint32_t handle);

/*
 * Asks for the listed objects (getType ZQV_GET_BACKUP or ZQV_GET_ARCHIVE).
 * They come in list order: zqvGetObj for each, then zqvGetData while
 * ZQV_RC_MORE_DATA_PENDING comes back, zqvEndGetObj, and zqvEndGetData at
 * the end. A byte range of an object stored compressed is refused with
 * ZQV_RC_PARTIAL_COMPRESSED before anything is retrieved.
 */
ZQV_API int16_t zqvBeginGetData(uint32_t handle, int mountWait, int getType, ApiGetList* list);
/*
 * Moves to the object and fills dataBlk (may be null):
 * ZQV_RC_MORE_DATA_PENDING when more of it remains, ZQV_RC_END_OF_DATA
 * when its data ended in this buffer, or when the stream ended without it.
 */
ZQV_API int16_t zqvGetObj(uint32_t handle, zqUint64_t* objId, DataBlk* dataBlk);
/* The next buffer of the object's data: as zqvGetObj. */
ZQV_API int16_t zqvGetData(uint32_t handle, DataBlk* dataBlk);
ZQV_API int16_t zqvEndGetObj(uint32_t handle);
/* Ends the request; what the server still sends is read and dropped. */
ZQV_API int16_t zqvEndGetData(uint32_t handle);

/*
 * File spaces. The library's own carry a 12-byte header before the
 * caller's information and "API:" before the caller's type; the query
 * takes both off again.
 */
#define ZQV_FSTYPE_MAX 27        /* characters of a registered type */
#define ZQV_FSINFO_REG_MAX 480   /* information bytes of a registration */
#define ZQV_FSINFO_UPD_MAX 500   /* of an update */

/* The record of zqvRegisterFS. */
typedef struct ApiRegisterFSBlock {
  uint16_t version;                 /* 1 */
  char* fsName;                     /* begins with '/' */
  char* fsType;
  zqUint64_t occupancy;
  zqUint64_t capacity;
  uint16_t fsInfoLen;
  char fsInfo[ZQV_FSINFO_REG_MAX];
} ApiRegisterFSBlock;

/* The record of zqvUpdateFS. */
typedef struct ApiUpdateFSBlock {
  uint16_t version;                 /* 1 */
  char* fsType;
  zqUint64_t occupancy;
  zqUint64_t capacity;
  uint16_t fsInfoLen;
  char fsInfo[ZQV_FSINFO_UPD_MAX];
} ApiUpdateFSBlock;

/*
 * What zqvUpdateFS changes: one or more of these. A file space cannot be
 * renamed through the library (ZQV_FSUPD_NAME is refused).
 */
#define ZQV_FSUPD_NAME 0x01
#define ZQV_FSUPD_TYPE 0x02
#define ZQV_FSUPD_INFO 0x04
#define ZQV_FSUPD_BACKSTART 0x08     /* the server takes its own clock */
#define ZQV_FSUPD_BACKCOMPLETE 0x10
#define ZQV_FSUPD_OCCUPANCY 0x20
#define ZQV_FSUPD_CAPACITY 0x40

/* What zqvDeleteFS deletes. */
#define ZQV_REPOS_ALL 1
#define ZQV_REPOS_ARCHIVE 10
#define ZQV_REPOS_BACKUP 11

/* The file-space kind of query: the name or a pattern of names. */
typedef struct ApiFileSpaceQuery {
  uint16_t version;                 /* 1 */
  char* fsName;
} ApiFileSpaceQuery;

/*
 * One file space of the query, in the caller's buffer. Version 1 gives the
 * type as it was registered (without "API:"); version 2 gives it as the
 * server holds it and adds the dates of the last backup.
 */
#define ZQV_FSRESP_V1_SIZE 1580
#define ZQV_FSRESP_V2_SIZE 1596
typedef struct ApiFSQueryResponse {
  uint16_t version;                 /* 1 or 2, set by the caller */
  char fsName[ZQV_FSNAME_SIZE];
  char fsType[33];
  zqUint64_t occupancy;
  zqUint64_t capacity;
  uint16_t fsInfoLen;
  char fsInfo[502];
  zqDate_t backStartDate;           /* version 2 */
  zqDate_t backCompleteDate;        /* version 2 */
} ApiFSQueryResponse;

/* Registers a file space of the node: 0, 2062 when it is registered already, or an error. */
ZQV_API int16_t zqvRegisterFS(uint32_t handle, ApiRegisterFSBlock* fs);
/* Changes what action names (ZQV_FSUPD_*) of a registered file space. */
ZQV_API int16_t zqvUpdateFS(uint32_t handle, char* fsName, ApiUpdateFSBlock* fs, uint32_t action);
/* Deletes a file space's objects of the repository (ZQV_REPOS_*). */
ZQV_API int16_t zqvDeleteFS(uint32_t handle, char* fsName, uint8_t repository);
/*
 * While the FROMNODE option is set, the file-space table is the other
 * node's: the three calls above, and zqvSetAccess, are refused with
 * ZQV_RC_NEED_ROOT. Queries are allowed.
 */

/* Access rules: which other node, and which owner there, may restore or retrieve. */
#define ZQV_ACCESS_BACKUP 0
#define ZQV_ACCESS_ARCHIVE 1

typedef struct ApiAccessRule {
  uint16_t reserved;                /* not written */
  char node[ZQV_NAME_SIZE];
  char owner[ZQV_NAME_SIZE];        /* "root" for every owner */
  ApiObjectName objName;            /* objType is not written */
  uint32_t accessType;              /* ZQV_ACCESS_* */
  uint32_t ruleNumber;              /* the key of zqvDeleteAccess */
} ApiAccessRule;

/*
 * Defines a rule for the objects that name matches (file space "*": all
 * of the node's). owner may be empty (every owner), not null. The server
 * must hold objects that match: 2112 / 2113 otherwise.
 */
ZQV_API int16_t zqvSetAccess(uint32_t handle, int accessType, ApiObjectName* name, char* node, char* owner);
ZQV_API int16_t zqvDeleteAccess(uint32_t handle, int ruleNum);
/*
 * Lists the node's rules: *rules points into a buffer of the library's,
 * valid until the next zqvQueryAccess or the end of the handle.
 */
ZQV_API int16_t zqvQueryAccess(uint32_t handle, ApiAccessRule** rules, uint16_t* count);

/*
 * Changes the node's password, also after zqvInit reported 52; the handle
 * signs on with the new one from then on.
 */
ZQV_API int16_t zqvChangePW(uint32_t handle, char* oldPassword, char* newPassword);

/* A message for the server's event log and, or only, the local error log. */
#define ZQV_LOG_BOTH 2     /* any value other than the two below */
#define ZQV_LOG_SERVER 0
#define ZQV_LOG_LOCAL 1
#define ZQV_LOGEVENT_MAX 1024
typedef struct ApiLogBlock {
  char* message;                    /* at most ZQV_LOGEVENT_MAX characters */
  uint32_t logFlags;                /* ZQV_LOG_* */
} ApiLogBlock;
ZQV_API int16_t zqvLogEvent(uint32_t handle, ApiLogBlock* log);

/* A line of the application's own in the library's trace (class API). */
ZQV_API int16_t zqvTrace(uint32_t handle, char* text);

/*
 * Obfuscation, NOT protection: single DES in CBC mode with a fixed vector
 * and no integrity check, under a key derived from a text by a simple
 * arithmetic rule (the same text always gives the same key). It is kept as
 * it is because stored data and other programs rely on it; do not use it
 * to keep anything secret.
 *
 * zqvCreateDesKeyEx derives the 8-byte key. zqvEncryptEx enciphers a text
 * of 1 to 64 characters, padded with zero bytes, into 64 bytes (other
 * lengths leave out all zero). zqvDecryptEx gives the text back, up to its
 * first zero byte; text must hold 65 bytes.
 */
ZQV_API void zqvCreateDesKeyEx(uint8_t key[8], char* text);
ZQV_API void zqvEncryptEx(uint8_t* key, char* text, uint8_t out[64]);
ZQV_API void zqvDecryptEx(uint8_t* key, uint8_t in[64], char* text);

/* Queries: zqvBeginQuery, zqvGetNextQObj while it gives
 * ZQV_RC_MORE_DATA_PENDING, then zqvEndQuery. */
#define ZQV_QRY_ARCHIVE 0
#define ZQV_QRY_BACKUP 1
#define ZQV_QRY_BACKUP_ACTIVE 2
#define ZQV_QRY_FILESPACE 3
#define ZQV_QRY_MGMTCLASS 4

#define ZQV_OBJ_ANY 0xFF
#define ZQV_STATE_ACTIVE 1
#define ZQV_STATE_INACTIVE 2
#define ZQV_STATE_ANY 0xFF

/* A lower date bound of year 0 and an upper one of year 0xFFFF leave that
 * side open. zqvBeginQuery rewrites the four dates into the form it sends:
 * set them again before reusing the record. */
typedef struct ApiArchiveQuery {
  uint16_t version; /* 1 */
  ApiObjectName* objName;
  char* owner;      /* empty or NULL: the session's owner */
  zqDate_t insDateLower;
  zqDate_t insDateUpper;
  zqDate_t expDateLower;
  zqDate_t expDateUpper;
  char* descr;      /* pattern; NULL: empty */
} ApiArchiveQuery;

typedef struct ApiBackupQuery {
  uint16_t version; /* 1, or 2 with pitDate */
  ApiObjectName* objName;
  char* owner;
  uint8_t objState; /* ZQV_STATE_* */
  zqDate_t pitDate; /* year 0 or a later year than this one: none */
} ApiBackupQuery;

typedef struct ApiActiveBackupQuery {
  uint16_t version; /* 1; of the name only fs and objType are used */
  ApiObjectName* objName;
} ApiActiveBackupQuery;

typedef struct ApiMgmtClassQuery {
  uint16_t version; /* 1 */
  char* mcName;     /* empty or NULL: every class */
  uint32_t mcDetail;
} ApiMgmtClassQuery;

typedef void ApiQueryBlock;

#define ZQV_MCRESP_SIZE 290
#define ZQV_MCDETAIL_SIZE 436

typedef struct ApiMgmtClassResponse {
  uint16_t version; /* 1 */
  char mcName[31];
  char mcDescr[257];
} ApiMgmtClassResponse;

typedef struct ApiArchiveCopyGroupDetail {
  char cgName[31];
  uint16_t value4030;
  uint16_t value4080;
  uint8_t serialization; /* 1 static, 2 shared static, 3 shared dynamic, else dynamic */
  uint8_t copyMode;      /* 1 modified, else absolute */
  char destName[31];
} ApiArchiveCopyGroupDetail;

typedef struct ApiBackupCopyGroupDetail {
  char cgName[31];
  uint16_t value4030;
  uint16_t value4040;
  uint16_t value4050;
  uint16_t value4060;
  uint16_t value4070;
  uint8_t serialization;
  uint8_t copyMode;
  char destName[31];
} ApiBackupCopyGroupDetail;

typedef struct ApiMgmtClassDetailResponse {
  uint16_t version; /* 1 */
  char mcName[31];
  char mcDescr[257];
  ApiArchiveCopyGroupDetail archDet;
  ApiBackupCopyGroupDetail backDet;
} ApiMgmtClassDetailResponse;

#define ZQV_BACKRESP_V1_SIZE 2704
#define ZQV_BACKRESP_V2_SIZE 2732
#define ZQV_ABACKRESP_SIZE 2680
#define ZQV_ARCHRESP_V1_SIZE 2960
#define ZQV_ARCHRESP_V2_SIZE 2988

typedef struct ApiBackupQueryResponse {
  uint16_t version; /* 1 or 2, set by the caller */
  ApiObjectName objName;
  uint32_t copyGroup;
  char mcName[31];
  char owner[65];
  zqUint64_t objId;
  zqUint64_t restoreOrder; /* version 1 only */
  uint8_t mediaClass;
  uint8_t objState;
  zqDate_t insDate;
  zqDate_t expDate;
  uint16_t objInfoLen;
  char objInfo[256];
  zqUint160_t restoreOrder160; /* version 2 */
  zqUint64_t sizeEst;          /* version 2 */
} ApiBackupQueryResponse;

typedef struct ApiActiveBackupQueryResponse {
  uint16_t version; /* 1 */
  ApiObjectName objName;
  uint32_t copyGroup;
  char mcName[31];
  char owner[65];
  zqDate_t insDate;
  uint16_t objInfoLen;
  char objInfo[256];
} ApiActiveBackupQueryResponse;

typedef struct ApiArchiveQueryResponse {
  uint16_t version; /* 1 or 2 */
  ApiObjectName objName;
  uint32_t copyGroup;
  char mcName[31];
  char owner[65];
  zqUint64_t objId;
  zqUint64_t restoreOrder; /* version 1 only */
  uint8_t mediaClass;
  zqDate_t insDate;
  zqDate_t expDate;
  char descr[256];
  uint16_t objInfoLen;
  char objInfo[256];
  zqUint160_t restoreOrder160;
  zqUint64_t sizeEst;
} ApiArchiveQueryResponse;

ZQV_API int16_t zqvBeginQuery(uint32_t handle, int32_t queryType, ApiQueryBlock* qryBlock);
ZQV_API int16_t zqvGetNextQObj(uint32_t handle, DataBlk* dataBlkPtr);
ZQV_API int16_t zqvEndQuery(uint32_t handle);

/* What zqvDeleteObj deletes, inside the caller's transaction. */
#define ZQV_DEL_ARCHIVE 0
#define ZQV_DEL_BACKUP 1

typedef struct ApiDelArchive {
  uint16_t version; /* 1 */
  zqUint64_t objId;
} ApiDelArchive;

typedef struct ApiDelBackup {
  uint16_t version; /* 1 */
  ApiObjectName* objName;
  uint32_t copyGroup;
} ApiDelBackup;

typedef union ApiDeleteInfo {
  ApiDelArchive archInfo;
  ApiDelBackup backInfo;
} ApiDeleteInfo;

ZQV_API int16_t zqvDeleteObj(uint32_t handle, int32_t delType, ApiDeleteInfo delInfo);

/* What zqvUpdateObj changes: one or more of these (the description of
 * archive copies only). */
#define ZQV_UPD_OWNER 1
#define ZQV_UPD_INFO 2
#define ZQV_UPD_DESCR 4

/* Changes one stored object, outside a transaction: it opens and ends one
 * of its own. */
ZQV_API int16_t zqvUpdateObj(uint32_t handle, int32_t sendType, char* descr, ApiObjectName* objName,
                             ApiObjectAttributes* objAttr, uint32_t objUpdAct);

/*
 * Layouts. C99 has no static assertion of its own: a negative array size
 * stands in for one.
 */
#if defined(__cplusplus)
#define ZQV_LAYOUT(cond, name) static_assert(cond, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ZQV_LAYOUT(cond, name) _Static_assert(cond, #name)
#else
#define ZQV_LAYOUT(cond, name) typedef char zqv_layout_##name[(cond) ? 1 : -1]
#endif

ZQV_LAYOUT(sizeof(zqDate_t) == 8, date_size);
ZQV_LAYOUT(offsetof(zqDate_t, sec) == 6, date_offsets);
ZQV_LAYOUT(sizeof(zqUint64_t) == 8 && offsetof(zqUint64_t, lo) == 4, uint64_layout);
ZQV_LAYOUT(sizeof(ApiVersion) == 6, version_size);
ZQV_LAYOUT(sizeof(ApiObjectName) == 2308, object_name_size);
ZQV_LAYOUT(offsetof(ApiObjectName, hl) == 1025 && offsetof(ApiObjectName, ll) == 2050 &&
               offsetof(ApiObjectName, objType) == 2307,
           object_name_offsets);
ZQV_LAYOUT(sizeof(ApiOptionReport) == 3732, option_report_size);
ZQV_LAYOUT(offsetof(ApiOptionReport, config) == 1280 && offsetof(ApiOptionReport, serverName) == 2560 &&
               offsetof(ApiOptionReport, commMethod) == 2626 && offsetof(ApiOptionReport, serverAddress) == 2628 &&
               offsetof(ApiOptionReport, nodeName) == 3652 && offsetof(ApiOptionReport, compression) == 3720 &&
               offsetof(ApiOptionReport, compressAlways) == 3724 &&
               offsetof(ApiOptionReport, passwordGenerated) == 3728,
           option_report_offsets);
ZQV_LAYOUT(offsetof(ApiInfoBlock, serverHost) == 0x002 && offsetof(ApiInfoBlock, serverPort) == 0x044 &&
               offsetof(ApiInfoBlock, serverDate) == 0x046 && offsetof(ApiInfoBlock, serverType) == 0x04E &&
               offsetof(ApiInfoBlock, serverVer) == 0x070 && offsetof(ApiInfoBlock, serverSubLev) == 0x076 &&
               offsetof(ApiInfoBlock, nodeType) == 0x078 && offsetof(ApiInfoBlock, fsdelim) == 0x089 &&
               offsetof(ApiInfoBlock, hldelim) == 0x08A && offsetof(ApiInfoBlock, compression) == 0x08B &&
               offsetof(ApiInfoBlock, archDel) == 0x08C && offsetof(ApiInfoBlock, backDel) == 0x08D &&
               offsetof(ApiInfoBlock, maxObjPerTxn) == 0x094 && offsetof(ApiInfoBlock, id) == 0x096 &&
               offsetof(ApiInfoBlock, owner) == 0x0D7 && offsetof(ApiInfoBlock, reserved2) == 0x118 &&
               offsetof(ApiInfoBlock, domainName) == 0x619 && offsetof(ApiInfoBlock, policySetName) == 0x638 &&
               offsetof(ApiInfoBlock, polActDate) == 0x658 && offsetof(ApiInfoBlock, dfltMCName) == 0x660 &&
               offsetof(ApiInfoBlock, gpBackRetn) == 0x680 && offsetof(ApiInfoBlock, gpArchRetn) == 0x682 &&
               offsetof(ApiInfoBlock, serverName) == 0x684,
           info_block_offsets);
ZQV_LAYOUT(sizeof(ApiInfoBlock) == 0x6C6, info_block_size);
/* The set-up record holds the argument vector's address. */
ZQV_LAYOUT(offsetof(ApiSetUpBlock, zqviConfig) == 1282 && offsetof(ApiSetUpBlock, zqviLog) == 2562 &&
               offsetof(ApiSetUpBlock, argv) == (sizeof(void*) == 8 ? 3848 : 3844) &&
               offsetof(ApiSetUpBlock, logName) == offsetof(ApiSetUpBlock, argv) + sizeof(char**),
           setup_block_offsets);

ZQV_LAYOUT(offsetof(ApiBindResult, mcName) == 0x02 && offsetof(ApiBindResult, backupCGExists) == 0x24 &&
               offsetof(ApiBindResult, archiveCGExists) == 0x28 && offsetof(ApiBindResult, backupCGName) == 0x2C &&
               offsetof(ApiBindResult, archiveCGName) == 0x4B,
           bind_result_offsets);
/* The records below hold pointers and follow the machine. */
ZQV_LAYOUT(offsetof(DataBlk, bufferLen) == 4 && offsetof(DataBlk, numBytes) == 8 &&
               offsetof(DataBlk, bufferPtr) == (sizeof(void*) == 8 ? 16 : 12),
           data_block_offsets);
ZQV_LAYOUT(offsetof(ApiObjectAttributes, owner) == 2 && offsetof(ApiObjectAttributes, sizeEst) == 68 &&
               offsetof(ApiObjectAttributes, objCompressed) == 76 && offsetof(ApiObjectAttributes, objInfoLen) == 80,
           object_attributes_offsets);
ZQV_LAYOUT(offsetof(ApiPartialObjData, offset) == 4 && offsetof(ApiPartialObjData, length) == 12 &&
               sizeof(ApiPartialObjData) == 20,
           partial_range_layout);

ZQV_LAYOUT(offsetof(ApiFSQueryResponse, fsName) == 0x002 && offsetof(ApiFSQueryResponse, fsType) == 0x403 &&
               offsetof(ApiFSQueryResponse, occupancy) == 0x424 && offsetof(ApiFSQueryResponse, capacity) == 0x42C &&
               offsetof(ApiFSQueryResponse, fsInfoLen) == 0x434 && offsetof(ApiFSQueryResponse, fsInfo) == 0x436 &&
               offsetof(ApiFSQueryResponse, backStartDate) == ZQV_FSRESP_V1_SIZE &&
               offsetof(ApiFSQueryResponse, backCompleteDate) == 0x634 &&
               sizeof(ApiFSQueryResponse) == ZQV_FSRESP_V2_SIZE,
           fs_response_layout);
ZQV_LAYOUT(offsetof(ApiAccessRule, node) == 2 && offsetof(ApiAccessRule, owner) == 67 &&
               offsetof(ApiAccessRule, objName) == 132 && offsetof(ApiAccessRule, accessType) == 2440 &&
               offsetof(ApiAccessRule, ruleNumber) == 2444 && sizeof(ApiAccessRule) == 2448,
           access_rule_layout);
/* These hold pointers too. */
ZQV_LAYOUT(offsetof(ApiRegisterFSBlock, occupancy) == 3 * sizeof(void*) &&
               offsetof(ApiRegisterFSBlock, fsInfo) == 3 * sizeof(void*) + 18,
           register_fs_offsets);
ZQV_LAYOUT(offsetof(ApiUpdateFSBlock, occupancy) == 2 * sizeof(void*) &&
               offsetof(ApiUpdateFSBlock, fsInfo) == 2 * sizeof(void*) + 18,
           update_fs_offsets);

ZQV_LAYOUT(offsetof(ApiBackupQueryResponse, copyGroup) == 2312 && offsetof(ApiBackupQueryResponse, owner) == 2347 &&
               offsetof(ApiBackupQueryResponse, objId) == 2412 && offsetof(ApiBackupQueryResponse, mediaClass) == 2428 &&
               offsetof(ApiBackupQueryResponse, insDate) == 2430 && offsetof(ApiBackupQueryResponse, objInfoLen) == 2446 &&
               offsetof(ApiBackupQueryResponse, restoreOrder160) == ZQV_BACKRESP_V1_SIZE &&
               offsetof(ApiBackupQueryResponse, sizeEst) == 2724 &&
               sizeof(ApiBackupQueryResponse) == ZQV_BACKRESP_V2_SIZE,
           backup_response_layout);
ZQV_LAYOUT(offsetof(ApiActiveBackupQueryResponse, insDate) == 2412 &&
               offsetof(ApiActiveBackupQueryResponse, objInfo) == 2422 &&
               sizeof(ApiActiveBackupQueryResponse) == ZQV_ABACKRESP_SIZE,
           active_response_layout);
ZQV_LAYOUT(offsetof(ApiArchiveQueryResponse, insDate) == 2430 && offsetof(ApiArchiveQueryResponse, descr) == 2446 &&
               offsetof(ApiArchiveQueryResponse, objInfoLen) == 2702 &&
               offsetof(ApiArchiveQueryResponse, restoreOrder160) == ZQV_ARCHRESP_V1_SIZE &&
               offsetof(ApiArchiveQueryResponse, sizeEst) == 2980 &&
               sizeof(ApiArchiveQueryResponse) == ZQV_ARCHRESP_V2_SIZE,
           archive_response_layout);
ZQV_LAYOUT(offsetof(ApiMgmtClassResponse, mcDescr) == 33 && sizeof(ApiMgmtClassResponse) == ZQV_MCRESP_SIZE &&
               offsetof(ApiMgmtClassDetailResponse, archDet) == 290 &&
               offsetof(ApiMgmtClassDetailResponse, archDet.value4030) == 322 &&
               offsetof(ApiMgmtClassDetailResponse, archDet.destName) == 328 &&
               offsetof(ApiMgmtClassDetailResponse, backDet) == 360 &&
               offsetof(ApiMgmtClassDetailResponse, backDet.value4030) == 392 &&
               offsetof(ApiMgmtClassDetailResponse, backDet.destName) == 404 &&
               sizeof(ApiMgmtClassDetailResponse) == ZQV_MCDETAIL_SIZE,
           mgmt_class_layout);

#undef ZQV_LAYOUT

#ifdef __cplusplus
}
#endif

#endif /* ZQVAPI_H */
