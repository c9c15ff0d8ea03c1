// For the verb tests: a script of the scripted peer that answers one verb
// of the client with verbs given, and file name records that live as
// long as the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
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

// A verb in the 12-byte header, of the given code and body.
inline Bytes extendedVerb(uint32_t code, const Bytes& body) {
  Bytes v(12 + body.size(), 0);
  v[2] = 8;
  v[3] = 0xA5;
  put4(v, 4, code);
  put4(v, 8, static_cast<uint32_t>(v.size()));
  std::copy(body.begin(), body.end(), v.begin() + 12);
  return v;
}

// Faulty copies of a good verb, for the tables of malformed answers.
struct Mangled {
  Bytes good;
  // The verb with a change.
  Bytes with(const std::function<void(Bytes&)>& change) const {
    Bytes v = good;
    change(v);
    return v;
  }
  // Its first n bytes, and a length that says so.
  Bytes cut(size_t n) const {
    Bytes v(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    put2(v, 0, static_cast<unsigned>(n));
    return v;
  }
  // The same body behind a 12-byte header, where no answer comes.
  Bytes extended() const { return extendedVerb(good[2], Bytes(good.begin() + 4, good.end())); }
};

// File name records that live as long as their keeper.
class SpecKeeper {
 public:
  SpecKeeper() = default;
  SpecKeeper(const SpecKeeper&) = delete;
  SpecKeeper& operator=(const SpecKeeper&) = delete;
  ~SpecKeeper() { clear(); }
  fileSpec_t* make(const char* fs, const char* hl, const char* ll, uint32_t fsID) {
    fileSpec_t* f = fmNewFileSpec(fs, hl, ll);
    EXPECT_NE(f, nullptr);
    if (f) fmSetfsID(f, fsID);
    specs_.push_back(f);
    return f;
  }
  void clear() {
    for (fileSpec_t* f : specs_) fmDeleteFileSpec(f);
    specs_.clear();
  }

 private:
  std::vector<fileSpec_t*> specs_;
};

class SpecTest : public SignedOnTest {
 protected:
  void TearDown() override {
    specs.clear();
    SignedOnTest::TearDown();
  }
  fileSpec_t* spec(const char* fs, const char* hl, const char* ll, uint32_t fsID = 7) {
    return specs.make(fs, hl, ll, fsID);
  }
  SpecKeeper specs;
};

}  // namespace sesstest
