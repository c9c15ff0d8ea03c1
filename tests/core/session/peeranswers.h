// For the verb tests over the scripted peer: a script that answers one
// verb of the client with verbs given, and file specifications that live
// as long as the test.
#pragma once

#include <functional>
#include <vector>

#include "objectname.h"
#include "signedon.h"

namespace sesstest {

// After the sign-on the peer sends the verbs of answer once the client's
// verb of code `after` came (at once for 0), then records what the client
// sends until it goes quiet.
inline std::function<void(PeerConn&)> answering(unsigned after, std::vector<Bytes> answer) {
  return [after, answer = std::move(answer)](PeerConn& c) {
    if (after && !c.expect(after)) return;
    for (const Bytes& v : answer) c.send(v);
    while (c.read(500)) {
    }
  };
}

class SpecTest : public SignedOnTest {
 protected:
  void TearDown() override {
    for (fileSpec_t* f : specs) fmDeleteFileSpec(f);
    specs.clear();
    SignedOnTest::TearDown();
  }
  fileSpec_t* spec(const char* fs, const char* hl, const char* ll, uint32_t fsID = 7) {
    fileSpec_t* f = fmNewFileSpec(fs, hl, ll);
    EXPECT_NE(f, nullptr);
    fmSetfsID(f, fsID);
    specs.push_back(f);
    return f;
  }
  std::vector<fileSpec_t*> specs;
};

}  // namespace sesstest
