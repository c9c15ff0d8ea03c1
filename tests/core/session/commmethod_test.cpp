/*
 * Exercises the generic communication object without opening a connection: creating it in a pool,
 * binding a method with commLoad, and calling the entries that callers use afterwards. Once TCP/IP
 * is bound, the option entries work on the object's own information block; with no method bound,
 * the entries return fixed neutral values. The CommTest fixture sets up the library and the pool,
 * and its make() returns objects already loaded for TCP/IP, which TearDown aborts.
 */
#include "commmethod.h"

#include <gtest/gtest.h>

#include "commfixture.h"
#include "sessiontest.h"

using namespace sesstest;

namespace {

using Comm = CommTest;

// Two objects are loaded but the initialisation is traced once, so the second load reuses what the
// first set up.
TEST_F(Comm, TcpIpInitialisesOncePerProcess) {
  TraceCapture trace({TR_ENTER});
  commObj* a = commNewCommMethod(pool, nullptr);
  commObj* b = commNewCommMethod(pool, nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(commLoad(a, COMM_METHOD_TCPIP), 0);
  EXPECT_EQ(commLoad(b, COMM_METHOD_TCPIP), 0);
  EXPECT_EQ(trace.count("enter fucntion: psTcpInit"), 1);
  EXPECT_EQ(a->method.open, TcpOpen);
  EXPECT_EQ(a->methodId, COMM_METHOD_TCPIP);
  // Both places of method 1 are taken now.
  EXPECT_EQ(commInstallGlobalFunc(1, 0, TcpInit), 0);
  EXPECT_EQ(commInstallGlobalFunc(1, 1, TcpEnd), 0);
  // Method 14 gives 0 as well, though nothing was installed for it here, so 0 does not always mean
  // that a place is taken.
  EXPECT_EQ(commInstallGlobalFunc(14, 0, TcpInit), 0);
}

// A method that cannot be bound answers every generic entry neutrally.
TEST_F(Comm, OtherMethodsAreRefusedAndAnswerNeutrally) {
  for (int method : {0, 4, 6, 12, 13, 99}) {
    commObj* o = commNewCommMethod(pool, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(commLoad(o, method), RC_COMM_NOT_AVAILABLE) << method;
    // The method table is read as a plain array of pointers, which holds as long as it has no
    // other kind of member.
    const void* const* slot = reinterpret_cast<const void* const*>(&o->method);
    for (size_t i = 0; i < sizeof o->method / sizeof(void*); ++i) EXPECT_EQ(slot[i], nullptr) << i;
    EXPECT_EQ(o->commOpen(o), 0);
    EXPECT_EQ(o->commRead(o, nullptr, 10), 0);
    int err = 7;
    // Unlike the other reads and writes this one reports failure, in both the result and err. The
    // null buffer with length 10 also shows that the neutral entries do not touch the data.
    EXPECT_EQ(o->commReadAvailable(o, nullptr, 10, &err), -1);
    EXPECT_EQ(err, -1);
    EXPECT_EQ(o->commWrite(o, nullptr, 10), 0);
    EXPECT_EQ(o->commFlush(o), 0);
    EXPECT_EQ(o->commClose(o), 0);
    o->commAbort(o);
    EXPECT_EQ(o->commInitInbound(o), 0);
    EXPECT_EQ(o->commAcceptInbound(o, o, 0), 0);
    EXPECT_EQ(o->commTerminateInbound(o), 0);
    char value[COMM_VALUE_SIZE] = "untouched";
    EXPECT_EQ(o->commGetValue(o, COMM_VALUE_LOCAL_PORT, value), 1);
    EXPECT_STREQ(value, "untouched");
    int port = 1;
    EXPECT_EQ(o->commSetCommOption(o, 0, &port), 1);
    EXPECT_EQ(o->commGetCommOption(o, 0, &port), 1);
    EXPECT_EQ(o->commGetLastError(o), 0);
  }
}

TEST_F(Comm, TheInformationBlockTravelsWithTheObject) {
  commObj* o = make(1500);
  unsigned char* block = commGetCommInfo(o);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(commGetCommInfo(o), block) << "an acceptor object gives its block unchanged";
  // The option routines bound with the method reach the same block.
  int port = 2345;
  EXPECT_EQ(o->commSetCommOption(o, 0, &port), 1);
  EXPECT_EQ(info(o)->serverPort, 2345);
  int out = 0;
  EXPECT_EQ(o->commGetCommOption(o, 0, &out), 1);
  EXPECT_EQ(out, 2345);
  // An option number that the bound method does not know gives 0, whereas an object without a
  // method answers 1.
  EXPECT_EQ(o->commGetCommOption(o, 9, &out), 0);
  tcpCommInfo record{};
  record.serverPort = 1777;
  o->commLoadCommOptions(o, &record);
  EXPECT_EQ(info(o)->serverPort, 1777);

  // A second object gets the options and the connection state; the first
  // no longer names the socket.
  commObj* to = make(1);
  // A made-up descriptor, enough to see which object holds the socket after the copy.
  TcpStateOf(o)->sock = 1000;
  commCopyComm(o, to);
  EXPECT_EQ(info(to)->serverPort, 1777);
  EXPECT_EQ(TcpStateOf(to)->sock, 1000);
  EXPECT_EQ(TcpStateOf(o)->sock, -1);
  // Put back to -1 before TearDown, whose TcpAbort would otherwise be handed a descriptor that the
  // test never opened.
  TcpStateOf(to)->sock = -1;

  // Routines belong to the process: a mapped object gets them again.
  o->commOpen = nullptr;
  TcpStateOf(o)->fns.close = nullptr;
  commNewCommLoad(o);
  EXPECT_NE(o->commOpen, nullptr);
  EXPECT_NE(TcpStateOf(o)->fns.close, nullptr);
  // Reloading restores the object's entries and the socket functions but leaves the method table
  // empty, so the method is no longer bound.
  EXPECT_EQ(o->method.open, nullptr);
  EXPECT_EQ(commGetCommInfo(nullptr), nullptr);
  EXPECT_EQ(commNewCommMethod(-1, nullptr), nullptr);
}

}  // namespace
