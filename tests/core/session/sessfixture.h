// Sessions over a real option object, with the message texts, an error
// log in a temporary directory of the test's own, and everything put back
// in TearDown.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clientoptions.h"
#include "heap.h"
#include "identity.h"
#include "loginscript.h"
#include "msgrepo.h"
#include "nls.h"
#include "optobject.h"
#include "psseams.h"
#include "session.h"
#include "signon.h"
#include "tcpip.h"
#include "trace.h"

class SessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(zqCoreInit(), 0);
    char templ[] = "/tmp/sesstestXXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
    nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, nullptr);
    psGetSessionHooks(&savedHooks);
    opt = new_optionObject(ctCLBackup, nullptr);
    ASSERT_NE(opt, nullptr);
    optionObjectP = opt;
    nlResetErrorLogName((dir + "/error.log").c_str());
    clientOptions* o = options();
    std::snprintf(o->tcpServerAddr, sizeof o->tcpServerAddr, "127.0.0.1");
    std::snprintf(o->machineName, sizeof o->machineName, "node1");
    o->commMethod = 1;
    o->passwordAccess = 0;
    sesstest::LoginScript::get().reset();
    previousPipe = std::signal(SIGPIPE, SIG_DFL);
    // A peer that stops sending is given up after a short wait here.
    psTcpLimits limits = *psTcpGetLimits();
    limits.emptyReadGraceMs = 200;
    limits.tickMs = 20;
    psTcpSetLimits(&limits);
  }

  void TearDown() override {
    for (Sess_o* s : sessions) {
      if (s->sessIsSignedOn(s) || s->sessIsOpened(s)) s->sessClose(s);
      if (s->sessIsTransErr(s)) s->sessInit(s);
      if (!s->sessIsUninit(s)) s->sessTerminate(s);
      delete_SessionObject(s);
    }
    sessions.clear();
    sesstest::LoginScript::get().reset();
    for (auto& t : trTestVec) t = trTestEntry{};
    psSetSessionHooks(&savedHooks);
    psTcpSetLimits(nullptr);
    delete_optionObject(opt);
    optionObjectP = nullptr;
    delete_TraceObject();
    nlterm();
    zqCoreCleanUp();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::signal(SIGPIPE, previousPipe);
  }

  clientOptions* options() { return opt->optP; }

  // A session whose transport goes to port; deleted in TearDown.
  Sess_o* make(int port = 1) {
    options()->tcpPortNum = port;
    Sess_o* s = new_SessionObject(options());
    EXPECT_NE(s, nullptr);
    if (s) sessions.push_back(s);
    return s;
  }

  // Start-up fields from the options and sessInit: state 1.
  Sess_o* makeInit(int port) {
    Sess_o* s = make(port);
    if (!s) return nullptr;
    EXPECT_EQ(scFillStartUpFromOptions(s), 0);
    EXPECT_EQ(s->sessInit(s), 0);
    return s;
  }

  std::string errorLog() const {
    std::ifstream in(dir + "/error.log");
    std::stringstream t;
    t << in.rdbuf();
    return t.str();
  }

  std::string dir;
  optionObject* opt = nullptr;
  std::vector<Sess_o*> sessions;
  psSessionHooks_t savedHooks{};
  void (*previousPipe)(int) = SIG_DFL;
};
