// COMMMETHOD and the per-method option records.
#include <cstring>

#include "optcommmethod.h"
#include "optfixture.h"

namespace {

// Checks how COMMMETHOD words turn into a method number and a SLIP flag, and how option values
// move into and out of the raw per-method records. Each test seeds the option fields or the block
// it needs, then calls the conversion and compares return code and stored bytes. Refused input
// must leave the target as it was.
TEST_F(OptionTest, CommMethodWordsOfThisPlatform) {
  struct Case { const char* text; int rc; int method; int slip; } cases[] = {
      {"COMMMETHOD TCPIP", 0, 1, 0},
      {"COMMMETHOD tcp", 0, 1, 0},
      {"COMMMETHOD SLIP", 0, 1, 1},
      {"COMMMETHOD TREMS", 0, 12, 0},
      {"COMMMETHOD TC", OPT_RC_INVALID, 1, 0},
      {"COMMMETHOD SHAREDMEM", OPT_RC_INVALID, 1, 0},
      {"COMMMETHOD NETBIOS", OPT_RC_INVALID, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Reset for each case, because a refused word stores nothing: without this the 12 from TREMS
    // would still be there when TC expects 1.
    b->commMethod = 1;
    b->tcpOverSLIP = 0;
    EXPECT_EQ(inMode(VALID_SYSTEM, c.text), c.rc);
    EXPECT_EQ(b->commMethod, c.method);
    EXPECT_EQ(b->tcpOverSLIP, c.slip);
  }
  EXPECT_STREQ(optCommMethodName(12), "TREM/S");
  EXPECT_STREQ(optCommMethodName(3), "INVALID");
}

TEST_F(OptionTest, SetCommInfoFillsTheTcpRecordForBothTcpMethods) {
  strcpy(b->tcpServerAddr, "server.example");
  b->tcpPortNum = 1500;
  b->tcpBuffSize = 32768;
  memcpy(b->qwsServerName, "ABC     ", 8);
  for (int method : {1, 12}) {
    SCOPED_TRACE(method);
    unsigned char block[optCommInfoSize];
    // The filler makes a field that setCommInfo leaves unwritten show up as 0xAA bytes instead of
    // a harmless-looking zero.
    memset(block, 0xAA, sizeof(block));
    ASSERT_EQ(setCommInfo(block, b, method), 0);
    tcpCommInfo r;
    memcpy(&r, block, sizeof(r));
    EXPECT_EQ(r.serverPort, 1500);
    EXPECT_EQ(r.buffSize, 32768);
    EXPECT_STREQ(r.serverAddr, "server.example");
    EXPECT_EQ(memcmp(r.name, "ABC     ", 8), 0);
  }
  unsigned char block[optCommInfoSize];
  // Method 2 has no record here, so only the return code is checked and the block stays
  // uninitialised.
  EXPECT_EQ(setCommInfo(block, b, 2), RC_COMM_NOT_AVAILABLE);
  EXPECT_EQ(sizeofCommInfo(), 164);
}

TEST_F(OptionTest, SetAndGetSingleValues) {
  unsigned char block[optCommInfoSize] = {0};
  int32_t port = 1600;
  EXPECT_EQ(TcpSetCommObjOption(block, 0, &port), 1);
  char addr[65] = "peer";
  EXPECT_EQ(TcpSetCommObjOption(block, 7, addr), 1);
  int32_t out = 0;
  EXPECT_EQ(TcpGetCommObjOption(block, 0, &out), 1);
  EXPECT_EQ(out, 1600);
  char got[65];
  EXPECT_EQ(TcpGetCommObjOption(block, 7, got), 1);
  EXPECT_STREQ(got, "peer");
  int32_t untouched = 77;
  // An unknown option number returns 0 and must not write through the pointer, so the 77 survives.
  EXPECT_EQ(TcpGetCommObjOption(block, 9, &untouched), 0);
  EXPECT_EQ(untouched, 77);
  uint8_t sock = 0x33;
  EXPECT_EQ(IpxSetCommObjOption(block, 5, &sock), 1);
  EXPECT_EQ(reinterpret_cast<ipxCommInfo*>(block)->sock[1], 0x33);
  EXPECT_EQ(ShmGetCommObjOption(block, 2, &out), 0);
}

}  // namespace
