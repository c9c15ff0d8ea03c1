// The tree of the local machine that the backup and archive selection
// windows show: the machine, three groups (local, removable, network), the
// file systems of each kind from the client file-system table, and below a
// file system its directories and files, read from disk one directory at a
// time as the user opens them. The directory read binds every entry to its
// management class and applies the directory excludes, so that the windows
// can mark excluded objects.
#pragma once

#include "corrctable.h"
#include "filesystemtree.h"

class DcgClientFileSystemTree : public DcgFileSystemTree {
 public:
  // operation: cliBackup or cliArchive. The controller makes the machine
  // root itself.
  explicit DcgClientFileSystemTree(cliFuncState_t operation);
  ~DcgClientFileSystemTree() override;

  int cgGetNodeEntries(void* node, unsigned char what) override;
  // A selected machine or group is replaced by its file systems, so that
  // the selection walk answers file systems, never the machine.
  int cgPrepareNodesForOperation() override;
  // fs: the entry's access path (mount point); 128 when it is longer than
  // 1023 characters.
  int cgAppendVol(void* node, char* fs, void** entry) override;

  virtual corrCTable_t* cgGetCorrTable() { return table_; }
  // Reads the node's directory from disk (what: bit 1 directories, bit 2
  // files): 0, 102, or the directory read's code (104, 106 unreadable).
  virtual int cgGetFileEntries(void* node, unsigned char what);
  // The file systems of the group's kind, listed in reverse table order.
  virtual int cgGetFilespaceEntries(void* group);
  virtual DcgBaseNode* cgCreateVolNode(_CorrCInfo* entry, zqSelState_t state);
  using DcgFileSystemTree::cgCreateVolNode;

 private:
  int machineEntries(void* machine);
  int insertDirectories(void* node, fileSpec_t* spec, const char* hl, struct DirEntNode* dirs, zqSelState_t state,
                        const char* text, int* count);
  int insertFiles(void* node, struct DirEntNode* files, zqSelState_t state, const char* text, int* count);

  corrCTable_t* table_;
};
