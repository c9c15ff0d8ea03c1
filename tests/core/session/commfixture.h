// Communication objects in a pool of their own, and the seam's defaults put
// back after every test.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "commmethod.h"
#include "heap.h"
#include "msgrepo.h"
#include "optcommmethod.h"
#include "pool.h"
#include "tcpip.h"
#include "trace.h"

class CommTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(zqCoreInit(), 0);
    // The texts of the numbered messages that the transport logs.
    nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, nullptr);
    pool = mpCreate(16);
    ASSERT_GE(pool, 0);
    // A peer that has gone must give an error, never end the test program.
    previousPipe = std::signal(SIGPIPE, SIG_DFL);
  }
  void TearDown() override {
    for (commObj* o : made) TcpAbort(o);
    psSetSocketFunctions(nullptr);
    psTcpSetLimits(nullptr);
    for (auto& t : trTestVec) t = trTestEntry{};
    mpDestroy(pool);
    nlterm();
    zqCoreCleanUp();
    std::signal(SIGPIPE, previousPipe);
  }

  // A TCP/IP object whose options name the server and its port.
  commObj* make(int serverPort, const char* serverAddr = "127.0.0.1", int buffSize = 31744) {
    commObj* o = commNewCommMethod(pool, nullptr);
    EXPECT_NE(o, nullptr);
    if (!o) return nullptr;
    made.push_back(o);
    tcpCommInfo* ci = info(o);
    ci->serverPort = serverPort;
    std::strncpy(ci->serverAddr, serverAddr, sizeof ci->serverAddr - 1);
    ci->buffSize = buffSize;
    ci->windowSize = 32768;
    ci->clientPort = TCP_DEFAULT_CLIENT_PORT;
    EXPECT_EQ(commLoad(o, COMM_METHOD_TCPIP), 0);
    return o;
  }
  static tcpCommInfo* info(commObj* o) { return reinterpret_cast<tcpCommInfo*>(commGetCommInfo(o)); }

  int pool = -1;
  std::vector<commObj*> made;
  void (*previousPipe)(int) = SIG_DFL;
};
