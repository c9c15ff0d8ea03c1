// A policy object over a fresh option object, with the session seams
// answered by a server kept in the test: the policy-set record, the option
// set and the results that it returns. The message texts are loaded and the
// error log goes to a file of the test's own.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fioseams.h"
#include "msgrepo.h"
#include "nls.h"
#include "optfixture.h"
#include "optsessseams.h"
#include "policyobject.h"
#include "policyrecord.h"

struct FakeServer {
  int psQryRc = 0;
  int psRespRc = 0;
  polrec::Bytes record;
  std::vector<std::string> askedNodes;
  int codeSet = 21;
  std::vector<int> funcBits;
  std::string nodeName = "NODE1";
  int optQryRc = 0;
  std::vector<polrec::Bytes> optionResponses;  // item data of each OptQryResp
  int optEnd = 0;                              // what ends the exchange
  size_t optAt = 0;
  polrec::Bytes current;  // the response handed out last, as the verb buffer would hold it

  static FakeServer& get() {
    static FakeServer f;
    return f;
  }
  static void install() {
    static const optSessionSeams seams{
        [](Sess_o*) { return get().optQry(); },
        [](Sess_o*, const unsigned char** d, uint32_t* n) { return get().nextOption(d, n); },
        [](Sess_o*, const char* node) {
          get().askedNodes.push_back(node ? node : "");
          return get().psQryRc;
        },
        [](Sess_o*, const unsigned char** r, uint32_t* n) { return get().policyRecord(r, n); },
        [](Sess_o*) { return get().codeSet; },
        [](Sess_o*, int bit) {
          auto& b = get().funcBits;
          return std::find(b.begin(), b.end(), bit) != b.end() ? 1 : 0;
        },
        [](Sess_o*) { return get().nodeName.c_str(); },
        nullptr,
    };
    optSetSessionSeams(&seams);
  }

  int optQry() {
    optAt = 0;
    return optQryRc;
  }
  int nextOption(const unsigned char** d, uint32_t* n) {
    *d = nullptr;
    *n = 0;
    if (optAt >= optionResponses.size()) return optEnd;
    current = optionResponses[optAt++];
    *d = current.empty() ? nullptr : current.data();
    *n = static_cast<uint32_t>(current.size());
    return 140;
  }
  int policyRecord(const unsigned char** r, uint32_t* n) {
    *r = nullptr;
    *n = 0;
    if (psRespRc != 0) return psRespRc;
    // An exact-size copy, so that a read past the record is seen.
    current = record;
    *r = current.empty() ? nullptr : current.data();
    *n = static_cast<uint32_t>(current.size());
    return 0;
  }
};

class PolicyTest : public OptionTest {
 protected:
  void SetUp() override {
    OptionTest::SetUp();
    char templ[] = "/tmp/zqpolXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    logDir = templ;
    ASSERT_EQ(nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, nullptr), 0);
    nlResetErrorLogName((logDir + "/error.log").c_str());
    FakeServer::get() = FakeServer{};
    FakeServer::install();
    po = new_PolicyObject(b);
    ASSERT_NE(po, nullptr);
  }
  void TearDown() override {
    delete_PolicyObject(po);
    optSetSessionSeams(nullptr);
    fioSetPolicyHooks(nullptr);
    nlterm();
    OptionTest::TearDown();
    std::filesystem::remove_all(logDir);
  }

  std::string errorLog() const {
    std::ifstream in(logDir + "/error.log");
    std::stringstream t;
    t << in.rdbuf();
    return t.str();
  }

  FakeServer& server() { return FakeServer::get(); }
  int query(const polrec::Bytes& record, const char* node = nullptr) {
    server().record = record;
    return po->psqSendQuery(po, nullptr, node);
  }
  int sys(const std::string& line) { return inMode(VALID_SYSTEM, line); }

  // Classes, in order of arrival: STANDARD (the default, 1), MCA (2),
  // LONGDIR (3, absolute mode, keeps directories longest), ARCHONLY (4, no
  // backup copy group).
  static polrec::Bytes standardSet() {
    using namespace polrec;
    return cat({header("STANDARD", 1, 99),
                mgmtClass("STANDARD", 1, {backupCG("STANDARD", 11, 0, 30), archiveCG("STANDARD", 12, 365)}),
                mgmtClass("MCA", 2, {backupCG("STANDARD", 21, 1, 45), archiveCG("STANDARD", 22, 730)}),
                mgmtClass("LONGDIR", 3, {backupCG("STANDARD", 31, 0, 90, 2)}),
                mgmtClass("ARCHONLY", 4, {archiveCG("STANDARD", 42, 30)})});
  }

  PolicyObject* po = nullptr;
  std::string logDir;
};
