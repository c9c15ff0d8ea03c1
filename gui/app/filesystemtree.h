// The common base of the file trees (local machine, server backup versions,
// server archive copies): lazy loading of a node's entries, the node
// factories, the tri-state selection rules, the walk that turns the
// selection into file specs for the engine, and the search of a node by
// path.
// A derived tree says how a node's entries are read (cgGetNodeEntries) and
// how a file-space node names its file space (cgAppendVol).
#pragma once

#include <vector>

#include "basetree.h"

struct fileSpec_t;
class DcgBaseController;

// Room of the name parts that cgGetFilespacePath fills, terminator
// included: the file-space part, the directory part, the file name.
enum {
  CG_FS_ROOM = 1024,
  CG_HL_ROOM = 1025,
  CG_LL_ROOM = 1024,
  CG_QUALIFIED_ROOM = 2048,
  RC_TREE_LOADING = 144,  // a load of this tree is already running
};

// Buffer for cgGetNodeRelevantPath: file-space part and directory part.
constexpr int CG_RELEVANT_PATH_ROOM = CG_FS_ROOM + CG_HL_ROOM;

typedef int (*cgLoadCallback_t)(char* path, int count, void* data);

class DcgFileSystemTree : public DcgBaseTree {
 public:
  explicit DcgFileSystemTree(cliFuncState_t operation);
  ~DcgFileSystemTree() override;

  int cgGetNodeRelevantPath(void* node, char* buf) override;
  int cgLoadNode(void* node, zqBool_t applyFilter, zqBool_t directoriesOnly) override;
  int cgGetQualifiedName(void* node, zqBool_t flag, char* buf) override;
  void cgPropagateSelectionChangeDown(void* node, zqSelState_t state) override;
  void cgPropagateSelectionChangeUp(void* node, zqSelState_t state) override;

  virtual zqBool_t cgNodeIsFiltered(void* node);
  // Splits a node's name into the file-space part (fs, CG_FS_ROOM), the
  // directory path (hl, CG_HL_ROOM) and the file name (ll, CG_LL_ROOM, left
  // as given unless the node is a file; may be null for a non-file);
  // *entry (may be null) gets the file-system entry of the file space.
  // 0 or 128 for a name too long.
  virtual int cgGetFilespacePath(void* node, zqBool_t flag, char* fs, char* hl, char* ll, void** entry);
  // Fills spec (may be null) with the node's three name parts: 0, 128, or 102.
  virtual int cgGetAsFileSpec(void* node, fileSpec_t* spec, unsigned char* type, void** entry);
  virtual int cgGetVolIdentifier(void* node, void** entry);
  // what: bit 1 directories (children), bit 2 files (pets).
  virtual int cgGetNodeEntries(void* node, unsigned char what);
  virtual DcgBaseNode* cgCreateVolNode(char* name, zqSelState_t state);
  virtual DcgBaseNode* cgCreateDirNode(char* name, Attrib* attrib, ServerAttrib* serverAttrib, zqBool_t collapsable,
                                       zqSelState_t state);
  virtual DcgBaseNode* cgCreateFileNode(char* name, Attrib* attrib, ServerAttrib* serverAttrib, zqSelState_t state);
  virtual DcgBaseNode* cgCreateLocalNode(char* name, zqSelState_t state);
  virtual DcgBaseNode* cgCreateRemovableNode(char* name, zqSelState_t state);
  virtual DcgBaseNode* cgCreateNetworkNode(char* name, zqSelState_t state);
  virtual DcgBaseNode* cgCreateMachineNode(char* name, zqSelState_t state);
  // 1 and the next selected node in *cursor (null: start at the root), or 0.
  // resolve TRUE: a selected directory is replaced by its selected contents.
  virtual int cgGetNextSelection(void** cursor, zqBool_t resolve);
  virtual void* cgGetNodeFromDir(char* dir, void* start);
  virtual int cgIsNodeExcluded(void* node);
  virtual void cgRegisterCallback(cgLoadCallback_t callback, void* data);
  virtual void cgSetController(DcgBaseController* controller);
  virtual void* cgAddMissingDirs(void* node, char* path, zqBool_t* created, zqBool_t markLoaded);
  virtual int cgPrepareNodesForOperation();
  virtual int cgSetMountListP(DcgMachineNode* machine, int pool);
  virtual mountEntry_t* cgGetMountListP();
  virtual int cgFindSelectionInChildren(void** node, zqBool_t withPets, zqBool_t resolve);
  virtual int cgFindSelectionInPets(void** node);
  virtual int cgAppendVol(void* node, char* fs, void** entry);
  virtual int cgAppendDir(void* node, char* hl);
  virtual int cgAppendFile(void* node, char* ll);
  virtual void* cgIsDirUnique(void* node, char* name);

  int cgIsSelMatching();

  int cgGetNamePool() const { return namePool_; }
  DcgBaseController* cgGetController() const { return controller_; }

 protected:
  // Shared by the factories: a record of type R in the name pool's terms,
  // or null. Defined in filesystemtree.cpp and instantiated there for the
  // four record types below, so a derived tree's factory links in every
  // build type; another record type needs its own line there.
  template <class R>
  R* newRecord(uint8_t type, const char* name, uint32_t flags, zqSelState_t state, const Attrib* attrib,
               const ServerAttrib* serverAttrib);
  // The entry word of a file-space record.
  static void* entryOf(DcgBaseNode* record);

  cliFuncState_t fsOperation_;
  int namePool_;
  int loading_ = 0;
  cgLoadCallback_t loadCallback_ = nullptr;
  void* callbackData_ = nullptr;
  DcgBaseController* controller_ = nullptr;

 private:
  int readEntries(void* node, zqBool_t applyFilter, zqBool_t directoriesOnly);
  void dropEntriesOfFailedRead(S_TreeLink* node, const std::vector<S_TreeLink*>& inserted);
  int examine(void** n, zqBool_t resolve);
  void* findInContainer(void* container, bool scanOwnList, char* dir, char* wanted, void** best, size_t* bestLen);
};

extern template DcgBaseNode* DcgFileSystemTree::newRecord<DcgBaseNode>(uint8_t, const char*, uint32_t, zqSelState_t,
                                                                       const Attrib*, const ServerAttrib*);
extern template DcgFileSpaceNode* DcgFileSystemTree::newRecord<DcgFileSpaceNode>(uint8_t, const char*, uint32_t,
                                                                                 zqSelState_t, const Attrib*,
                                                                                 const ServerAttrib*);
extern template DcgMachineNode* DcgFileSystemTree::newRecord<DcgMachineNode>(uint8_t, const char*, uint32_t,
                                                                             zqSelState_t, const Attrib*,
                                                                             const ServerAttrib*);
extern template DcgDescriptionNode* DcgFileSystemTree::newRecord<DcgDescriptionNode>(uint8_t, const char*, uint32_t,
                                                                                     zqSelState_t, const Attrib*,
                                                                                     const ServerAttrib*);
