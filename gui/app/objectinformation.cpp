// What the information window shows of a node.

#include "objectinformation.h"

#include <cstring>

#include "appstate.h"
#include "attrib.h"
#include "corrctable.h"
#include "corrstable.h"
#include "date.h"
#include "filesystemtree.h"
#include "nls.h"
#include "numfmt.h"
#include "policyobject.h"
#include "queryresp.h"
#include "serverfilesystemtree.h"
#include "session.h"
#include "soup.h"

namespace {

// Turns one tree node into the display texts of the information window. The constructor runs
// cgFillObjectInfo, which resets the fields to "-" and then fills in what the node's type and
// attribute blocks provide. File spaces branch off to cgFillVolInfo, while directories and files
// go on to path, dates and fillClass. The operation taken from the tree is shared by these steps
// and decides whether server or local data is read.
enum : unsigned {
  kMsgDirectory = 15370,
  kMsgFile = 15372,
  kMsgLocalGroup = 15672,
  kMsgRemovable = 15375,
  kMsgNetwork = 15374,
  kMsgMachine = 15376,
  kMsgDescription = 15359,
  kMsgCapacity = 15678,
  kMsgFileSystemType = 15679,
};

constexpr int kSizeWidth = 12, kCapacityWidth = 35;

// Cuts to N - 1 bytes and always terminates, so a 51-byte field keeps at most 50. A null source
// gives an empty text, not "-".
template <size_t N>
void put(char (&dst)[N], const char* src) {
  size_t n = src ? strnlen(src, N - 1) : 0;
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

template <size_t N>
void putMessage(char (&dst)[N], unsigned msgNo) {
  const char* t = nlmessage(msgNo);
  put(dst, t ? t : "-");
}

template <size_t N>
void putDate(char (&dst)[N], const nfDate& d) {
  char text[DATE_TIME_TEXT_SIZE] = "";
  put(dst, dateNfDateToString(&d, text));
}

// The answer also picks the type fs->entry is cast to in cgFillVolInfo, so an operation listed
// here needs trees whose entries are _CorrSInfo.
bool serverTree(int operation) {
  return operation == cliArchiveDelete || operation == cliRestore || operation == cliRetrieve;
}

PolicyObject* currentPolicy() {
  DcgAppState* state = soupAppState();
  Sess_o* s = state ? state->cgGetCurrentSession() : nullptr;
  return s ? s->sessGetPolicy(s) : nullptr;
}

}  // namespace

DcgObjectInformation::DcgObjectInformation(DcgBaseNode* node, void* item, DcgFileSystemTree* tree) {
  cgFillObjectInfo(node, item, tree);
}

void DcgObjectInformation::cgFillObjectInfo(DcgBaseNode* node, void* item, DcgFileSystemTree* tree) {
  // Set before anything else because fillClass and cgFillVolInfo read it.
  operation = tree ? tree->cgGetOperationType() : kNoTree;
  name = "-", mgmtClass = "-";
  for (char* t : {fullName, kindText, sizeText, modTime, accTime, serverDate}) std::strcpy(t, "-");
  if (!node) return;
  // Borrowed, not copied: the node's name must outlive its use here.
  name = node->name ? node->name : "-";
  switch (node->type) {
    case NODE_FILESPACE: cgFillVolInfo(node, tree); return;
    case NODE_DIRECTORY: putMessage(kindText, kMsgDirectory); break;
    case NODE_FILE:
      putMessage(kindText, kMsgFile);
      if (node->attrib) {
        char size[numMegKBBufSize(kSizeWidth)] = "";
        put(sizeText, numFormatUint64ToMegKB(node->attrib->size, size, kSizeWidth));
      }
      break;
    // Groups, machines and descriptions stop here with only name and kind.
    case NODE_LOCAL_GROUP: putMessage(kindText, kMsgLocalGroup); return;
    case NODE_REMOVABLE_GROUP: putMessage(kindText, kMsgRemovable); return;
    case NODE_NETWORK_GROUP: putMessage(kindText, kMsgNetwork); return;
    case NODE_MACHINE: putMessage(kindText, kMsgMachine); return;
    case NODE_DESCRIPTION: putMessage(kindText, kMsgDescription); return;
    default: return;
  }
  if (tree && item) {
    char path[CG_RELEVANT_PATH_ROOM] = "";
    if (tree->cgGetNodeRelevantPath(item, path) == 0) put(fullName, path);
  }
  if (node->serverAttrib && serverTree(operation)) putDate(serverDate, node->serverAttrib->insDate);
  if (node->attrib) {
    nfDate d{};
    // The last argument selects the time: 1 fills modTime, 3 below fills accTime.
    fioAttrToNfdate(node->attrib, &d, 1);
    putDate(modTime, d);
    fioAttrToNfdate(node->attrib, &d, 3);
    putDate(accTime, d);
  }
  fillClass(node);
}

// Server objects carry the number of their class in the set of the node
// acted for; local ones the class their include statement bound.
void DcgObjectInformation::fillClass(DcgBaseNode* node) {
  PolicyObject* policy = currentPolicy();
  if (!policy || !node->attrib) return;
  const char* found = nullptr;
  if (operation != cliBackup && operation != cliIncrByDate && operation != cliArchive) {
    found = policy->psqGetMCName(policy, node->attrib->classNumber, 1);
  } else if (attrGetBindResult(node->attrib) != BIND_EXCLUDED) {
    // An excluded object has no bound class to look up: an archive shows the class psqGetMC
    // returns instead, and a backup keeps found null and so shows "-".
    found = policy->psqGetMCName(policy, node->attrib->classNumber, 0);
  } else if (operation == cliArchive) {
    const pmMgmtClass* mc = policy->psqGetMC(policy, "", 0);
    found = mc ? mc->name : nullptr;
  }
  mgmtClass = found && found[0] ? found : "-";
}

void DcgObjectInformation::cgFillVolInfo(DcgBaseNode* node, DcgFileSystemTree* tree) {
  // Callable directly, so the type is checked before the downcast. It resets no texts and uses the
  // operation already stored, not the tree's.
  auto* fs = node && node->type == NODE_FILESPACE ? static_cast<DcgFileSpaceNode*>(node) : nullptr;
  if (!fs || !fs->entry) return;
  char text[256] = "";
  if (!serverTree(operation)) {
    auto* entry = static_cast<_CorrCInfo*>(fs->entry);
    nlsnprintf(text, sizeof text, kMsgFileSystemType, entry->fsType ? entry->fsType : "");
    put(kindText, text);
    char capacity[numMegKBBufSize(kCapacityWidth)] = "", percent[32] = "";
    const char* c = numFormatUint64ToMegKB(entry->capacity, capacity, kCapacityWidth);
    const char* p = numFormatUint32ToString(entry->percentUsed, percent, sizeof percent, 0);
    nlsnprintf(text, sizeof text, kMsgCapacity, c ? c : "", p ? p : "");
    put(sizeText, text);
    return;
  }
  // A null tree or one of another class gives null here, which leaves the texts as they were.
  auto* server = dynamic_cast<DcgServerFileSystemTree*>(tree);
  corrSTable_t* table = server ? server->cgGetCorrTable() : nullptr;
  if (!table) return;
  auto* entry = static_cast<_CorrSInfo*>(fs->entry);
  const char* type = table->ctGetFilespaceType(table, entry);
  nlsnprintf(text, sizeof text, kMsgFileSystemType, type ? type : "");
  put(kindText, text);
  nfDate done = table->ctGetBackCompleteDate(table, entry);
  // Minus infinity marks a file space without a completed backup, whose date stays "-".
  nfDate never{};
  dateSetMinusInfinite(&never);
  if (dateCmp(&done, &never) != 0) putDate(serverDate, done);
}
