// Session tests against the storage-server stand-in: a fixture that starts
// one (in memory) per case, sessions towards it, and the verb sequences its
// log shows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sessfixture.h"
#include "standin.h"

namespace sesstest {

using zqtest::StandIn;


inline const std::vector<std::string> kNode = {"--node", "NODE1=SECRET99"};

inline std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

class StandInSessTest : public SessTest {
 protected:
  // The stand-in of this test (its log survives until the next start).
  bool start(const std::vector<std::string>& args, StandIn::Store store = StandIn::Store::Memory) {
    srv = std::make_unique<StandIn>(args, store);
    return srv->ok();
  }
  // A session in state 1 towards the stand-in, with the password given.
  Sess_o* session(const char* password = "secret99") {
    Sess_o* s = makeInit(srv->port());
    if (s && password) s->sessSetPassword(s, password);
    return s;
  }
  // "in Name" / "out Name" of the verbs of connection conn, once the line
  // that ends it is there.
  std::vector<std::string> sequence(const std::string& lastDir, const std::string& lastName, int conn = 1) {
    srv->waitFor([&](const auto& log) { return zqtest::count(log, lastDir, lastName, conn) > 0; }, 5000);
    std::vector<std::string> out;
    for (const auto& l : srv->log())
      if (l.conn == conn && l.dir != "ev") out.push_back(l.dir + " " + l.name);
    return out;
  }
  std::optional<zqtest::VerbLine> line(const std::string& dir, const std::string& name, int conn = 1) {
    return zqtest::find(srv->log(), dir, name, conn);
  }
  std::unique_ptr<StandIn> srv;
};

inline const std::vector<std::string> kIdentify = {"in Identify", "out IdentifyResp", "in SignOn"};
inline const std::vector<std::string> kEnhanced = {"in SignOnEnhanced", "out SignOnEResp"};
inline const std::vector<std::string> kAuth = {"in SignOnAuth", "out SignOnAuth", "in SignOnAuth"};

inline std::vector<std::string> seq(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace sesstest
