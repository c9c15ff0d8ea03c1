// Secrets stay out of dumps: the masking of the secret fields, whole and in
// every split of a stream, and a traced sign-on with every flag that dumps
// verbs.
#include "verbmask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sessfixture.h"
#include "sesspeer.h"
#include "signonverbs.h"
#include "verbframe.h"

using namespace sesstest;

namespace {

// The ranges count from the first byte of the whole verb, header included.
struct Secret {
  const char* name;
  Bytes verb;
  std::vector<std::pair<size_t, size_t>> hidden;  // [begin, end)
};

// The second argument of PeerVerb is the length of the fixed part; the variable fields lie behind
// it in the order added. In SignOnAsAdmin the fixed part is 20 bytes and ADMIN fills 20 to 24, so
// the password is at [25, 33). The two passwords of VerUpd touch and make one range, while the
// text behind the password in OpenReg has to stay readable.
std::vector<Secret> secretVerbs() {
  Bytes pw = bytesOf("PW123456"), other = bytesOf("NEWPW789");
  return {
      {"SignOnAuth", PeerVerb(VB_SignOnAuth, 8).field(4, Bytes(16, 0x41)).done(), {{8, 24}}},
      {"SignOnAsAdmin", PeerVerb(VB_SignOnAsAdmin, 20).text(4, "ADMIN").field(8, pw).done(), {{25, 33}}},
      {"VerUpd", PeerVerb(VB_VerUpd, 12).field(4, pw).field(8, other).done(), {{12, 28}}},
      {"OpenReg", PeerVerb(VB_OpenReg, 12).field(4, pw).text(8, "call me").done(), {{12, 20}}},
  };
}

// Everything outside the ranges is kept, so a mask that spills into a header or a neighbouring
// field fails the comparison too.
Bytes expectedMask(const Secret& s) {
  Bytes out = s.verb;
  for (auto [b, e] : s.hidden) std::fill(out.begin() + b, out.begin() + e, '*');
  return out;
}

TEST(VerbMask, SecretFieldsAreMaskedWholeAndInEverySplit) {
  for (const Secret& s : secretVerbs()) {
    Bytes out(s.verb.size());
    cuMaskVerb(s.verb.data(), static_cast<uint32_t>(s.verb.size()), out.data());
    EXPECT_EQ(hex(out), hex(expectedMask(s))) << s.name;
    // The cuts fall inside the header, the fixed part and the secret in turn. The second call has
    // only the state in m to tell it where in the verb it starts.
    for (size_t cut = 1; cut < s.verb.size(); ++cut) {
      cuMaskStream m;
      cuMaskReset(&m);
      Bytes pieces(s.verb.size());
      cuMaskStreamBytes(&m, s.verb.data(), pieces.data(), cut);
      cuMaskStreamBytes(&m, s.verb.data() + cut, pieces.data() + cut, s.verb.size() - cut);
      ASSERT_EQ(hex(pieces), hex(expectedMask(s))) << s.name << " cut at " << cut;
    }
  }
}

TEST(VerbMask, AStreamIsFollowedVerbByVerb) {
  Bytes ping = PeerVerb(VB_Ping, 4).done();
  // A long header: 8 stands in the code byte and the four-byte length at offset 8 counts all 16
  // bytes. Its first two bytes are zero, so a reader of the short length alone would lose the
  // start of the next verb.
  Bytes extended = {0, 0, 8, 0xA5, 0, 0, 1, 0, 0, 0, 0, 16, 'd', 'a', 't', 'a'};
  std::vector<Secret> secrets = secretVerbs();
  Bytes stream, want;
  for (const Bytes& plain : {ping, extended}) {
    stream.insert(stream.end(), plain.begin(), plain.end());
    want.insert(want.end(), plain.begin(), plain.end());
  }
  for (const Secret& s : secrets) {
    Bytes m = expectedMask(s);
    stream.insert(stream.end(), s.verb.begin(), s.verb.end());
    want.insert(want.end(), m.begin(), m.end());
    // The ping behind each secret shows that masking ends with its verb.
    stream.insert(stream.end(), ping.begin(), ping.end());
    want.insert(want.end(), ping.begin(), ping.end());
  }
  for (size_t step : {size_t{1}, size_t{3}, size_t{7}, stream.size()}) {
    cuMaskStream m;
    cuMaskReset(&m);
    Bytes out(stream.size());
    for (size_t at = 0; at < stream.size(); at += step)
      cuMaskStreamBytes(&m, stream.data() + at, out.data() + at, std::min(step, stream.size() - at));
    EXPECT_EQ(hex(out), hex(want)) << "pieces of " << step;
  }
  // Followed without being copied, the stream is still known.
  cuMaskStream m;
  cuMaskReset(&m);
  // The stream ends with the last secret verb and a ping, 27 and 4 of its 148 bytes, so this call
  // has to leave m at byte 117, where that verb begins.
  cuMaskStreamBytes(&m, stream.data(), nullptr, stream.size() - secrets.back().verb.size() - ping.size());
  Bytes out(secrets.back().verb.size());
  cuMaskStreamBytes(&m, secrets.back().verb.data(), out.data(), out.size());
  EXPECT_EQ(hex(out), hex(expectedMask(secrets.back())));
}

TEST(VerbMask, AStreamThatCannotBeFollowedIsMaskedFromThereOn) {
  // One has 0xA4 where a header carries 0xA5, the other a length of 2, less than the four header
  // bytes.
  Bytes bad = {0, 8, VB_Ping, 0xA4, 'S', 'E', 'C', 'R'};
  Bytes shortLen = {0, 2, VB_Ping, 0xA5, 'S', 'E', 'C', 'R'};
  for (const Bytes& b : {bad, shortLen}) {
    cuMaskStream m;
    cuMaskReset(&m);
    Bytes out(b.size());
    cuMaskStreamBytes(&m, b.data(), out.data(), b.size());
    EXPECT_EQ(std::string(out.begin() + 4, out.end()), "****");
    // Even a well-formed ping is masked now: the lost state lasts over later calls, with no reset
    // between them.
    Bytes next = PeerVerb(VB_Ping, 4).done(), after(4);
    cuMaskStreamBytes(&m, next.data(), after.data(), 4);
    EXPECT_EQ(std::string(after.begin(), after.end()), "****");
  }
}

// Upper-case hex of the text with all white space gone, as a dump shows bytes.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

class TracedSignOnTest : public SessTest {};

TEST_F(TracedSignOnTest, NoByteOfAPasswordOrKeyReachesTheTraceOrTheLog) {
  ServerCfg cfg;
  ScriptPeer peer([&](PeerConn& c) {
    if (serveSignOn(c, cfg)) serveRest(c, cfg);
  });
  ASSERT_EQ(new_TraceObject(), 0);
  const std::string tracePath = dir + "/trace.out";
  ASSERT_EQ(trBegin(tracePath.c_str()), 0);
  ASSERT_EQ(trEnable("ALL COMMDETAIL COMMFULL"), 0);
  // With a flag off, its dumps would be missing and the searches below would pass without testing
  // them.
  for (int f : {TR_COMM, TR_COMMDETAIL, TR_COMMFULL, TR_SESSION, TR_SESSVERB, TR_VERBINFO, TR_TRUSTED})
    ASSERT_TRUE(Trace[f]) << f;

  Sess_o* s = makeInit(peer.port());
  ASSERT_EQ(s->sessSetPassword(s, "secret99"), 0);
  s->sessSetUint8(s, sfClientKind, SESS_CLIENT_ADMIN);
  ASSERT_EQ(OpenSess(s), 0);
  ASSERT_EQ(scSignOnAsAdmin(s, "admin", "Adm1nPw9", 8), 0);
  // Copied while the session is still open, since the session only hands out a pointer.
  const Bytes key(s->sessGetSessKey(s), s->sessGetSessKey(s) + 8);
  ASSERT_EQ(s->sessClose(s), 0);
  trClose();

  std::ifstream in(tracePath);
  std::stringstream t;
  t << in.rdbuf();
  const std::string trace = t.str(), log = errorLog();
  const std::string traceHex = squeezed(trace), logHex = squeezed(log);
  ASSERT_NE(trace.find("Data written"), std::string::npos) << trace.substr(0, 2000);
  EXPECT_NE(traceHex.find("2A2A2A2A2A2A2A2A"), std::string::npos);  // the masks themselves

  std::vector<std::pair<std::string, Bytes>> secrets = {
      {"password", bytesOf("SECRET99")},
      {"administrator's password", bytesOf("Adm1nPw9")},
      {"password key", PeerDes::keyOf("SECRET99")},
      {"session key", key},
      {"server's answer", cfg.serverAnswer},
  };
  // Every enciphered field that travelled, as the peer received or sent it.
  for (const Got& g : peer.received()) {
    // The arguments are the fixed length and the offset of the field's descriptor, as in
    // secretVerbs.
    if (g.code == VB_SignOnAuth) secrets.push_back({"SignOnAuth data", g.field(8, 4)});
    if (g.code == VB_SignOnAsAdmin) secrets.push_back({"administrator's password enciphered", g.field(20, 8)});
  }
  // Five secrets named above and three fields from the peer's record; without this count, a verb
  // that never arrived would go unnoticed.
  ASSERT_EQ(secrets.size(), 8u);
  for (const auto& [name, bytes] : secrets) {
    // A secret shorter than six bytes would skip the loop below. One of eight gives three pieces,
    // at 0, 1 and 2.
    ASSERT_GE(bytes.size(), 7u) << name;
    // Any six bytes in a row of it would be a leak; texts also as text.
    for (size_t at = 0; at + 6 <= bytes.size(); ++at) {
      std::string piece = hex(bytes.data() + at, 6);
      EXPECT_EQ(traceHex.find(piece), std::string::npos) << name << " in the trace";
      EXPECT_EQ(logHex.find(piece), std::string::npos) << name << " in the log";
    }
    std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(trace.find(text), std::string::npos) << name;
    EXPECT_EQ(log.find(text), std::string::npos) << name;
  }
}

}  // namespace
