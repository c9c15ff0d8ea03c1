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

}  // namespace side
