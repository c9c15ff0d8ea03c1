// Browsing queries: one level of the local and the server trees of the
// browsing windows at a time, the newest stored version of one directory
// object (also what the backup side asks for directory attributes), the
// node's distinct archive descriptions, and the check of an access rule's
// file pattern against what the server holds.
//
// A browse fills the process's browse tree (theTree) with every directory
// below the path it starts at and hands the directories out one by one:
// the first-entry call makes the tree, the next-entry calls give the rest
// and destroy it at the end (RC_FINISHED) or on an error. One browse at a
// time, on the one thread; the browsing windows are the only callers.
// Point-in-time browsing sets toDateptr: a stored version inserted after
// that date is left out.
#pragma once

#include <cstdint>

#include "attrib.h"
#include "date.h"
#include "dirtree.h"
#include "linkedlist.h"
#include "objectname.h"
#include "queryresp.h"

struct Sess_o;
struct corrSTable_t;

// Object kinds of the queries.
enum { HL_ARCHIVE = 10, HL_BACKUP = 11 };

// buValidateAccess results.
enum {
  HL_ACCESS_MATCHED = 0,      // the server holds something the pattern names
  HL_ACCESS_NO_FS = 1,        // the pattern names no file space of the node
  HL_ACCESS_NO_MATCH = 2,     // nothing stored matches
  HL_ACCESS_QUERY_FAILED = 3,
  HL_ACCESS_BAD_PATTERN = 4,  // the pattern gives no names
};

enum {
  RC_NO_CAPABILITY = 906,     // the server cannot answer description queries
  HL_YIELD_EVERY = 50,        // responses between two cooperative yields
  HL_LOCAL_PATH_MAX = 1023,   // characters of a local browse path
};

// One distinct archive description as the server answers it, in the
// caller's pool.
struct hlArchDescItem {
  char* description;
  char* text2;        // the second text of the answer
  uint32_t number;
  char* text3;        // the third text of the answer
  nfDate date;
  uint8_t byte;       // the answer's final byte
};

extern "C" {

extern nfDate* toDateptr;
extern DirTree* theTree;

// Point-in-time browsing: set (a copy is kept) and clear the upper bound.
void hlSettoDate(const nfDate* date);
void hlResettoDate(void);

// The newest stored version (type HL_BACKUP, of versionState) or archive
// copy (HL_ARCHIVE, of description) of the directory object the names give,
// not inserted after toDateptr: its attributes and server attributes
// (zeros when there is none; either output may be null), its names set
// from it. 0 when the server ended the query normally, whether or not
// something was found; any other end code as it is, so 2 when the server
// ended it because nothing matched.
int hlQryOneObj(Sess_o* session, int type, fileSpec_t* spec, uint8_t versionState, const char* node,
                const char* owner, uint8_t flag, Attrib* attribOut, ServerAttrib* serverAttribOut,
                const char* description);

// Local browse: every directory below fs + path (ctx is the policy of the
// directory listing). The first call gives the first entry (the root) and
// the number of directories; each next call (path holds
// DT_SUBDIR_PATH_SIZE bytes) the next one: 0, RC_FINISHED at the end (the
// tree is gone then), or an error (likewise). Paths longer than
// HL_LOCAL_PATH_MAX characters stop the browse with RC_PATH_TOO_LONG.
int hlGetFirstClntSubDir(void* ctx, const char* fs, const char* path, const char** name, const Attrib** attrib,
                         int* count);
int hlGetNextClntSubDir(char* path, const char** name, const Attrib** attrib, int* depth, int* isLast);

// Server browse of the stored directories below path of file space fsID
// (type HL_BACKUP or HL_ARCHIVE), for node and owner, at pitDate (null:
// none). 2 when nothing is stored there; otherwise as the local browse.
int hlGetFirstServSubDir(Sess_o* session, int type, uint32_t fsID, uint8_t versionState, const char* path,
                         const char** name, const Attrib** attrib, const ServerAttrib** serverAttrib, int* count,
                         const char* node, const char* owner, const nfDate* pitDate);
int hlGetNextServSubDir(char* path, const char** name, const Attrib** attrib, const ServerAttrib** serverAttrib,
                        int* depth, int* isLast);

// The distinct descriptions matching descriptionPattern of node's archive
// copies of owner, appended to list as hlArchDescItem in pool. confirmYes
// 1 answers the server's keep-alive confirms yes. 0 (also when nothing
// matched), RC_NO_CAPABILITY, 102, or the query's code.
int hlQryUniqueArchDescr(Sess_o* session, LinkedList_t* list, int pool, const char* descriptionPattern,
                         const char* node, const char* owner, int confirmYes);
// unique 1 when no archive copy carries a description matching the
// pattern; the query's result.
int hlIsDescriptionUnique(Sess_o* session, const char* descriptionPattern, const char* node, const char* owner,
                          int confirmYes, int* unique);

// Checks an access rule's file pattern (type HL_BACKUP, else archive)
// against the query node's objects: HL_ACCESS_*. The pattern is parsed
// against the node's file spaces in serverFsTable; *spec receives the
// names asked about, made here (the caller deletes it) unless the
// interface library gave its own.
int buValidateAccess(Sess_o* session, int type, fileSpec_t** spec, corrSTable_t* serverFsTable,
                     const char* pattern);

}
