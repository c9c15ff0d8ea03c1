// Sessions signed on to the scripted peer, for the tests of the verbs that
// follow the sign-on: the peer serves the sign-on as cfg says, then the
// test's own script (by default the ordinary answers of cfg).
#pragma once

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sessfixture.h"
#include "sesspeer.h"

namespace sesstest {

class PeerSessTest : public SessTest {
 protected:
  // A signed-on session of the given type.
  Sess_o* signedOn(std::function<void(PeerConn&)> then = nullptr, uint8_t sessType = SESS_TYPE_BACKUP) {
    peer.reset();  // the last one's connections end before its script changes
    after = std::move(then);
    peer = std::make_unique<ScriptPeer>([this](PeerConn& pc) {
      if (!serveSignOn(pc, cfg)) return;
      if (after)
        after(pc);
      else
        serveRest(pc, cfg);
    });
    Sess_o* s = makeInit(peer->port());
    s->sessSetPassword(s, "secret99");
    s->sessSetUint8(s, sfSessType, sessType);
    EXPECT_EQ(OpenSess(s), 0);
    // The peer has read every verb of the sign-on before it answered the last.
    signOnVerbs = peer->received().size();
    return s;
  }
  // The verbs received after the sign-on, once count of them came.
  std::vector<Got> afterSignOn(size_t count) {
    for (int i = 0; i < 500 && peer->received().size() < signOnVerbs + count; ++i) usleep(2000);
    auto got = peer->received();
    return std::vector<Got>(got.begin() + static_cast<std::ptrdiff_t>(signOnVerbs), got.end());
  }
  // The same as hex strings.
  std::vector<std::string> sentAfterSignOn(size_t count) {
    std::vector<std::string> out;
    for (const Got& g : afterSignOn(count)) out.push_back(hex(g.bytes));
    return out;
  }
  size_t signOnVerbs = 0;
  ServerCfg cfg;
  std::function<void(PeerConn&)> after;
  std::unique_ptr<ScriptPeer> peer;
};

}  // namespace sesstest
