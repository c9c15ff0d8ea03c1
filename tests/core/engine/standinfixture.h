// A session signed on to the storage-server stand-in as NODE1, with the
// file-space verbs of the stand-in's log at hand.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "filespaceverbs.h"
#include "sessfixture.h"
#include "signon.h"
#include "standin.h"

// A date as text, for comparisons that show what differs.
inline std::string dateText(const nfDate& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", d.year[0] * 256u + d.year[1], d.mon, d.day, d.hour,
                d.min, d.sec);
  return buf;
}
constexpr const char* kNoDate = "0000-00-00 00:00:00";
constexpr const char* kClock = "2024-05-06 07:08:09";  // the stand-in's clock

class StandInTest : public SessTest {
 protected:
  void TearDown() override {
    srv.reset();
    SessTest::TearDown();
  }
  // The stand-in, its clock standing still; its store in memory unless a
  // test reads it.
  bool start(const std::vector<std::string>& more = {},
             zqtest::StandIn::Store store = zqtest::StandIn::Store::Memory) {
    std::vector<std::string> args = {"--node", "NODE1=SECRET99", "--clock", "2024-05-06T07:08:09"};
    args.insert(args.end(), more.begin(), more.end());
    srv = std::make_unique<zqtest::StandIn>(args, store);
    return srv->ok();
  }
  Sess_o* signedOn() {
    Sess_o* s = makeInit(srv->port());
    if (!s) return nullptr;
    s->sessSetPassword(s, "secret99");
    EXPECT_EQ(OpenSess(s), 0);
    return s;
  }
  // A file space stored on the server as another client would add it.
  uint32_t addOnServer(Sess_o* s, const char* name, const char* type = "EXT4", unsigned char drive = 0) {
    unsigned char info[8] = {0, 0, 0, 0, 0, 0, 0, drive};
    EXPECT_EQ(0, cuFSAdd(s, name, type, info, 8, '/', 0, 0, 2048000, 0, 1536000)) << name;
    uint32_t number = 0;
    EXPECT_EQ(0, cuFSQry(s, "NODE1", name));
    EXPECT_EQ(0, cuGetFSQryResp(s, nullptr, 0, &number, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr));
    EXPECT_EQ(RC_FINISHED, cuGetFSQryResp(s, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr));
    return number;
  }
  // Where the log stands now, to look at what comes after.
  size_t mark() const { return srv->log().size(); }
  // The file-space verbs the stand-in received since mark, in order.
  std::vector<zqtest::VerbLine> fsVerbs(size_t from) const {
    auto log = srv->log();
    std::vector<zqtest::VerbLine> out;
    for (size_t i = from; i < log.size(); i++)
      if (log[i].dir == "in" && log[i].name.rfind("FS", 0) == 0) out.push_back(log[i]);
    return out;
  }
  std::vector<std::string> fsVerbNames(size_t from) const {
    std::vector<std::string> names;
    for (const auto& v : fsVerbs(from)) names.push_back(v.name);
    return names;
  }
  // The reasons of the EndTxn verbs the stand-in sent since mark.
  std::vector<uint64_t> endReasons(size_t from) const {
    auto log = srv->log();
    std::vector<uint64_t> out;
    for (size_t i = from; i < log.size(); i++)
      if (log[i].is("out", "EndTxn")) out.push_back(log[i].num("reason"));
    return out;
  }
  std::unique_ptr<zqtest::StandIn> srv;
};
