// The directory tree: one file space's server entries in memory, as
// directory nodes with their child directories and their files, each entry
// with its attribute block. The incremental backup loads the server's
// active versions into it and merges it directory by directory with the
// local listing, so names are held sorted in the listing's order (byte
// order, or without regard to case after dtSetCompare(2)); the transaction
// list remembers in one which parent directories it has seen; browsing
// fills one for a level of a tree window.
//
// Memory: everything lives in pools. The tree's own pool holds the tree
// record, every directory node, the server records and the traversal
// buffers; file nodes go to the node pool, which dtChgMemPool may point at
// a pool of the caller's, so that one directory's files die with that pool.
// A file node costs its link, its name and its attribute block in a
// compact form (attribcode.h): about 60 bytes for a server entry, so some
// 85 bytes a file in all; a directory node 65 bytes plus its name, the
// compact form of its attributes and its server record when it has them.
//
// Names arriving in sorted order cost one step each: every sibling list
// keeps, in its parent, the child inserted last and the child found last,
// and every directory the file inserted last; searches and insertions
// start from them when the name sorts at or after them.
//
// Paths begin with their delimiter and are split at every further one;
// empty components are passed over. An empty path, or the delimiter alone,
// is the file-space root.
#pragma once

#include <cstddef>
#include <cstdint>

#include "attrib.h"
#include "objectname.h"
#include "queryresp.h"

struct dtDirNode;
struct dtFileNode;
struct dtSubDirState;
struct dtForeignDir;

struct DirTree {
  dtDirNode* root;          // the file-space root: empty name, no attributes
  int nodePool;             // where file nodes go; the tree's pool unless changed
  int treePool;             // the tree's own pool
  dtDirNode* nextDir;       // examine cursor over one directory's child directories
  dtFileNode* nextFile;     // examine cursor over one directory's files
  char* lastPath;           // the path last searched for, or null (tree pool)
  size_t lastPathRoom;      // bytes lastPath may hold
  size_t lastParentLen;     // length of lastPath's parent part
  dtDirNode* lastParent;    // the parent of the directory last found
  dtDirNode* lastFound;     // the directory last found
  uint32_t fsID;
  char* fsName;             // copy, or null
  int32_t useAltName;       // kept for the callers; no alternate names here
  uint32_t dirCount;        // directory nodes, the root included
  char delimiter;           // of the first path given ('/' until then)
  dtDirNode* examDir;       // whose files nextFile walks
  dtForeignDir* foreign;    // directories holding files in the node pool, while that is not the tree's
  dtSubDirState* subDir;    // the traversal of dtGetSubDir, per tree
};

// dtGetNext kinds
enum { DT_KIND_DIR = 1, DT_KIND_FILE = 2 };

// dtSetCompare modes
enum { DT_CASE_SENSITIVE = 1, DT_CASE_INSENSITIVE = 2 };

enum {
  DT_MISSING = 105,             // dtFindMissingDir: a component is not known
  DT_SUBDIR_STACK = 512,        // dtGetSubDir follows at most 511 levels
  DT_SUBDIR_PATH_SIZE = 1280,   // its path buffer, terminator included
  DT_POOL_SIZE = 32,            // the tree's pool, in kilobytes
};

// What dtWalk calls for every object; a code other than 0 ends the walk.
typedef int (*dtWalkCallback_t)(void* obj, fileSpec_t* spec, Attrib* attrib);

// dtFindFile's memory of the file found last.
struct dtFindCursor {
  const dtDirNode* dir;
  const dtFileNode* file;
};

extern "C" {

// A new empty tree in a pool of its own; null when the pool, the record or
// the root cannot be had (logged). A name that cannot be copied is logged
// and leaves fsName null.
DirTree* dtCreate(uint32_t fsID, const char* fsName);
// Destroys the tree's pool and with it every directory and every file in
// that pool. Null is ignored.
void dtDestroy(DirTree* tree);

// Finds or makes the directory of path, making every missing component.
// When the node has its own attributes already: without a server record 1,
// nothing changed; with one, it is stored when the node has none and
// replaces the stored one when its insertion date is later; 0. Otherwise
// the record (when given) is stored, the attributes (when given) too, and
// the node holds attributes exactly when they were given; 0. 102 when
// memory is short (nothing half-made is linked).
int dtInsDir(DirTree* tree, const char* path, const Attrib* attrib, const ServerAttrib* serverRecord);
// Finds or makes the directory of path and puts the file (name with its
// leading delimiter) in its sorted list; a file of that name takes the new
// attributes. 0, or 102.
int dtInsFile(DirTree* tree, const char* path, const char* name, const Attrib* attrib);

// Points the examine cursors at the child directories and the files of
// path's directory: 1 when it exists, 0 (cursors cleared) when not. A null
// path points the directory cursor at the root itself.
int dtStrtExam(DirTree* tree, const char* path);
// The next directory (DT_KIND_DIR) or file (DT_KIND_FILE): its attributes into
// attribOut (zeros for a directory without its own), its name returned;
// null at the end, and for another kind (logged).
const char* dtGetNext(DirTree* tree, int kind, Attrib* attribOut);

// Post-order walk of the directory the names give (its path and name): every
// file of a directory (its path the directory, its name the file), then
// each child directory's contents and then the child itself when it has
// attributes of its own. The first code other than 0 ends it; a directory
// not in the tree gives 0. Its names are put back afterwards.
int dtWalk(DirTree* tree, fileSpec_t* spec, dtWalkCallback_t callback, void* obj);

// From the root along path: DT_MISSING with out holding the path up to and
// including the first component that is not there or holds no attributes
// of its own; 0 with out empty when every one is there. out holds outSize
// bytes; a path that does not fit gives RC_PATH_TOO_LONG.
int dtFindMissingDir(DirTree* tree, const char* path, char* out, size_t outSize);

// Pre-order traversal of every directory, for the browsing windows. A call
// with first 1 starts it (again); each call yields one directory: pathOut
// (DT_SUBDIR_PATH_SIZE bytes) its parent path, nameOut its name,
// attribOut its attributes or null, recordOut its server record or null
// (both valid until the next call), depthOut its depth (the root 0),
// lastOut 1 when it is the last of its siblings. 0; RC_FINISHED at the end;
// RC_PATH_TOO_LONG when a directory with sub-directories has a path longer
// than the buffer; 102 when the buffers cannot be had. The traversal ends
// (and the next call starts anew) with any code but 0. Its state belongs
// to the tree: traversals of two trees do not meet.
int dtGetSubDir(DirTree* tree, int first, char* pathOut, const char** nameOut, const Attrib** attribOut,
                const ServerAttrib** recordOut, int* depthOut, int* lastOut);
// Directory nodes, the root included.
int dtCountSubDirs(DirTree* tree);

// Sets the pool of new file nodes and returns the one before. Leaving a
// pool other than the tree's forgets the files that directories got in it,
// so that none is reached once the caller destroys that pool: switch back
// before destroying it.
int dtChgMemPool(DirTree* tree, int pool);
// DT_CASE_SENSITIVE or DT_CASE_INSENSITIVE for every tree of the process
// (another value is logged and changes nothing); the setting before.
int dtSetCompare(int mode);
// The path last searched for ("" when none); the alternate form is the
// same on this platform.
int dtDirPath(DirTree* tree, const char** out);
int dtSetUseAltName(DirTree* tree, int flag);
// Traces every directory name, indented by three blanks a level.
void dtPrintDirTree(DirTree* tree);

void dtInitFindFile(dtFindCursor* cursor);
// 1 with the attributes when the file is in path's directory, else 0.
// caseSensitive 0 compares without regard to case.
int dtFindFile(DirTree* tree, const char* path, const char* name, Attrib* attribOut, int caseSensitive,
               dtFindCursor* cursor);

}
