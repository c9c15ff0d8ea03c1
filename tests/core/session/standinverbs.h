// The restore, file-space and access-rule verbs end to end against the
// storage-server stand-in: sessions of two nodes, backup versions stored
// with their data, and the streams read verb by verb as the engine would.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backupverbs.h"
#include "objverbfixture.h"
#include "peeranswers.h"
#include "signon.h"
#include "standinsess.h"
#include "txnverbs.h"
#include "verbframe.h"
#include "verbio.h"
#include "verbstring.h"

namespace sesstest {

// One backup version to store: names as the client holds them, its data.
struct StoredObject {
  const char* hl;
  const char* ll;
  std::string data;
};

// The verbs of a stream as received, with each object's data.
struct Streamed {
  std::vector<unsigned> codes;
  std::vector<std::string> data;  // one per object begun
  std::vector<unsigned> endReasons;
  int rc = 0;           // of the receive that failed, else 0
  unsigned vote = 0;    // of the EndTxn that ended a retrieve
  unsigned reason = 0;  // of that EndTxn, or of EndNoQueryRestore
};

class StandInVerbTest : public StandInSessTest {
 protected:
  void TearDown() override {
    specs.clear();
    srv.reset();
    StandInSessTest::TearDown();
  }
  // A stand-in that knows NODE1 and OTHER.
  bool start(const std::vector<std::string>& more) {
    return StandInSessTest::start(with(with(kNode, {"--node", "OTHER=SECRET99"}), more));
  }
  // A session of the node signed on to the stand-in.
  Sess_o* signedOn(const char* node = "node1") {
    std::snprintf(options()->machineName, sizeof options()->machineName, "%s", node);
    Sess_o* s = session();
    if (!s) return nullptr;
    EXPECT_EQ(OpenSess(s), 0);
    return s;
  }
  fileSpec_t* spec(const char* hl, const char* ll, uint32_t fsID = 1) { return specs.make("/home", hl, ll, fsID); }

  // Stores the objects as backup versions in one transaction; they get the
  // ids 1, 2, ... in this order.
  void store(Sess_o* s, const std::vector<StoredObject>& objects) {
    ASSERT_EQ(cuBeginTxn(s), 0);
    for (const StoredObject& o : objects) {
      Bytes rec = attribRecord(static_cast<uint32_t>(o.data.size()));
      ASSERT_EQ(cuBackIns(s, spec(o.hl, o.ll), CU_OBJ_FILE, 1, 1, "ann", rec.data(),
                          static_cast<uint32_t>(rec.size()), 0, static_cast<uint32_t>(o.data.size()), MEDIA_WAIT_NO),
                0);
      for (size_t at = 0; at < o.data.size(); at += kMaxData) {
        size_t n = std::min(kMaxData, o.data.size() - at);
        verbBuilder_t b;
        cuBeginVerb(&b, s->sessGetBufferP(s), s->scb->verbBufferSize, VB_Data, VERB_HDR_LEN);
        std::memcpy(cuReserveData(&b, static_cast<uint32_t>(n)), o.data.data() + at, n);
        ASSERT_EQ(cuSendBuilt(s, &b), 0);
      }
    }
    ASSERT_EQ(cuEndTxnCommit(s), 0);
  }

  // Reads a retrieve's stream to its EndTxn, or stops after `upTo` verbs.
  static Streamed readRetrieve(Sess_o* s, size_t upTo = SIZE_MAX) {
    return read(s, upTo, [](Sess_o*, const unsigned char* v, uint32_t code, Streamed& st) {
      if (code != VB_EndTxn) return true;
      st.vote = v[4];
      st.reason = v[5];
      return false;
    });
  }
  // Reads a no-query restore's stream to its EndNoQueryRestore, answering
  // as the engine does when it takes everything; or stops after `upTo` verbs.
  static Streamed readNoQuery(Sess_o* s, size_t upTo = SIZE_MAX) {
    return read(s, upTo, [](Sess_o* ss, const unsigned char* v, uint32_t code, Streamed& st) {
      if (code == VB_EndTxn) st.rc = cuEndTxnResp(ss, TXN_VOTE_COMMIT, 0);
      if (code == VB_Confirm) st.rc = cuConfirmRespNum(ss, 1, 0);
      if (code == VB_MediaMount) st.rc = cuMediaMountResp(ss, 1);
      if (code != VB_EndNoQueryRestore) return st.rc == 0;
      st.reason = v[4];
      return false;
    });
  }

  // Lines of the verb log of connection conn, once count of them are there.
  std::vector<zqtest::VerbLine> lines(const std::string& dir, const std::string& name, size_t count = 1,
                                      int conn = 1) {
    srv->waitFor([&](const auto& log) { return zqtest::count(log, dir, name, conn) >= count; }, 5000);
    std::vector<zqtest::VerbLine> out;
    for (const auto& l : srv->log())
      if (l.conn == conn && l.dir == dir && l.name == name) out.push_back(l);
    return out;
  }

  static constexpr size_t kMaxData = 32764;
  SpecKeeper specs;

 private:
  template <typename Step>
  static Streamed read(Sess_o* s, size_t upTo, Step more) {
    Streamed st;
    for (size_t n = 0; n < upTo; ++n) {
      uint32_t code = 0;
      st.rc = cuReceive(s, nullptr, 0, &code);
      if (st.rc != 0) return st;
      const unsigned char* v = s->sessGetBufferP(s);
      st.codes.push_back(code);
      if (code == VB_BeginObjData || code == VB_BackInsNorm) st.data.emplace_back();
      if (code == VB_Data && !st.data.empty()) st.data.back().append(reinterpret_cast<const char*>(v) + 4, GetTwo(v) - 4u);
      if (code == VB_EndObjData) st.endReasons.push_back(v[12]);
      if (!more(s, v, code, st)) return st;
    }
    return st;
  }
};

}  // namespace sesstest
