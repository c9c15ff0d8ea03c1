// The tree of the node's archive copies on the server, grouped by their
// descriptions, for the retrieve and archive delete windows. A server that
// offers the description query lists the descriptions below the machine,
// the file spaces holding copies of a description below it, and the
// directories of those file spaces one by one as they are opened. Without
// it (or while acting for another node) opening a file space asks once for
// every copy in it and builds the description nodes with their whole
// directory trees from that one answer.
#pragma once

#include <cstdint>

#include "serverfilesystemtree.h"

struct LinkedList_t;

// The date ranges and the description pattern of the archive queries.
struct serverRtrvTreeQueryAttr_t {
  nfDate firstLow, firstHigh;    // insertion dates
  nfDate secondLow, secondHigh;  // expiration dates
  char description[256];
};

// One copy of a whole-file-space build. The first two fields are the texts
// cgArchiveItemCmp compares, as in the description query's items. The
// name and the two attribute copies lie in the tree's name pool
// (cgGetNamePool), so that the copy's file node takes them over as they
// are: a build holds each only once.
struct cgArchiveItem_t {
  char* description;  // interned
  char* path;         // the directory's path, interned ("" at the file space's top)
  char* name;         // the low-level name with its delimiter
  Attrib* attrib;
  ServerAttrib* serverAttrib;
  unsigned char kind;  // the attribute kind (ATTR_KIND_*)
};

class DcgServerRtrvFileSystemTree : public DcgServerFileSystemTree {
 public:
  DcgServerRtrvFileSystemTree(Sess_o* session, cliFuncState_t operation = cliRetrieve);
  ~DcgServerRtrvFileSystemTree() override = default;

  int cgGetNodeEntries(void* node, unsigned char what) override;
  // A selected machine and, with the description query, each selected
  // description are replaced by what they hold.
  int cgPrepareNodesForOperation() override;
  // One directory by direct queries, for the enclosing description.
  int cgGetFileEntries(void* node, unsigned char what) override;

  virtual int cgGetDescrFilespaceEntries(void* description);
  virtual int cgGetDescriptionEntries(void* machine);
  // The whole file space from one archive query; underDescription TRUE
  // keeps to the enclosing description and builds below the file space,
  // else each description becomes a node below it.
  virtual int cgBuildV2DescrTree(void* fsNode, zqBool_t underDescription);
  virtual void cgSetQueryRtrvAttributes(serverRtrvTreeQueryAttr_t attr);
  // A null date gives zeros.
  virtual DcgBaseNode* cgCreateDescriptionNode(char* name, zqSelState_t state, unsigned char flag, nfDate* date);
  // Adds the items of a build (cgArchiveItem_t) below fsNode, grouped by
  // description, then by directory; the file nodes take over the items'
  // names and attribute copies.
  virtual int cgAddArchiveItemsToTree(void* fsNode, LinkedList_t* list, zqSelState_t state,
                                      zqBool_t underDescription);
  // buf (256 bytes, may be null) receives the nearest description at or
  // above node, else the any-match pattern; *flag (may be null) its flag.
  virtual int cgGetDescription(void* node, char* buf, unsigned char* flag);

  // 1 when the description query may not be used directly.
  int UseV2Query();
  // Orders two list items (llNode_t) by their data's first text, then by
  // its second: the compare routine of the list sorts here.
  static int cgArchiveItemCmp(const void* a, const void* b, void* user);

  int cgDescriptionsSupported() const { return descriptionsSupported_; }

 private:
  int queryDirectories(void* node, fileSpec_t* spec, zqSelState_t state, const std::string& text, int* count);
  int queryFiles(void* node, fileSpec_t* spec, zqSelState_t state, const std::string& text, int* count);
  int query(fileSpec_t* spec, uint8_t objType, const char* owner, const nfDate* a, const nfDate* b, const nfDate* c,
            const nfDate* d, const char* description);
  // The checks of a whole-file-space answer: 1 take, 0 leave out quietly
  // (the file space's own directory), -1 refuse.
  int checkBuildAnswer(const char* hl, const char* ll, const char* description);

  nfDate firstLow_{}, firstHigh_{};
  nfDate secondLow_{}, secondHigh_{};
  char description_[256] = {};
  int descriptionsSupported_ = 0;
};
