// The archive tree's whole-file-space build (one archive query answers
// every copy of a file space, the tree is made from the answers) at 10^4,
// 10^5 and 10^6 copies, in two shapes: 10^4 directories whatever the
// count, and 100 copies a directory. The answers come from a scripted
// transport inside the process, so that the server's cost stays out.
// Beside it, in the same rounds, the bare reader of the same answer stream
// (what any build must do), and the build as first described (the list
// sorted by description and path, each new path found by scanning the
// children of every directory on the way) for comparison. Prints the
// nanoseconds and the peak bytes per copy; neither should grow with the
// copies.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "archiveverbs.h"
#include "attrib.h"
#include "heap.h"
#include "linkedlist.h"
#include "login.h"
#include "objectname.h"
#include "optobject.h"
#include "queryresp.h"
#include "serverrtrvfilesystemtree.h"
#include "session.h"
#include "sidebyside.h"
#include "txnverbs.h"
#include "verbframe.h"

int gsLoginCallback(unsigned, loginStruct_t*) { return RC_ABORT_BY_USER; }

namespace {

constexpr int kDescriptions = 4;
const char* const kDescription[kDescriptions] = {"daily", "monthly", "weekly", "year end"};

void put2(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
void put4(unsigned char* p, uint32_t v) {
  put2(p, v >> 16);
  put2(p + 2, v & 0xFFFF);
}

// A verb of a fixed part and variable fields, written into a buffer.
struct Verb {
  unsigned char* b;
  size_t fixed, var = 0;
  Verb(unsigned char* buf, unsigned code, size_t fixedLen) : b(buf), fixed(fixedLen) {
    std::memset(b, 0, fixedLen);
    b[2] = static_cast<unsigned char>(code);
    b[3] = 0xA5;
  }
  Verb& field(size_t pairAt, const void* data, size_t len) {
    put2(b + pairAt, static_cast<unsigned>(var));
    put2(b + pairAt + 2, static_cast<unsigned>(len));
    std::memcpy(b + fixed + var, data, len);
    var += len;
    return *this;
  }
  Verb& text(size_t pairAt, const std::string& s) { return field(pairAt, s.data(), s.size()); }
  size_t done() {
    put2(b, static_cast<unsigned>(fixed + var));
    return fixed + var;
  }
};

// What the scripted transport answers next: the file-space table, or the
// copies of one archive query, then the end of the transaction.
struct Script {
  enum { FileSpaces, Copies } kind = FileSpaces;
  int copies = 0, dirs = 1, next = 0;
  bool ended = false;
  std::vector<unsigned char> record;
};

int sendVerb(Sess_o*, const unsigned char*) { return 0; }

int recvVerb(Sess_o* s, unsigned char* buf, uint32_t) {
  auto* sc = static_cast<Script*>(s->sessGetClientUseP(s));
  if (sc->ended) return -50;
  const unsigned char ins[7] = {0x07, 0xE8, 3, 14, 9, 0, 0};
  if (sc->kind == Script::FileSpaces && sc->next == 0) {
    sc->next = 1;
    unsigned char info[8] = {};
    Verb(buf, VB_FSQryResp, 53).text(4, "/data").field(16, info, 8).text(12, "EXT4").done();
    put4(buf + 8, 1);
    buf[20] = '/';
    return 0;
  }
  if (sc->kind == Script::Copies && sc->next < sc->copies) {
    int i = sc->next++;
    // Copies of a directory come together, as the server answers in name
    // order; the directories lie side by side at the top of the file space.
    int perDir = (sc->copies + sc->dirs - 1) / sc->dirs;
    int d = i / perDir;
    char hl[40], ll[24];
    std::snprintf(hl, sizeof hl, "/dir%06d/", d);
    std::snprintf(ll, sizeof ll, "file%07d", i);
    Verb v(buf, VB_ArchQryResp, 69);
    v.text(9, hl).text(13, ll).text(60, kDescription[i % kDescriptions]).field(65, sc->record.data(),
                                                                              sc->record.size());
    put4(buf + 4, 1);
    buf[8] = 1;
    put4(buf + 33, static_cast<uint32_t>(i + 1));
    std::memcpy(buf + 46, ins, 7);
    std::memcpy(buf + 53, ins, 7);
    v.done();
    return 0;
  }
  sc->ended = true;
  Verb(buf, VB_EndTxn, 6).done();
  buf[4] = 1;
  return 0;
}

// The build as first described: the list sorted, each path found by
// scanning the children on its way, through the tree's own operations.
class FirstTree : public DcgServerRtrvFileSystemTree {
 public:
  using DcgServerRtrvFileSystemTree::DcgServerRtrvFileSystemTree;
  int cgAddArchiveItemsToTree(void* fsNode, LinkedList_t* list, zqSelState_t state, zqBool_t) override {
    llSortList(list, cgArchiveItemCmp, nullptr);
    const char *desc = nullptr, *path = nullptr;
    void *prevDesc = nullptr, *parent = nullptr, *dir = nullptr;
    for (llNode_t* i = llGetNextItem(list, nullptr); i; i = llGetNextItem(list, i)) {
      auto* item = static_cast<cgArchiveItem_t*>(llGetData(list, i));
      if (!desc || std::strcmp(desc, item->description)) {
        desc = item->description;
        path = nullptr;
        DcgBaseNode* r = cgCreateDescriptionNode(item->description, state, 0, nullptr);
        parent = prevDesc = prevDesc ? cgInsSibling(prevDesc, r) : cgInsChild(fsNode, r);
      }
      if (!path || std::strcmp(path, item->path)) {
        path = item->path;
        zqBool_t created = bFalse;
        dir = cgAddMissingDirs(parent, item->path, &created, bTrue);
      }
      if (item->kind == ATTR_KIND_DIR) continue;
      cgInsPet(dir ? dir : parent, cgCreateFileNode(item->name, item->attrib, item->serverAttrib, state));
    }
    return 0;
  }
};

struct Bench {
  optionObject* opt = nullptr;
  Sess_o* s = nullptr;
  Script script;

  Bench() {
    zqCoreInit();
    opt = new_optionObject(ctGUIBackup, nullptr);
    optionObjectP = opt;
    s = new_SessionObject(optGetOptionP(opt));
    s->sessSetUint8(s, sfServerCodeSet, 21);
    s->sessSendVerb = sendVerb;
    s->sessRecvVerb = recvVerb;
    s->sessSetClientUseP(s, &script);
    Attrib a{};
    a.platform = ATTR_PLATFORM_CODE;
    a.layout = 1;
    a.size = pkMake64(4096);
    a.typeFlags = ATTR_KIND_FILE | ATTR_SUB_PLAIN | ATTR_TYPE_KNOWN;
    a.dep.version = 2;
    a.dep.mode = 0100644;
    script.record.resize(ATTR_WIRE_SIZE);
    AttribToNet(script.record.data(), &a);
    AttribDepToNetDep(script.record.data() + ATTR_WIRE_GENERIC, &a.dep);
  }
  ~Bench() {
    delete_SessionObject(s);
    delete_optionObject(opt);
    optionObjectP = nullptr;
    zqCoreCleanUp();
  }

  void copies(int n, int dirs) {
    script.kind = Script::Copies;
    script.copies = n;
    script.dirs = dirs;
    script.next = 0;
    script.ended = false;
  }

  // A tree with the file space /data loaded into its table: the file-space
  // node, the build not run yet.
  template <class Tree>
  std::pair<Tree*, void*> tree() {
    auto* t = new Tree(s, cliRetrieve);
    script.kind = Script::FileSpaces;
    script.next = 0;
    script.ended = false;
    t->cgGetCorrTable()->ctGetTable(t->cgGetCorrTable());
    _CorrSInfo* e = t->cgGetCorrTable()->ctGetNextItem(t->cgGetCorrTable(), nullptr);
    void* machine = t->cgInsSibling(nullptr, t->cgCreateMachineNode(const_cast<char*>("NODE1"), zqSelNone));
    void* fs = t->cgInsChild(machine, t->cgCreateVolNode(e, zqSelNone));
    return {t, fs};
  }

  template <class Tree>
  double build(int n, int dirs) {
    auto [t, fs] = tree<Tree>();
    copies(n, dirs);
    double ns = bench::timeNs([&] { t->cgBuildV2DescrTree(fs, bFalse); });
    delete t;
    return ns / n;
  }

  double read(int n, int dirs) {
    copies(n, dirs);
    fileSpec_t* spec = fmNewFileSpec("", "*", "*");
    fmSetfsID(spec, 1);
    std::vector<char> hl(65536), ll(65536), desc(65536);
    Attrib a{};
    ServerAttrib sa{};
    double ns = bench::timeNs([&] {
      cuBeginTxn(s);
      cuArchQry(s, "NODE1", spec, 255, 0, 0, "*", 1, nullptr, nullptr, nullptr, nullptr, "*");
      uint32_t fsID = 0;
      while (cuGetArchQryResp(s, &fsID, hl.data(), hl.size(), ll.data(), ll.size(), &a, &sa, desc.data(),
                              desc.size()) == 0) {
      }
    });
    fmDeleteFileSpec(spec);
    return ns / n;
  }

  // Peak resident bytes per copy of one build, in a process of its own.
  template <class Tree>
  double peak(int n, int dirs) {
    int fd[2];
    if (pipe(fd)) return -1;
    pid_t pid = fork();
    if (pid == 0) {
      close(fd[0]);
      auto [t, fs] = tree<Tree>();
      copies(n, dirs);
      long before = status("VmRSS:");
      { std::ofstream("/proc/self/clear_refs") << "5"; }
      t->cgBuildV2DescrTree(fs, bFalse);
      double perCopy = static_cast<double>(status("VmHWM:") - before) * 1024.0 / n;
      if (write(fd[1], &perCopy, sizeof perCopy) != sizeof perCopy) _exit(1);
      _exit(0);
    }
    close(fd[1]);
    double perCopy = -1;
    if (::read(fd[0], &perCopy, sizeof perCopy) != sizeof perCopy) perCopy = -1;
    close(fd[0]);
    waitpid(pid, nullptr, 0);
    return perCopy;
  }
  static long status(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
      if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  Bench b;
  // "one N DIRS": a single build, for a profiler.
  if (argc == 4 && !std::strcmp(argv[1], "one")) {
    std::printf("%.0f ns per copy\n", b.build<DcgServerRtrvFileSystemTree>(std::atoi(argv[2]), std::atoi(argv[3])));
    return 0;
  }
  std::printf("%-22s %9s %11s %11s %7s %12s %13s\n", "shape", "copies", "build ns", "read ns", "ratio",
              "peak B/copy", "first ns");
  struct Shape {
    const char* name;
    int dirs(int n) const { return fixed ? 10000 : n / 100; }
    bool fixed;
  } shapes[] = {{"10^4 directories", true}, {"100 copies/directory", false}};
  // The peaks first, each in a process of its own forked before any build
  // left freed memory behind.
  const int sizes[] = {10000, 100000, 1000000};
  double peaks[2][3];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) peaks[i][j] = b.peak<DcgServerRtrvFileSystemTree>(sizes[j], shapes[i].dirs(sizes[j]));
  for (int i = 0; i < 2; ++i) {
    const Shape& sh = shapes[i];
    for (int j = 0; j < 3; ++j) {
      int n = sizes[j];
      int rounds = n >= 1000000 ? 3 : n >= 100000 ? 5 : 11;
      int dirs = sh.dirs(n);
      double peak = peaks[i][j];
      bench::Pair p = bench::sideBySide(
          rounds, [&] { return b.build<DcgServerRtrvFileSystemTree>(n, dirs); }, [&] { return b.read(n, dirs); });
      double first = b.build<FirstTree>(n, dirs);
      std::printf("%-22s %9d %11.0f %11.0f %7.2f %12.0f %13.0f\n", sh.name, n, p.ours, p.ref, p.ratio, peak, first);
      std::fflush(stdout);
    }
  }
  return 0;
}
