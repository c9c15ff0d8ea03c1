// Restore against the stand-in: a tree backed up through the transaction
// list, a restore object whose callback records every report, the list
// built for an operand, and a small stream reader that asks for the listed
// objects and hands their data verbs to the writer as the restore stream
// will.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backupverbs.h"
#include "restlist.h"
#include "restoreobj.h"
#include "restoreverbs.h"
#include "restwrite.h"
#include "sesscheck.h"
#include "txnfixture.h"
#include "txnverbs.h"
#include "verbframe.h"
#include "verbio.h"
#include "mountns.h"

namespace resttest {

using txntest::Bytes;

// The whole content of a file; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Type, size (not for directories), mode, owner, mtime and link count of
// everything below base.
inline std::string treeListing(const std::string& base) {
  return zqtest::shellOutput("cd '" + base +
                             "' && find . -mindepth 1 | sort | while read -r f; do if [ -d \"$f\" ] && [ ! -L \"$f\" ]; "
                             "then stat -c '%n %F %a %u %g %Y %h' \"$f\"; else stat -c '%n %F %s %a %u %g %Y %h %t:%T' "
                             "\"$f\"; fi; done");
}

struct RestEvent {
  int msg = 0;
  int rc = 0;
  std::string name;   // the target's low-level name without its delimiter
  int replaceState = 0;
};

struct RestRecorder {
  std::vector<RestEvent> events;
  std::function<int(int msg, int rc, rCallBackData* d)> answer;

  static int callback(int msg, rCallBackData* d, void* self, int rc, zqUint64_t, double, int) {
    auto* r = static_cast<RestRecorder*>(self);
    RestEvent e;
    e.msg = msg;
    e.rc = rc;
    if (d && d->destLl && *d->destLl) e.name = d->destLl + 1;
    else if (d && d->ll && *d->ll) e.name = d->ll + 1;
    e.replaceState = d ? d->replaceState : 0;
    r->events.push_back(e);
    return r->answer ? r->answer(msg, rc, d) : RC_CONTINUE;
  }
  std::vector<RestEvent> with(int msg) const {
    std::vector<RestEvent> out;
    for (const auto& e : events)
      if (e.msg == msg) out.push_back(e);
    return out;
  }
};

class RestTest : public txntest::TxnTest {
 protected:
  void TearDown() override {
    sessSetReopenSecondMs(0);
    dropRestore();
    TxnTest::TearDown();
  }
  std::string dest() {
    std::string d = dir + "/dest";
    std::filesystem::create_directories(d);
    return d;
  }
  int failures() const { return static_cast<int>(rrec.with(REST_CB_FAILED).size()); }
  void dropRestore() {
    rmDestroyRestSpec(&spec);
    delete_RestoreObj(obj);
    obj = nullptr;
    rrec = RestRecorder{};
  }

  // Backs up every path of the tree (directories end with '/'), parents first.
  void backUpTree(const std::vector<std::string>& paths) {
    makeList();
    for (const auto& p : paths) {
      if (p.back() == '/') {
        ASSERT_EQ(backUp(p.substr(0, p.size() - 1), nullptr, BA_OBJ_DIR), 0) << p;
      } else {
        ASSERT_EQ(backUp(p), 0) << p;
      }
    }
    ASSERT_EQ(tlEnd(list), 0);
    tlDeleteTransaction(list);
    list = nullptr;
  }

  // A restore object and the restore request of operand (relative to the
  // file space: "a/b/*"), with a destination directory when dest is given.
  void prepare(const std::string& operand, const char* dest = nullptr, int function = REST_FUNC_RESTORE) {
    obj = new_RestoreObj(s, function == REST_FUNC_RESTORE ? REST_TYPE_BACKUP : REST_TYPE_ARCHIVE,
                         RestRecorder::callback, &rrec);
    ASSERT_NE(obj, nullptr);
    std::string full = "/" + operand;
    size_t cut = full.rfind('/');
    fileSpec_t* src = fmNewFileSpec(root.c_str(), full.substr(0, cut).c_str(), full.substr(cut).c_str());
    fmSetfsID(src, 1);
    fileSpec_t* dst = nullptr;
    if (dest) {
      std::string d = dest;
      dst = fmNewFileSpec("/", d.c_str(), "/");
      if (d.back() != '/') fmSetFileName(dst, d.substr(d.rfind('/')).c_str()), fmSetPathName(dst, d.substr(0, d.rfind('/')).c_str());
      else fmSetPathName(dst, d.substr(0, d.size() - 1).c_str());
    }
    ASSERT_EQ(rmInitDefaultSpec(obj, &spec, src, dst, function), 0);
    fmDeleteFileSpec(src);
    if (dst) fmDeleteFileSpec(dst);
    spec.wildcards = operand.find('*') != std::string::npos;
    spec.preservePath = PRESERVE_SUBTREE;
    spec.replace = REPLACE_YES;
  }
  int build() {
    rcSetOverWrite(&spec);
    EXPECT_EQ(rmInitFinalSpec(obj, &spec), 0);
    return rpBuildRestList(obj, &spec);
  }

  // The listed targets as paths (destination path and name), chained
  // names included.
  std::set<std::string> targets() const {
    std::set<std::string> out;
    for (uint32_t i = 0; i < obj->count; ++i)
      for (RestListEntry* e = obj->list[i]; e; e = e->nextLink) out.insert(std::string(e->destHl) + e->destLl);
    return out;
  }

  // Asks for every listed object and writes it: 0, or the first code other
  // than 0 the writer gave (the rest of the stream is read on).
  int restoreAll() {
    std::vector<zqUint64_t> ids;
    std::map<uint32_t, RestListEntry*> byLow;
    for (uint32_t i = 0; i < obj->count; ++i) {
      ids.push_back(pkSet64(obj->list[i]->objIdHi, obj->list[i]->objIdLo));
      byLow[obj->list[i]->objIdLo] = obj->list[i];
    }
    if (ids.empty()) return 0;
    RestData rd;
    rcSetupRestData(obj, &spec, &rd);
    int first = 0;
    auto keep = [&](int rc) {
      if (rc != 0 && rc != RC_CONTINUE && first == 0) first = rc;
    };
    if (cuBeginTxn(s) != 0) return -1;
    uint8_t copyType = spec.function == REST_FUNC_RESTORE ? CU_COPY_BACKUP : CU_COPY_ARCHIVE;
    if (cuObjRtrv(s, ids.data(), static_cast<uint32_t>(ids.size()), copyType, MEDIA_WAIT_NO) != 0) return -1;
    RestListEntry* cur = nullptr;
    bool anyData = false;
    for (;;) {
      if (cuReceive(s, nullptr, 0, nullptr) != 0) return -1;
      unsigned char* buf = s->sessGetBufferP(s);
      verbHeader_t h{};
      if (cuVerbInfo(buf, &h) != 0) return -1;
      if (h.code == VB_BeginObjData) {
        cur = byLow[GetFour(buf + 8)];
        if (!cur) return -1;
        if (rd.dest) fmDeleteFileSpec(rd.dest);
        rd.dest = fmNewFileSpec(cur->destFs, cur->destHl, cur->destLl);
        rd.attrib = cur->attrib;
        rd.firstData = 1;
        rd.receiving = 0;
        rd.skipped = 0;
        anyData = false;
      } else if (h.code == VB_Data || h.code == VB_ExtendedData) {
        rd.verb = buf;
        rcTakeVerb(&rd);
        anyData = true;
        keep(rcWriteFile(obj, &spec, &rd));
      } else if (h.code == VB_EndObjData) {
        if (!anyData) {
          keep(rcCreateZeroLengthFile(obj, &spec, &rd));
        } else if (rd.receiving) {
          if (rd.compressed) {
            rd.flushExpander = 1;
            keep(rcWriteFile(obj, &spec, &rd));
            rd.flushExpander = 0;
          }
          int rc = rd.receiving ? rcCloseFileHandle(&rd) : 0;
          keep(rc);
          if (rc == 0 && !rd.writeFailed) rmCallback(obj, REST_CB_RESTORED, 0);
        }
      } else if (h.code == VB_EndTxn) {
        break;
      }
    }
    rcPutParentTimes(&rd);
    if (rd.dest) fmDeleteFileSpec(rd.dest);
    rd.dest = nullptr;
    rcFreeRestData(&rd);
    return first;
  }

  // Below root/t, backed up: text, random, empty and sparse files, a deep
  // file, an empty directory, a link and a dangling one, a file with two
  // further names, a FIFO and a device; owners, modes and old times set.
  void everyKindTree() {
    std::string t = root + "/t";
    file("t/text", txntest::textBytes(90000));
    file("t/random", txntest::randomBytes(50000, 11));
    file("t/empty", {});
    file("t/sub/deep/leaf", txntest::textBytes(300));
    std::filesystem::create_directories(t + "/emptydir");
    // Sparse: a hole, some bytes, a hole to the end.
    {
      std::ofstream(t + "/sparse").close();
      std::filesystem::resize_file(t + "/sparse", 3u << 20);
      std::fstream f(t + "/sparse", std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(1u << 20);
      f << "middle";
    }
    std::filesystem::create_symlink("sub/deep/leaf", t + "/tolink");
    std::filesystem::create_symlink("/nowhere/at/all", t + "/dangling");
    file("t/h1", txntest::textBytes(4000));
    ASSERT_EQ(link((t + "/h1").c_str(), (t + "/sub/h2").c_str()), 0);
    ASSERT_EQ(link((t + "/h1").c_str(), (t + "/h3").c_str()), 0);
    ASSERT_EQ(mkfifo((t + "/fifo").c_str(), 0640), 0);
    ASSERT_EQ(mknod((t + "/null").c_str(), S_IFCHR | 0620, makedev(1, 3)), 0);
    chown((t + "/random").c_str(), 4321, 5432);
    chmod((t + "/random").c_str(), 0600);
    lchown((t + "/tolink").c_str(), 4321, 5432);
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const char* p : {"text", "tolink", "dangling", "fifo", "null", "sub/deep", "sub", "emptydir", ""})
      utimensat(AT_FDCWD, (t + "/" + p).c_str(), old, AT_SYMLINK_NOFOLLOW);
    backUpAll("t");
  }

  // Backs up everything below root/rel, parents first, each by its kind.
  void backUpAll(const std::string& rel) {
    std::vector<std::string> paths = {rel};
    for (auto& e : std::filesystem::recursive_directory_iterator(root + "/" + rel))
      paths.push_back(e.path().lexically_relative(root).string());  // relative() would follow links
    std::sort(paths.begin(), paths.end());
    makeList();
    for (const auto& p : paths) {
      auto st = std::filesystem::symlink_status(root + "/" + p);
      int type = std::filesystem::is_symlink(st) ? BA_OBJ_SYMLINK : std::filesystem::is_directory(st) ? BA_OBJ_DIR : BA_OBJ_FILE;
      ASSERT_EQ(backUp(p, nullptr, type), 0) << p;
    }
    ASSERT_EQ(tlEnd(list), 0);
    tlDeleteTransaction(list);
    list = nullptr;
  }
  static std::string listing(const std::string& base) { return treeListing(base); }
  // "stat -c '%n %F %s %a %u %g %Y'" of every object below base, names
  // relative to it.
  static std::string statListing(const std::string& base) {
    return zqtest::shellOutput("cd '" + base + "' && find . -mindepth 1 | sort | xargs -r stat -c '%n %F %s %a %u %g %Y'");
  }

  RestoreObj_t* obj = nullptr;
  RestSpec spec{};
  RestRecorder rrec;
};

}  // namespace resttest
