// The password-change and registration verbs against the scripted peer,
// whose DES is OpenSSL's: the passwords as the server reads them back, the
// transaction around each verb, the limits that send nothing, and nothing
// of either password left in the session's memory.
#include "passwordverbs.h"

#include <gtest/gtest.h>
#include <openssl/des.h>

#include <cstring>
#include <string>
#include <vector>

#include "commmethod.h"
#include "pool.h"
#include "signedon.h"
#include "tcpip.h"
#include "txnverbs.h"

using namespace sesstest;

namespace {

class PasswordVerbTest : public SignedOnTest {};

// What the server does to read an enciphered password back: CBC over the
// whole blocks, then a final partial block unmasked with the encipherment
// of the last ciphertext block (the vector when there is none).
Bytes decipher(const Bytes& key, Bytes data) {
  size_t full = data.size() / 8 * 8;
  DES_cblock last, k;
  std::memcpy(last, full ? &data[full - 8] : desInitVector, 8);
  std::memcpy(k, key.data(), 8);
  if (full) PeerDes::cbc(key.data(), data.data(), full, false);
  DES_key_schedule ks;
  DES_set_key_unchecked(&k, &ks);
  DES_cblock mask;
  DES_ecb_encrypt(&last, &mask, &ks, DES_ENCRYPT);
  for (size_t i = full; i < data.size(); ++i) data[i] ^= mask[i - full];
  return data;
}

// Whether n lies anywhere in [at, at + size). Byte by byte, without the
// sanitizer: the pool keeps the gaps between its pieces poisoned.
__attribute__((no_sanitize("address"))) bool holds(const unsigned char* at, size_t size, const Bytes& n) {
  for (size_t i = 0; i + n.size() <= size; ++i) {
    size_t k = 0;
    while (k < n.size() && at[i + k] == n[k]) ++k;
    if (k == n.size()) return true;
  }
  return false;
}

std::vector<unsigned> codesOf(const std::vector<Got>& got) {
  std::vector<unsigned> out;
  for (const Got& g : got) out.push_back(g.code);
  return out;
}

TEST_F(PasswordVerbTest, VerUpdCarriesBothPasswordsAsTheServerReadsThem) {
  struct Case {
    const char* name;
    unsigned auth, codeSet;
    std::string current, fresh;       // as the session and the caller hold them
    std::string wantCurrent, wantNew;  // hex, deciphered where the session is authenticated
  } cases[] = {
      {"authenticated, a partial block", 1, 21, "secret99", "newpass77abc", hex(bytesOf("SECRET99")),
       hex(bytesOf("NEWPASS77ABC"))},
      {"no authentication: not enciphered", 0, 21, "secret99", "n3", hex(bytesOf("SECRET99")), hex(bytesOf("N3"))},
      // EBCDIC bytes of code page 037.
      {"EBCDIC server", 1, 22, "secret99", "newpass77abc", "E2C5C3D9C5E3F9F9", "D5C5E6D7C1E2E2F7F7C1C2C3"},
  };
  for (const Case& c : cases) {
    cfg = {};
    cfg.auth = c.auth;
    cfg.codeSet = c.codeSet;
    // The key comes from the password in the server's code set.
    if (c.codeSet == 22) cfg.password = "\xE2\xC5\xC3\xD9\xC5\xE3\xF9\xF9";
    Sess_o* s = signedOn();
    ASSERT_EQ(s->sessSetPassword(s, c.current.c_str()), 0);
    char fresh[65];
    std::snprintf(fresh, sizeof fresh, "%s", c.fresh.c_str());
    ASSERT_EQ(cuUpdVerifier(s, fresh), 0) << c.name;
    auto got = gotAfterSignOn(3);
    ASSERT_EQ(codesOf(got), (std::vector<unsigned>{VB_BeginTxn, VB_VerUpd, VB_EndTxn})) << c.name;
    Bytes cur = got[1].field(12, 4), next = got[1].field(12, 8);
    EXPECT_EQ(GetTwo(got[1].bytes.data() + 8), cur.size()) << c.name;  // the second follows the first
    if (c.auth) {
      EXPECT_NE(hex(cur), c.wantCurrent) << c.name;
      cur = decipher(cfg.sessionKey, cur);
      next = decipher(cfg.sessionKey, next);
    }
    EXPECT_EQ(hex(cur), c.wantCurrent) << c.name;
    EXPECT_EQ(hex(next), c.wantNew) << c.name;
    EXPECT_EQ(got[2].bytes[4], TXN_VOTE_COMMIT);
  }
}

// After a change neither password stays in the session's memory: its pool
// (the verb buffer among it) and its transport's buffers, in any form that
// went out or came in. The session's own password slot, which the caller
// fills with the new one, is cleared first.
TEST_F(PasswordVerbTest, NeitherPasswordStaysInTheSessionsMemory) {
  for (unsigned auth : {0u, 1u}) {
    SCOPED_TRACE(auth);
    cfg = {};
    cfg.auth = auth;
    Sess_o* s = signedOn();
    ASSERT_EQ(s->sessSetPassword(s, "secret99"), 0);
    char fresh[] = "newpass77abc";
    ASSERT_EQ(cuUpdVerifier(s, fresh), 0);
    auto got = gotAfterSignOn(3);
    ASSERT_EQ(got.size(), 3u);
    s->sessClearPassword(s);
    std::vector<Bytes> needles = {got[1].field(12, 4), got[1].field(12, 8), bytesOf("SECRET99"),
                                  bytesOf("secret99"), bytesOf("NEWPASS77ABC"), bytesOf("newpass77abc")};
    // The pool is one block: its header, then its data.
    constexpr size_t kBlockHeader = 16;
    mpPoolInfo info{};
    ASSERT_EQ(mpGetPoolInfo(s->scb->poolHandle, &info), 0);
    ASSERT_EQ(info.blockCount, 1);
    auto* comm = static_cast<commObj*>(sessResolve(s, s->scb->commObj));
    ASSERT_NE(comm, nullptr);
    TcpState* tcp = TcpStateOf(comm);
    ASSERT_NE(tcp->sendBuf, nullptr);
    const struct {
      const char* name;
      const unsigned char* at;
      size_t size;
    } regions[] = {{"the session pool", s->poolBase, kBlockHeader + static_cast<size_t>(info.blockDataSize)},
                   {"the send buffer", tcp->sendBuf, tcp->sendCap},
                   {"the receive buffer", tcp->recvBuf, tcp->recvCap}};
    for (const auto& r : regions)
      for (const Bytes& n : needles) {
        ASSERT_FALSE(n.empty());
        EXPECT_FALSE(holds(r.at, r.size, n)) << r.name << ": " << hex(n);
      }
  }
}

TEST_F(PasswordVerbTest, TheServersVoteAndTheLimits) {
  // The server votes abort: its reason, or 157 when it gives none.
  for (unsigned reason : {41u, 0u}) {
    cfg = {};
    cfg.vote = TXN_VOTE_ABORT;
    cfg.reason = reason;
    Sess_o* s = signedOn();
    char fresh[] = "other12";
    EXPECT_EQ(cuUpdVerifier(s, fresh), reason ? static_cast<int>(reason) : RC_TXN_ABORTED);
    EXPECT_STREQ(fresh, "OTHER12");  // upper-cased in place
  }
  // Outside 1 to 64 characters nothing is sent.
  cfg = {};
  Sess_o* s = signedOn();
  std::string longest(64, 'a'), tooLong(65, 'a');
  struct Case {
    const char* current;
    std::string fresh;
    int rc;
  } cases[] = {{"secret99", tooLong, RC_VERB_TOO_LONG}, {"secret99", "", RC_VERB_TOO_LONG},
               {"", "fresh1", RC_VERB_TOO_LONG}};
  for (const Case& c : cases) {
    ASSERT_EQ(s->sessSetPassword(s, c.current), 0);
    std::vector<char> fresh(c.fresh.begin(), c.fresh.end());
    fresh.push_back('\0');
    EXPECT_EQ(cuUpdVerifier(s, fresh.data()), c.rc) << c.fresh.size();
  }
  unsigned char one = 'X';
  EXPECT_EQ(cuSendVerUpdVerb(s, nullptr, 0, &one, 1), RC_VERB_TOO_LONG);
  EXPECT_TRUE(gotAfterSignOn(0).empty());
  ASSERT_EQ(s->sessSetPassword(s, "secret99"), 0);
  std::vector<char> fresh(longest.begin(), longest.end());
  fresh.push_back('\0');
  EXPECT_EQ(cuUpdVerifier(s, fresh.data()), 0);
  EXPECT_EQ(gotAfterSignOn(3)[1].field(12, 8).size(), 64u);
}

TEST_F(PasswordVerbTest, OpenRegCarriesThePasswordAndTheContact) {
  struct Case {
    const char* name;
    unsigned codeSet;
    std::string wantPassword, wantContact;
  } cases[] = {
      {"ASCII", 21, hex(bytesOf("NEWNODE1")), hex(bytesOf("call me"))},
      {"EBCDIC (code page 037)", 22, "D5C5E6D5D6C4C5F1", "83819393409485"},
  };
  for (const Case& c : cases) {
    cfg = {};
    cfg.codeSet = c.codeSet;
    cfg.registration = 1;
    Sess_o* s = signedOn(nullptr, SESS_TYPE_OPEN_REG);
    TraceCapture trace({TR_VERBINFO});
    ASSERT_EQ(cuOpenReg(s, "newnode1", "call me"), 0) << c.name;
    auto got = gotAfterSignOn(3);
    ASSERT_EQ(codesOf(got), (std::vector<unsigned>{VB_BeginTxn, VB_OpenReg, VB_EndTxn})) << c.name;
    EXPECT_EQ(hex(got[1].field(12, 4)), c.wantPassword) << c.name;
    EXPECT_EQ(hex(got[1].field(12, 8)), c.wantContact) << c.name;
    EXPECT_EQ(trace.count("newnode1") + trace.count("NEWNODE1"), 0) << c.name;
    EXPECT_EQ(trace.count("call me"), 1) << c.name;
  }
  cfg = {};
  cfg.vote = TXN_VOTE_ABORT;
  cfg.reason = 12;
  Sess_o* s = signedOn(nullptr, SESS_TYPE_OPEN_REG);
  EXPECT_EQ(cuOpenReg(s, "node2pw", ""), 12);
  EXPECT_EQ(cuOpenReg(s, "node2pw", std::string(256, 'c').c_str()), RC_VERB_TOO_LONG);
  EXPECT_EQ(cuOpenReg(s, "", "contact"), RC_VERB_TOO_LONG);
  EXPECT_EQ(cuOpenReg(s, std::string(65, 'p').c_str(), "contact"), RC_VERB_TOO_LONG);
  EXPECT_EQ(cuOpenReg(s, "node2pw", std::string(255, 'c').c_str()), 12);
  EXPECT_EQ(gotAfterSignOn(6).size(), 6u);  // two transactions: nothing of the refused ones
}

}  // namespace
