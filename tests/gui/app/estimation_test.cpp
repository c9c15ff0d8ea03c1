// Transfer estimation: the history kept per server address in the
// preferences store, the estimate's formulas, the counting walk over a
// tree's selection, and the estimate dialog under the test X server with
// the refresh clock in the test's hand.
#include "windowfixture.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "appstate.h"
#include "attrib.h"
#include "basedataserver.h"
#include "disktree.h"
#include "estimation.h"
#include "estimationdialog.h"
#include "filesystemtree.h"
#include "motiflabel.h"
#include "operands.h"
#include "optobject.h"
#include "restorestats.h"
#include "testshell.h"
#include "windowmakers.h"

namespace {

namespace fs = std::filesystem;

constexpr char kServer[] = "10.9.8.7";
constexpr int kMsgNoEstimate = 15662;

// A tree held in memory, every node read already: nothing to read from
// disk, and the visibility set here stays.
struct MemTree : DcgFileSystemTree {
  explicit MemTree(cliFuncState_t op = cliBackup) : DcgFileSystemTree(op) {
    root = loaded(cgInsSibling(nullptr, cgCreateVolNode(const_cast<char*>("/fs"), zqSelNone)));
  }
  void* loaded(void* node) {
    cgGetDataItem(node)->flags |= NODE_LOADED | NODE_DIRS_LOADED | NODE_FILES_LOADED;
    return node;
  }
  void* dir(void* parent, const char* name) {
    Attrib a{};
    attrSetBindResult(&a, BIND_DEFAULT);
    return loaded(cgInsChild(parent, cgCreateDirNode(const_cast<char*>(name), &a, nullptr, bTrue, zqSelNone)));
  }
  void* file(void* parent, const char* name, uint64_t size, int bind = BIND_DEFAULT) {
    Attrib a{};
    a.size = U64toI64(size);
    attrSetBindResult(&a, bind);
    return cgInsPet(parent, cgCreateFileNode(const_cast<char*>(name), &a, nullptr, zqSelNone));
  }
  void select(void* node) { cgSetSelectionState(node, zqSelSelected, bTrue); }

  void* root;
};

// Ten selected files of 2048 KB together in one directory.
struct TenFiles : MemTree {
  explicit TenFiles(cliFuncState_t op = cliBackup) : MemTree(op) {
    void* d = dir(root, "/d");
    for (int i = 0; i < 10; ++i) {
      std::string name = "/f" + std::to_string(i);
      select(file(d, name.c_str(), i ? 209715 : 209717));
    }
  }
};

class Estimation : public wintest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    gSoup[SOUP_APP_STATE] = &state;
    prefsPath = (dir / ".tavorc").string();
    prefs = std::make_unique<DcgBaseDataServer>(prefsPath.c_str());
    MotifSetStoreOps(DcgBaseDataServer::toolkitOps());
    app.setBaseDataServer(prefs.get());
    optionObjectP = new_optionObject(ctGUIBackup, nullptr);
    ASSERT_NE(optionObjectP, nullptr);
    session = new_SessionObject(optGetOptionP(optionObjectP));
    ASSERT_NE(session, nullptr);
    server(kServer);
    state.cgSetCurrentSession(session);
  }
  void TearDown() override {
    cgSetEstimationClock(nullptr);
    state.cgSetCurrentSession(nullptr);
    wintest::endSession(session);
    delete_optionObject(optionObjectP);
    optionObjectP = nullptr;
    gSoup[SOUP_APP_STATE] = nullptr;
    WindowTest::TearDown();
    prefs.reset();
  }

  void server(const std::string& address) { ASSERT_EQ(session->sessSetString(session, sfServerAddr, address.c_str()), 0); }
  void compression(bool on) { optGetOptionP(optionObjectP)->compression = on ? 1 : 0; }

  std::optional<int> storedInt(const std::string& key) {
    int v = 0;
    if (!prefs->getInt(key.c_str(), &v)) return std::nullopt;
    return v;
  }
  std::optional<double> storedDouble(const std::string& key) {
    double v = 0;
    if (!prefs->getDouble(key.c_str(), &v)) return std::nullopt;
    return v;
  }
  // The estimate of the tree; its text in *text.
  int estimate(DcgFileSystemTree& tree, std::string* text, cgEstimationProgress_t progress = nullptr,
               void* data = nullptr) {
    DcgEstimation e(&tree);
    char buf[CG_ESTIMATE_ROOM] = "x";
    int rc = e.cgCalcEstimatedTime(buf, progress, data);
    if (text) *text = buf;
    lastCount = e.cgGetSelectedCount();
    lastBytes = I64toU64(e.cgGetSelectedBytes());
    return rc;
  }

  DcgAppState state;
  Sess_o* session = nullptr;
  std::string prefsPath;
  std::unique_ptr<DcgBaseDataServer> prefs;
  unsigned lastCount = 0;
  uint64_t lastBytes = 0;
};

// One completed run handed to the history, and the four figures it leaves
// (nullopt: the key is missing).
struct PastRun {
  unsigned sent, processed;
  uint64_t bytes;
  double elapsedUs, transferUs;
  int ratio;
};
struct Figures {
  std::optional<int> transferRate, readRate;
  std::optional<double> dbTime;
  std::optional<int> ratio;
};

void expectFigures(const Figures& got, const Figures& want) {
  EXPECT_EQ(got.transferRate, want.transferRate);
  EXPECT_EQ(got.readRate, want.readRate);
  ASSERT_EQ(got.dbTime.has_value(), want.dbTime.has_value());
  // The store keeps a double to six significant digits.
  if (want.dbTime) {
    EXPECT_NEAR(*got.dbTime, *want.dbTime, 1e-5 * std::fabs(*want.dbTime));
  }
  EXPECT_EQ(got.ratio, want.ratio);
}

TEST_F(Estimation, HistoryOfOneRunStartsFromItsFigures) {
  constexpr uint64_t kTenMB = 10u << 20;
  struct Case {
    const char* what;
    PastRun run;
    Figures want;
  } cases[] = {
      // 10 MB in 10 s of transfer and 20 s in all: 1024 KB/s; objects of
      // 1 MB read in 95% of the other 10 s; the rest over 20 objects.
      {"large objects", {10, 20, kTenMB, 20e6, 10e6, 40}, {1024, 1024, 0.025, 40}},
      // 1 KB objects: reading takes under half a second, a read rate of 0.
      {"small objects", {100, 100, 100 * 1024, 2e6, 1e6, 0}, {100, 0, (1e6 - 1e6 / 1024) / 100e6, 0}},
      // Nothing sent, no transfer time: no network rate; all overhead on
      // the one object that a count of 0 stands for; a restore's -999.
      {"nothing timed", {0, 0, 2048, 3e6, 0, CG_NO_COMPRESSION_RATIO}, {std::nullopt, 0, 3.0, std::nullopt}},
      {"no bytes", {5, 5, 0, 1e6, 1e6, 10}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* suffix : {".transferRate", ".readWriteRate", ".dataBaseTime", ".compressionRatio"})
      prefs->cgDeleteItem((std::string(kServer) + suffix).c_str());
    DcgEstimation::StoreTransferRate(c.run.sent, c.run.processed, U64toI64(c.run.bytes), c.run.elapsedUs,
                                     c.run.transferUs, c.run.ratio);
    const std::string k = kServer;
    expectFigures({storedInt(k + ".transferRate"), storedInt(k + ".readWriteRate"), storedDouble(k + ".dataBaseTime"),
                   storedInt(k + ".compressionRatio")},
                  c.want);
  }
}

TEST_F(Estimation, LaterRunsAreAveragedIn) {
  const PastRun runs[] = {
      {10, 20, 10u << 20, 20e6, 10e6, 40},
      // 2048 KB/s; reading 19.5 s rounds to 19: 538 KB/s; 0.05 s an object.
      {10, 20, 10u << 20, 25e6, 5e6, -5},
      // A restore: 1025 KB/s, 512 KB/s, 0.1 s for its one object; no ratio.
      {1, 0, 1025 * 1024, 3e6, 1e6, CG_NO_COMPRESSION_RATIO},
  };
  const Figures after[] = {
      {1024, 1024, 0.025, 40},
      {(2048 + 1024) / 2, (538 + 1024) / 2, 0.0375, (-5 + 40) / 2},
      {(1025 + 1536) / 2, (512 + 781) / 2, (0.1 + 0.0375) / 2, 17},
  };
  const std::string k = kServer;
  for (size_t i = 0; i < std::size(runs); ++i) {
    SCOPED_TRACE(i);
    const PastRun& r = runs[i];
    DcgEstimation::StoreTransferRate(r.sent, r.processed, U64toI64(r.bytes), r.elapsedUs, r.transferUs, r.ratio);
    expectFigures({storedInt(k + ".transferRate"), storedInt(k + ".readWriteRate"), storedDouble(k + ".dataBaseTime"),
                   storedInt(k + ".compressionRatio")},
                  after[i]);
  }
}

// A finished restore hands over what it restored and processed (not the
// other way round) and leaves the compression figure as it was; a restore
// that ended with a message teaches nothing.
TEST_F(Estimation, ARestoreTeachesItsCountsAndTimesButNoCompression) {
  const std::string k = kServer;
  prefs->setInt((k + ".compressionRatio").c_str(), 30);
  DcgRestoreStatus s{};
  s.restored = 10;
  s.processed = 20;
  s.bytes = U64toI64(10u << 20);
  s.elapsed = 20e6;
  s.transferTime = 10e6;
  std::snprintf(s.lastMessage, sizeof s.lastMessage, "%s", "ANS1234E the session was lost");
  DcgEstimation::cgStoreTransferRate(s);
  EXPECT_FALSE(storedInt(k + ".transferRate").has_value());
  s.lastMessage[0] = '\0';
  DcgEstimation::cgStoreTransferRate(s);
  expectFigures({storedInt(k + ".transferRate"), storedInt(k + ".readWriteRate"), storedDouble(k + ".dataBaseTime"),
                 storedInt(k + ".compressionRatio")},
                {1024, 1024, 0.025, 30});
}

TEST_F(Estimation, EachServerAddressKeepsItsOwnHistoryInTheFile) {
  TenFiles tree;
  DcgEstimation::StoreTransferRate(10, 10, U64toI64(2048 * 1024), 6e6, 2e6, 20);
  server("192.0.2.55");
  std::string text;
  EXPECT_EQ(estimate(tree, &text), -1) << "no history for this server";
  EXPECT_EQ(lastCount, 10u) << "the count is made all the same";
  DcgEstimation::StoreTransferRate(10, 10, U64toI64(4096 * 1024), 2e6, 1e6, 0);
  prefs->saveAllData();

  std::ifstream file(prefsPath);
  std::vector<std::string> lines;
  for (std::string l; std::getline(file, l);) lines.push_back(l);
  for (const char* line : {"10.9.8.7.transferRate=1024", "10.9.8.7.compressionRatio=20",
                           "192.0.2.55.transferRate=4096", "192.0.2.55.compressionRatio=0"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

  // Read back by a new store, each server estimates from its own figures:
  // 2048 KB at 1024 and at 4096 KB/s.
  DcgBaseDataServer again(prefsPath.c_str());
  app.setBaseDataServer(&again);
  ASSERT_EQ(estimate(tree, &text), 0);
  std::string second = text;
  server(kServer);
  ASSERT_EQ(estimate(tree, &text), 0);
  EXPECT_LT(second, text);

  // Reset forgets the current server only.
  DcgEstimation::cgReset();
  EXPECT_EQ(estimate(tree, &text), -1);
  server("192.0.2.55");
  EXPECT_EQ(estimate(tree, &text), 0);
  app.setBaseDataServer(prefs.get());
}

TEST_F(Estimation, AnAddressTooLongForAKeyHasNoHistory) {
  TenFiles tree;
  std::string text;
  for (size_t length : {110u, 111u}) {
    SCOPED_TRACE(length);
    std::string address(length, 'a');
    server(address);
    DcgEstimation::StoreTransferRate(10, 10, U64toI64(2048 * 1024), 6e6, 2e6, 20);
    EXPECT_EQ(storedInt(address + ".transferRate").has_value(), length == 110);
    EXPECT_EQ(estimate(tree, &text), length == 110 ? 0 : -1);
  }
  // Without a session or a store there is nothing to read or write.
  state.cgSetCurrentSession(nullptr);
  EXPECT_EQ(estimate(tree, &text), -1);
  DcgEstimation::cgReset();
  state.cgSetCurrentSession(session);
  app.setBaseDataServer(nullptr);
  DcgEstimation::StoreTransferRate(10, 10, U64toI64(2048 * 1024), 6e6, 2e6, 20);
  EXPECT_EQ(estimate(tree, &text), -1);
  app.setBaseDataServer(prefs.get());
}

TEST_F(Estimation, EstimateFromTheStoredFigures) {
  // The selection: 2048 KB in 10 objects.
  struct Case {
    std::optional<int> transferRate, readRate;
    std::optional<double> dbTime;
    std::optional<int> ratio;
    bool compression;
    int rc;
    const char* text;
  } cases[] = {
      {1024, 1024, 0.03, std::nullopt, false, 0, "00:00:04"},  // 2 + 2 + 0 seconds
      {1024, 1024, 0.03, 50, true, 0, "00:00:02"},
      {1024, 1024, 0.03, 50, false, 0, "00:00:04"},  // the ratio counts only with COMPRESSION
      {1024, 1024, 0.03, -50, true, 0, "00:00:06"},  // data that grew
      {1024, std::nullopt, std::nullopt, std::nullopt, false, 0, "00:00:04"},  // the defaults
      {1024, 2048, 372.25, std::nullopt, false, 0, "01:02:05"},  // 2 + 1 + 3722 seconds
      {2048, 0, 0.0, std::nullopt, false, 0, "00:00:01"},        // no read rate: no read time
      {1, 0, 0.0, std::nullopt, false, 0, "00:34:08"},
      {std::nullopt, 1024, 0.03, std::nullopt, false, -1, ""},
      {0, 1024, 0.03, std::nullopt, false, -1, ""},
  };
  TenFiles tree;
  const std::string k = kServer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto put = [&](const char* suffix, std::optional<int> v) {
      if (v)
        prefs->setInt((k + suffix).c_str(), *v);
      else
        prefs->cgDeleteItem((k + suffix).c_str());
    };
    put(".transferRate", c.transferRate);
    put(".readWriteRate", c.readRate);
    put(".compressionRatio", c.ratio);
    if (c.dbTime)
      prefs->setDouble((k + ".dataBaseTime").c_str(), *c.dbTime);
    else
      prefs->cgDeleteItem((k + ".dataBaseTime").c_str());
    compression(c.compression);
    std::string text;
    EXPECT_EQ(estimate(tree, &text), c.rc);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(lastCount, 10u);
    EXPECT_EQ(lastBytes, 2048u * 1024);
  }
  // An archive delete moves no data: no estimate, whatever is stored.
  TenFiles deletion(cliArchiveDelete);
  prefs->setInt((k + ".transferRate").c_str(), 1024);
  EXPECT_EQ(estimate(deletion, nullptr), -1);
}

TEST_F(Estimation, TheWalkCountsChosenVisibleIncludedObjects) {
  MemTree tree;
  void* d = tree.dir(tree.root, "/d");
  void* kept = tree.file(d, "/kept", 100);
  void* excluded = tree.file(d, "/excluded", 1000, BIND_EXCLUDED);
  void* hidden = tree.file(d, "/hidden", 10000);
  tree.file(d, "/unchosen", 100000);
  void* sub = tree.dir(d, "/sub");
  void* inner = tree.file(sub, "/inner", 7);
  for (void* n : {kept, excluded, hidden, sub}) tree.select(n);
  tree.cgSetVisibility(hidden, bFalse);
  // Directory sizes count as their attributes say; /sub's is 0.
  std::string text;
  estimate(tree, &text);
  EXPECT_EQ(lastCount, 3u) << "kept, /sub and what /sub holds";
  EXPECT_EQ(lastBytes, 107u);
  (void)inner;
}

// A real directory: the walk reads a chosen directory that was never
// opened, and leaves an unchosen one unread.
TEST_F(Estimation, TheWalkReadsChosenSubtreesAndStopsWhenAsked) {
  fs::path top = dir / "tree";
  fs::create_directories(top / "sub" / "deep");
  fs::create_directories(top / "other");
  for (auto [name, size] : {std::pair{"sub/x", 10}, {"sub/y", 20}, {"sub/deep/z", 30}, {"other/w", 40}})
    std::ofstream(top / name) << std::string(size, 'x');
  fileSpec_t* spec = parseBackOperand(top.c_str());
  ASSERT_NE(spec, nullptr);
  std::string fsName = spec->fs, rest = std::string(spec->hl) + spec->ll;
  fmDeleteFileSpec(spec);
  apptest::DiskTree tree;
  void* fsNode = tree.cgInsSibling(nullptr, tree.cgCreateVolNode(fsName.data(), zqSelNone));
  zqBool_t created;
  void* topNode = tree.cgAddMissingDirs(fsNode, rest.data(), &created, bFalse);
  ASSERT_EQ(tree.cgLoadNode(topNode, bTrue, bFalse), 0);
  void* sub = nullptr;
  void* other = nullptr;
  for (void* c = tree.cgGetChild(topNode); c; c = tree.cgGetSibling(c))
    (std::string(tree.cgGetNodeName(c)) == "/sub" ? sub : other) = c;
  ASSERT_TRUE(sub && other);
  tree.cgSetSelectionState(sub, zqSelSelected, bTrue);

  // This tree reads without a policy, which binds no directory: only the
  // files count.
  std::string text;
  estimate(tree, &text);
  EXPECT_EQ(lastCount, 3u);
  EXPECT_EQ(lastBytes, 60u);
  EXPECT_TRUE(tree.cgIsNodeLoaded(sub));
  EXPECT_FALSE(tree.cgIsNodeLoaded(other));

  // A stop answered inside the sub-directory ends the count there.
  struct Stop {
    unsigned at, calls = 0;
  } stop{2};
  auto progress = [](unsigned count, zqUint64_t, void* data) {
    auto* s = static_cast<Stop*>(data);
    ++s->calls;
    return count == s->at ? 101 : 0;
  };
  EXPECT_EQ(estimate(tree, &text, progress, &stop), 101);
  EXPECT_EQ(lastCount, 2u);
  EXPECT_EQ(stop.calls, 2u);
}

// ---------------------------------------------------------------------------
// The dialog

time_t fakeNow = 1000;
time_t fakeClock() { return fakeNow; }

// The dialog is made without an application object, so no shell list
// holds it: it is found by its widget name. Acts on it once it is shown,
// every 50 ms until act says it is done; bounded, and a dialog still up
// when the tries are over is closed, so that a fault cannot hang the
// modal loop.
struct WhenShown {
  std::function<bool(Widget)> act;
  int tries = 0;
  bool done = false;
  XtIntervalId timer = 0;

  explicit WhenShown(std::function<bool(Widget)> a) : act(std::move(a)) { arm(); }
  ~WhenShown() {
    if (timer) XtRemoveTimeOut(timer);
  }
  void arm() { timer = XtAppAddTimeOut(zqgui::app().appContext, 50, tick, this); }
  static Widget dialog() {
    // Its help button has the dialog's name too: the form is the shell's child.
    Widget shell = XtNameToWidget(zqgui::app().topLevel, "*res3100_popup");
    Widget w = shell ? XtNameToWidget(shell, "res3100") : nullptr;
    return w && zqgui::viewable(shell) ? w : nullptr;
  }
  static void tick(XtPointer self, XtIntervalId*) {
    auto* w = static_cast<WhenShown*>(self);
    w->timer = 0;
    Widget d = dialog();
    if (d && w->act(d)) {
      w->done = true;
      return;
    }
    if (++w->tries < 200)
      w->arm();
    else if (d)
      press(d, "res3104");
  }
  static void press(Widget d, const char* button) {
    if (Widget b = XtNameToWidget(d, (std::string("*") + button).c_str()))
      XtCallCallbacks(b, XmNactivateCallback, nullptr);
  }
};

// A message's text, copied out of the buffer the next one shares.
std::string text(int msgNo) { return dUnxTextGet(msgNo); }

std::string textOf(Widget d, const char* name) {
  Widget w = XtNameToWidget(d, (std::string("*") + name).c_str());
  return w ? zqgui::shownText(w) : "(none)";
}
bool sensitive(Widget d, const char* name) {
  Widget w = XtNameToWidget(d, (std::string("*") + name).c_str());
  return w && XtIsSensitive(w);
}
std::string titleOf(Widget d) {
  char* title = nullptr;
  XtVaGetValues(XtParent(d), XtNtitle, &title, nullptr);
  return title ? title : "";
}

TEST_F(Estimation, DialogShowsTheCountAndEstimateAndResetForgetsIt) {
  TenFiles tree;
  prefs->setInt((std::string(kServer) + ".transferRate").c_str(), 1024);
  struct Seen {
    std::string title, count, bytes, time, afterReset;
    bool resetBefore = false, resetAfter = true;
  } seen;
  WhenShown player([&](Widget d) {
    if (textOf(d, "time") == "00:00:00" || !sensitive(d, "res3105")) return false;
    seen.title = titleOf(d);
    seen.count = textOf(d, "count");
    seen.bytes = textOf(d, "bytes");
    seen.time = textOf(d, "time");
    seen.resetBefore = sensitive(d, "res3105");
    WhenShown::press(d, "res3105");
    seen.afterReset = textOf(d, "time");
    seen.resetAfter = sensitive(d, "res3105");
    zqgui::click(XtNameToWidget(d, "*res3104"));
    return true;
  });
  EXPECT_EQ(cgWinEstimationDialog(&app, &tree), 0);
  ASSERT_TRUE(player.done);
  EXPECT_EQ(seen.title, text(15656) + text(15657));
  EXPECT_EQ(seen.count, "10");
  EXPECT_EQ(seen.bytes, "2,097,152");
  EXPECT_EQ(seen.time, "00:00:04");
  EXPECT_TRUE(seen.resetBefore);
  EXPECT_EQ(seen.afterReset, dUnxTextGet(kMsgNoEstimate));
  EXPECT_FALSE(seen.resetAfter);
  EXPECT_FALSE(storedInt(std::string(kServer) + ".transferRate").has_value());
}

TEST_F(Estimation, DialogWithoutAnEstimate) {
  struct Case {
    cliFuncState_t kind;
    int titleMore;
  } cases[] = {{cliArchiveDelete, 15664}, {cliSelective, 0}};
  prefs->setInt((std::string(kServer) + ".transferRate").c_str(), 1024);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TenFiles tree(c.kind);
    if (c.kind != cliArchiveDelete) prefs->cgDeleteItem((std::string(kServer) + ".transferRate").c_str());
    std::string title, time;
    bool reset = true;
    WhenShown player([&](Widget d) {
      if (textOf(d, "count") != "10") return false;
      title = titleOf(d);
      time = textOf(d, "time");
      reset = sensitive(d, "res3105");
      WhenShown::press(d, "res3104");
      return true;
    });
    EXPECT_EQ(cgWinEstimationDialog(&app, &tree), 0);
    ASSERT_TRUE(player.done);
    EXPECT_EQ(title, text(15656) + (c.titleMore ? text(c.titleMore) : ""));
    EXPECT_EQ(time, dUnxTextGet(kMsgNoEstimate));
    EXPECT_FALSE(reset);
  }
}

// The figures are shown on every tenth object, at most once a second.
TEST_F(Estimation, DialogRefreshesAtMostOnceASecond) {
  cgSetEstimationClock(fakeClock);
  TenFiles tree;
  auto* d = new DEstimationDialog(&app, &tree);
  std::vector<std::string> shownCounts;
  auto feed = [&](unsigned from, unsigned to) {
    for (unsigned i = from; i <= to; ++i) {
      ASSERT_EQ(DEstimationDialog::ciSelFilesCb(i, U64toI64(i * 100ull), d), 0);
      std::string now = zqgui::shownText(d->countLabel->widget);
      if (shownCounts.empty() || shownCounts.back() != now) shownCounts.push_back(now);
    }
  };
  feed(1, 5000);  // the second the dialog was made in
  ++fakeNow;
  feed(5001, 5004);  // no tenth object
  feed(5005, 9000);
  fakeNow += 5;
  feed(9001, 9011);
  EXPECT_EQ(shownCounts, (std::vector<std::string>{"12345678", "5010", "9010"}));
  EXPECT_EQ(zqgui::shownText(d->bytesLabel->widget), "901,000");

  // OK while counting: the next progress call stops the count.
  DEstimationDialog::OkButtonCb(nullptr, d, nullptr);
  EXPECT_EQ(DEstimationDialog::ciSelFilesCb(9012, U64toI64(0), d), 101);
  delete d;
}

// Pressing OK during the count closes the dialog as soon as the count
// returns, with no loop of its own.
TEST_F(Estimation, DialogOkDuringTheCountClosesIt) {
  struct PressingTree : TenFiles {
    int cgIsNodeExcluded(void* node) override {
      if (++checked == 4)
        if (Widget d = WhenShown::dialog()) WhenShown::press(d, "res3104");
      return TenFiles::cgIsNodeExcluded(node);
    }
    int checked = 0;
  } tree;
  EXPECT_EQ(cgWinEstimationDialog(&app, &tree), 0);
  EXPECT_EQ(tree.checked, 4) << "the count ended at the next object";
  zqgui::settle();
  EXPECT_EQ(WhenShown::dialog(), nullptr);
}

}  // namespace
