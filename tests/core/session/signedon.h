// A session signed on to the scripted peer, whose script then goes on with
// what the test gives (by default the ordinary answers of cfg), and the
// bytes of the verbs the client sent after the sign-on.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sessfixture.h"
#include "sesspeer.h"
#include "signon.h"

class SignedOnTest : public SessTest {
 protected:
  // A session of the given type signed on to the peer.
  Sess_o* signedOn(std::function<void(sesstest::PeerConn&)> then = nullptr, uint8_t sessType = SESS_TYPE_BACKUP) {
    peer.reset();  // the last one's connections end before its script changes
    after = std::move(then);
    peer = std::make_unique<sesstest::ScriptPeer>([this](sesstest::PeerConn& pc) {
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
  std::vector<sesstest::Got> gotAfterSignOn(size_t count) {
    for (int i = 0; i < 500 && peer->received().size() < signOnVerbs + count; ++i) usleep(2000);
    auto got = peer->received();
    return std::vector<sesstest::Got>(got.begin() + static_cast<std::ptrdiff_t>(std::min(got.size(), signOnVerbs)),
                                      got.end());
  }
  std::vector<std::string> sentAfterSignOn(size_t count) {
    std::vector<std::string> out;
    for (const auto& g : gotAfterSignOn(count)) out.push_back(sesstest::hex(g.bytes));
    return out;
  }
  size_t signOnVerbs = 0;  // what the sign-on sent
  sesstest::ServerCfg cfg;
  std::function<void(sesstest::PeerConn&)> after;
  std::unique_ptr<sesstest::ScriptPeer> peer;
};
