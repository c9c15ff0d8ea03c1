// The steps the stand-in's tests take over and over on a signed-on
// session: a change in a transaction, a query to its end, a verb the
// stand-in must refuse.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "clientside.h"
#include "rawclient.h"
#include "standin.h"

namespace side {

// A run with node BARE (no password) and the server's clock at
// 2024-03-01T10:00:00, a minute on with each commit.
inline const std::vector<std::string> kClockedRun = {"--node", "BARE", "--clock", "2024-03-01T10:00:00",
                                                     "--clock-step", "60"};
inline const char* const kCommitted = "00 06 13 a5 01 00";
inline const char* const kNoMatch = "00 06 13 a5 02 02";

inline std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// BeginTxn, the verbs, EndTxn with the vote; the server's EndTxn in hex
// ("none" when none came).
inline std::string inTxn(rawc::RawClient& cl, std::initializer_list<Bytes> verbs, std::uint8_t vote = 1,
                         std::uint8_t reason = 0) {
  Bytes all = beginTxn();
  for (const auto& v : verbs) all = rawc::cat({all, v});
  if (!cl.send(rawc::cat({all, endTxn(vote, reason)}))) return "unsent";
  auto end = cl.recvFrame();
  return end ? rawc::toHex(*end) : "none";
}

// BeginTxn and the query; every answer up to and with the server's EndTxn,
// at most max verbs.
inline std::vector<Bytes> ask(rawc::RawClient& cl, const Bytes& query, std::size_t max = 256) {
  std::vector<Bytes> got;
  if (!cl.send(rawc::cat({beginTxn(), query}))) return got;
  while (got.size() < max) {
    auto f = cl.recvFrame();
    if (!f) break;
    got.push_back(*f);
    if ((*f)[2] == 19) break;
  }
  return got;
}

inline std::vector<std::string> hexes(const std::vector<Bytes>& verbs) {
  std::vector<std::string> out;
  for (const auto& v : verbs) out.push_back(rawc::toHex(v));
  return out;
}
inline std::string hx(const std::string& h) { return rawc::toHex(rawc::hex(h)); }

// A stand-in of args, who signed on (without a password; none: nobody),
// then verbs and a Ping: the stand-in must close without answering the
// Ping; the line of the verb it refused, which carries kind ("malformed"
// or "sequence").
inline std::optional<zqtest::VerbLine> refused(const std::vector<std::string>& args,
                                               const std::optional<SignOnArgs>& who, const Bytes& verbs,
                                               const std::string& kind) {
  zqtest::StandIn srv(args, zqtest::StandIn::Store::Memory);
  EXPECT_TRUE(srv.ok()) << srv.error();
  rawc::RawClient cl(srv.port());
  if (who) {
    EXPECT_TRUE(signOnWith(cl, *who, "").signedOn);
  }
  EXPECT_TRUE(cl.send(rawc::cat({verbs, rawc::kPing})));
  EXPECT_EQ(rawc::RawClient::End::Eof, cl.waitEnd());
  EXPECT_EQ(0u, zqtest::count(srv.log(), "out", "Ping"));
  return zqtest::lastWith(srv.log(), "in", kind);
}

// Verbs the stand-in must refuse: kind and why are what the refused verb's
// log line carries; who signs on first (none: nobody).
struct RefusalCase {
  const char* label;
  Bytes verbs;
  const char* kind;
  const char* why;
  std::optional<SignOnArgs> who = SignOnArgs{.node = "BARE"};
};

inline void expectRefusals(const std::vector<std::string>& args, const std::vector<RefusalCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto line = refused(args, c.who, c.verbs, c.kind);
    ASSERT_TRUE(line);
    EXPECT_EQ(c.why, line->get(c.kind));
  }
}

}  // namespace side
