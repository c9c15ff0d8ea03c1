// The texts of the information window for one tree node: its name, kind,
// size, path, modification and access times, backup or archive date and
// management class, computed at construction from the node's attribute
// blocks, its tree and the current session's policy set. Every text that
// has nothing to show is "-".
#pragma once

#include "basetree.h"

class DcgFileSystemTree;

class DcgObjectInformation {
 public:
  static constexpr int kFullNameRoom = 1024, kKindRoom = 51, kSizeRoom = 57, kDateRoom = 33;
  // Operation kind without a tree.
  static constexpr int kNoTree = 10;

  // item is the node's handle in tree; either may be null.
  DcgObjectInformation(DcgBaseNode* node, void* item, DcgFileSystemTree* tree);
  virtual ~DcgObjectInformation() = default;

  void cgFillObjectInfo(DcgBaseNode* node, void* item, DcgFileSystemTree* tree);
  // The kind, size and date texts of a file-space node.
  void cgFillVolInfo(DcgBaseNode* node, DcgFileSystemTree* tree);

  int operation = kNoTree;
  const char* name = "-";
  char fullName[kFullNameRoom] = "-";
  char kindText[kKindRoom] = "-";
  char sizeText[kSizeRoom] = "-";
  const char* mgmtClass = "-";
  char modTime[kDateRoom] = "-";
  char accTime[kDateRoom] = "-";
  char serverDate[kDateRoom] = "-";

 private:
  void fillClass(DcgBaseNode* node);
};
