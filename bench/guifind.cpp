// The find results and the find dialog's search over 10^5 files:
//
//   sort     10^5 results from anywhere in a tree ordered by each field, as
//            the results window orders them (handles compared with the
//            tree at hand, paths built once per result); beside
//            std::stable_sort of the same records by a key made once per
//            record (the field, then the name; the path alone). For the path the order as described is shown too: two
//            paths built per comparison.
//   search   a search of a tree of 10^5 files (1000 directories of 100, all
//            read) with the progress window shown and its Stop button live,
//            on a private Xvfb; beside the same search without a progress
//            routine and with a yield that draws nothing. The search as
//            described, which redraws the labels and the display every
//            tenth file, is shown too. The aim: at least 0.8 of the
//            reference's files per second.
//
// Prints nanoseconds per result or file and the median ratio of each pair.
//
//   bench_guifind [files [rounds]]     (default 100000, 5)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "attrib.h"
#include "basedataserver.h"
#include "filesystemtree.h"
#include "filterengine.h"
#include "finddialog.h"
#include "heap.h"
#include "installwindows.h"
#include "messagebox.h"
#include "motifapplication.h"
#include "motiflabel.h"
#include "motiflineform.h"
#include "motifmessage.h"
#include "motifstore.h"
#include "msgrepo.h"
#include "queryresp.h"
#include "sidebyside.h"
#include "sortnode.h"
#include "soup.h"
#include "xvfb.h"
#include "zqvapplication.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_guifind: %s\n", what.c_str());
  std::exit(1);
}

class MemTree : public DcgFileSystemTree {
 public:
  MemTree() : DcgFileSystemTree(cliRestore) {}
  int cgGetNodeEntries(void*, unsigned char) override { return 0; }
};

void loaded(DcgBaseNode* r) { r->flags |= NODE_LOADED | NODE_DIRS_LOADED | NODE_FILES_LOADED | NODE_VISIBLE; }

// A file space of directories of perDir files each, in shuffled order,
// with sizes, times and backup dates; every file a search match.
struct Tree {
  MemTree tree;
  void* fs = nullptr;
  std::vector<void*> files;
  Tree(int count, int perDir) {
    std::mt19937 rng(7);
    DcgBaseNode* root = tree.cgCreateVolNode(const_cast<char*>("/home"), zqSelNone);
    loaded(root);
    fs = tree.cgInsSibling(nullptr, root);
    std::vector<int> dirs(static_cast<size_t>((count + perDir - 1) / perDir));
    for (size_t i = 0; i < dirs.size(); ++i) dirs[i] = static_cast<int>(i);
    std::shuffle(dirs.begin(), dirs.end(), rng);
    void* prevDir = nullptr;
    for (int d : dirs) {
      char name[32];
      std::snprintf(name, sizeof name, "/dir%05d", d);
      Attrib a{};
      a.typeFlags = ATTR_KIND_DIR;
      DcgBaseNode* r = tree.cgCreateDirNode(name, &a, nullptr, bTrue, zqSelNone);
      loaded(r);
      void* dir = prevDir ? tree.cgInsSibling(prevDir, r) : tree.cgInsChild(fs, r);
      prevDir = dir;
      void* prev = nullptr;
      for (int i = 0; i < perDir; ++i) {
        unsigned v = static_cast<unsigned>(rng());
        std::snprintf(name, sizeof name, "/f%08x", v);
        Attrib fa{};
        fa.typeFlags = ATTR_KIND_FILE;
        fa.size = U64toI64(v % 100000);
        fa.dep.mtime = 1600000000 + (v % 10000000);
        fa.dep.atime = 1600000000 + (v / 7 % 10000000);
        ServerAttrib sa{};
        sa.insDate.year[0] = 2024 >> 8, sa.insDate.year[1] = 2024 & 0xff;
        sa.insDate.mon = static_cast<unsigned char>(1 + v % 12), sa.insDate.day = static_cast<unsigned char>(1 + v % 28);
        sa.insDate.hour = static_cast<unsigned char>(v % 24);
        DcgBaseNode* f = tree.cgCreateFileNode(name, &fa, &sa, zqSelNone);
        f->flags |= NODE_VISIBLE | NODE_MATCH;
        void* h = prev ? tree.cgInsSibling(prev, f) : tree.cgInsPet(dir, f);
        prev = h;
        files.push_back(h);
      }
    }
  }
};

// The path the results show and sort by, built as the list view builds it.
std::string pathOf(DcgBaseTree& t, void* node) {
  std::vector<const char*> parts;
  for (void* n = node; n; n = t.cgGetParent(n)) {
    const char* name = t.cgGetNodeName(n);
    if (name && std::strcmp(name, "/")) parts.push_back(name);
  }
  std::string path;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) path += *it;
  return path;
}

// The path order as described: the base's comparison of handles, which
// builds both paths for every comparison.
struct PathPerComparison : DSortNodeClass {
 protected:
  bool sortHandles() override { return SortBaseClass::sortHandles(); }
};

double sortResults(Tree& t, DSortNodeClass& sorter, DSortNodeSortingItem field) {
  SortBaseMode mode{0, field};
  sorter.compareByHandle = 1;
  return bench::timeNs([&] {
           for (void* h : t.files) sorter.cgAddNode(h);
           sorter.cgSortCustomList(&t.tree, &mode);
           while (sorter.cgGetNextNode()) {
           }
         }) /
         static_cast<double>(t.files.size());
}

// The reference: the records' key for the field made once, then one sort.
double sortReference(Tree& t, DSortNodeSortingItem field) {
  return bench::timeNs([&] {
           struct Keyed {
             std::string text;
             int64_t number;
             void* handle;
           };
           std::vector<Keyed> v;
           v.reserve(t.files.size());
           for (void* h : t.files) {
             DcgBaseNode* r = t.tree.cgGetDataItem(h);
             // Ties go by the name, as the results' order has it.
             Keyed k{r->name, 0, h};
             switch (field) {
               case SORT_BY_SIZE: k.number = static_cast<int64_t>(I64toU64(r->attrib->size)); break;
               case SORT_BY_MODIFIED: k.number = r->attrib->dep.mtime; break;
               case SORT_BY_ACCESSED: k.number = r->attrib->dep.atime; break;
               case SORT_BY_SERVER_DATE:
                 k.number = static_cast<int64_t>(makeday(&r->serverAttrib->insDate)) * 24 + r->serverAttrib->insDate.hour;
                 break;
               case SORT_BY_PATH: k.text = pathOf(t.tree, h); break;
               default: break;
             }
             v.push_back(std::move(k));
           }
           std::stable_sort(v.begin(), v.end(), [](const Keyed& a, const Keyed& b) {
             return a.number != b.number ? a.number < b.number : a.text < b.text;
           });
         }) /
         static_cast<double>(t.files.size());
}

// The search as described: labels and the whole display at every report.
struct EveryReport {
  MotifApplication* app;
  MotifLabel* labels[3];
  static zqBool_t cb(char* dir, unsigned examined, unsigned matched, void* data) {
    auto* e = static_cast<EveryReport*>(data);
    char line[200];
    std::snprintf(line, sizeof line, " Directory: %s ", dir);
    e->labels[0]->setLabel(line);
    std::snprintf(line, sizeof line, " Objects examined: %u ", examined);
    e->labels[1]->setLabel(line);
    std::snprintf(line, sizeof line, " Objects found: %u ", matched);
    e->labels[2]->setLabel(line);
    e->app->ProcessAllEventsAndReturn();
    e->app->Update(1);
    return bTrue;
  }
};

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (count < 100 || rounds < 1) fail("usage: bench_guifind [files >= 100 [rounds]]");
  if (zqCoreInit() != 0) fail("core");
  {
    Tree t(count, 1000);
    std::printf("sort %d find results (ns per result)\n", count);
    const struct {
      DSortNodeSortingItem field;
      const char* name;
    } fields[] = {{SORT_BY_NAME, "name"},         {SORT_BY_SIZE, "size"}, {SORT_BY_MODIFIED, "modified"},
                  {SORT_BY_ACCESSED, "accessed"}, {SORT_BY_SERVER_DATE, "backup date"}, {SORT_BY_PATH, "path"}};
    for (const auto& f : fields) {
      DSortNodeClass sorter;
      bench::Pair p = bench::sideBySide(
          rounds, [&] { return sortResults(t, sorter, f.field); }, [&] { return sortReference(t, f.field); });
      std::printf("  %-12s ours %8.0f  reference %8.0f  ratio %.2f\n", f.name, p.ours, p.ref, p.ratio);
    }
    PathPerComparison described;
    double once = sortResults(t, described, SORT_BY_PATH);
    std::printf("  %-12s as described (two paths per comparison) %8.0f\n", "path", once);
  }

  // The search, on an Xvfb of its own.
  std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  fs::path work = base + "/zqbench-find-" + std::to_string(getpid());
  fs::create_directories(work / "home");
  setenv("HOME", (work / "home").c_str(), 1);
  zqgui::Xvfb x(24);
  if (!x.ok()) fail("no Xvfb: " + x.error());
  setenv("DISPLAY", x.display().c_str(), 1);
  ciInstallWindowMakers();
  if (nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, (work / "zqverror.log").c_str()) != 0) fail("repository");
  static int appArgc = 1;
  static char name[] = "bench_guifind";
  static char* appArgv[] = {name, nullptr};
  auto* app = new DZqvApplication(&appArgc, appArgv);
  gSoup[SOUP_APPLICATION] = app;
  MotifMessageSetFunction(dUnxTextGetCB, app);
  MotifSetStoreOps(DcgBaseDataServer::toolkitOps());
  app->setBaseDataServer(app->getDataServer());
  {
    Tree t(count, 100);
    DcgFilterEngine* filter = t.tree.cgGetFilterEngine();
    DFindDialog* dialog = DFindDialog::ciCreateFindDialog(app, nullptr, filter);
    if (!dialog) fail("no find dialog");
    app->ProcessAllEventsAndReturn();
    DcgFilterEngine shown(&t.tree), plain(&t.tree);
    for (DcgFilterEngine* e : {&shown, &plain}) {
      e->cgSetStartNode(t.fs);
      e->cgSetFileMask("*0", FILTER_MASK_WILDCARD);
    }
    const double n = static_cast<double>(count);
    bench::Pair p = bench::sideBySide(
        rounds, [&] { return bench::timeNs([&] { dialog->ciRunSearch(&shown); }) / n; },
        [&] { return bench::timeNs([&] { plain.cgDoSearch(); }) / n; });
    std::printf("search %d files (ns per file)\n", count);
    std::printf("  progress shown  ours %8.1f  without display %8.1f  ratio %.2f  (%.2f of its files per second)\n",
                p.ours, p.ref, p.ratio, 1.0 / p.ratio);

    DBaseWindow window(app, app, "DBaseWindow");
    EveryReport every{app, {}};
    for (MotifLabel*& l : every.labels) {
      l = new MotifLabel(window.getForm(), "progress", "                               ", 'L');
      *window.getForm() += l;
    }
    window.getForm()->Arrange(-2);
    window.manage();
    app->ProcessAllEventsAndReturn();
    shown.cgActivityCallback(EveryReport::cb, &every);
    bench::Pair d = bench::sideBySide(
        rounds, [&] { return bench::timeNs([&] { shown.cgDoSearch(); }) / n; },
        [&] { return bench::timeNs([&] { plain.cgDoSearch(); }) / n; });
    std::printf("  as described (display every tenth file) %8.1f  ratio %.2f  (%.2f of its files per second)\n",
                d.ours, d.ratio, 1.0 / d.ratio);
    shown.cgActivityCallback(nullptr, nullptr);
    window.unmanage();
    delete dialog;
  }
  delete app;
  gSoup[SOUP_APPLICATION] = nullptr;
  nlterm();
  zqCoreCleanUp();
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
