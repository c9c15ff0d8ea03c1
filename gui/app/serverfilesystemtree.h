// The tree of what the server keeps of the query node: its file spaces
// and, below them, the directories and files of which backup versions
// exist, read from the server when a node is opened. The restore window
// asks for active versions, or active and inactive ones, optionally as of
// a point in time; the file space delete window uses only the file spaces.
#pragma once

#include <string>

#include "corrstable.h"
#include "date.h"
#include "filesystemtree.h"

struct Sess_o;

// Which versions the backup queries ask for and their upper date.
struct serverTreeQueryAttr_t {
  uint8_t queryState;  // 1 active, 2 inactive, any other value both
  zqDate_t pointInTime;  // all zero: none
};

class DcgServerFileSystemTree : public DcgFileSystemTree {
 public:
  DcgServerFileSystemTree(Sess_o* session, cliFuncState_t operation);
  ~DcgServerFileSystemTree() override;

  int cgGetNodeEntries(void* node, unsigned char what) override;
  // A selected machine is replaced by its file spaces.
  int cgPrepareNodesForOperation() override;
  // fs: the entry's access name; 128 when it does not fit.
  int cgAppendVol(void* node, char* fs, void** entry) override;

  virtual corrSTable_t* cgGetCorrTable() { return table_; }
  virtual int cgGetFileEntries(void* node, unsigned char what);
  virtual int cgGetFilespaceEntries(void* machine);
  virtual DcgBaseNode* cgCreateVolNode(_CorrSInfo* entry, zqSelState_t state);
  using DcgFileSystemTree::cgCreateVolNode;
  virtual void cgSetQueryAttributes(serverTreeQueryAttr_t attr);

  // Objects of the last read left out because the server's name did not
  // fit this client or held a delimiter inside one name part.
  int cgGetRejectedCount() const { return rejected_; }

 protected:
  // The object names as the server sent them are checked before a node is
  // made: the high-level part must be the one asked for (queried), the
  // low-level part the delimiter and one name that fits a node.
  enum class NameCheck { Take, Skip, Reject };
  NameCheck checkName(const char* queried, const char* hl, const char* ll);
  // One name part without its delimiter: present, free of the delimiter,
  // not a step to this or the parent directory, and short enough for a node.
  static bool plainName(const char* name);
  // The next answer of a backup query, or of an archive query when
  // description is given (with the copy's description and file space);
  // answers the verb layer refuses are counted as left out. The buffers
  // hold kNameRead bytes.
  int readAnswer(char* hl, char* ll, Attrib* attrib, ServerAttrib* sa, char* description = nullptr,
                 uint32_t* fsID = nullptr);
  // A name field never exceeds a verb's 16-bit length: the verb layer hands
  // over whatever the server sent and the checks, not a cut, decide.
  static constexpr size_t kNameRead = 65536;
  // Tells the user once, after a read, how many objects were left out.
  void reportRejected();
  // What every read of a node's entries starts from: the selection its
  // entries inherit, the node's path (the load callback told), and the
  // file space's number. 0, 102 without a table, or the path's code.
  struct ReadStart {
    zqSelState_t state = zqSelNone;
    char fs[CG_FS_ROOM] = "";
    char hl[CG_HL_ROOM] = "";
    std::string text;
    uint32_t fsID = 0;
  };
  int beginRead(void* node, ReadStart& start);
  // The answers of a file query of the directory queried, as node's files
  // in the order answered; the stream is read to its end whatever happens.
  // description given: archive answers. stopAny: any non-zero answer of the
  // load callback stops the insertions, else only 101.
  int readFiles(void* node, const char* queried, zqSelState_t state, const std::string& text, int* count,
                char* description, bool stopAny);
  // Display text of a read and the load callback's first call.
  std::string announce(const char* fs, const char* hl);
  // The load callback after an insertion: its answer.
  int progress(const std::string& text, int* count);
  // Copies a later version's attributes into a directory node that
  // already stands for that name.
  static void mergeLater(DcgBaseNode* r, const Attrib& attrib, const ServerAttrib& sa);
  bool actingForOther();

  Sess_o* session_;
  uint8_t queryState_ = 1;
  nfDate pointInTime_{};
  corrSTable_t* table_;
  int rejected_ = 0;

 private:
  int browseDirectories(void* node, uint32_t fsID, zqSelState_t state, const std::string& text, int* count);
  int queryDirectories(void* node, fileSpec_t* spec, zqSelState_t state, const std::string& text, int* count);
  int queryFiles(void* node, fileSpec_t* spec, zqSelState_t state, const std::string& text, int* count);
};
