// The client's side of sign-on and transactions as the stand-in's tests play
// it: verbs built by hand from the protocol's layouts, texts in EBCDIC
// through glibc's iconv, and DES through OpenSSL's own CBC routine, so that
// none of it is the stand-in's code.
#pragma once

#include <iconv.h>
#include <openssl/des.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "rawclient.h"

namespace side {

using rawc::Bytes;
using Block = std::array<std::uint8_t, 8>;

inline constexpr std::uint8_t kAscii = 21, kEbcdic = 22;

// A text in the server's code set.
inline Bytes encode(std::string_view text, std::uint8_t codeSet = kAscii) {
  if (codeSet != kEbcdic) return Bytes(text.begin(), text.end());
  Bytes out(text.size());
  iconv_t cd = iconv_open("IBM1047", "ASCII");
  char* in = const_cast<char*>(text.data());
  char* o = reinterpret_cast<char*>(out.data());
  std::size_t inLeft = text.size(), outLeft = out.size();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  return out;
}

inline std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

inline std::string hexOf(const std::uint8_t* p, std::size_t n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < n; i++) s += {kHex[p[i] >> 4], kHex[p[i] & 15]};
  return s;
}

// A verb built field by field: the fixed part (header included), then the
// variable fields in the order they are added, each pair set as it goes.
class Verb {
 public:
  Verb(std::uint8_t code, std::size_t fixedLen) : b_(fixedLen), fixed_(fixedLen) { b_[2] = code; }
  Verb& u8(std::size_t off, std::uint8_t v) {
    b_[off] = v;
    return *this;
  }
  Verb& u16(std::size_t off, unsigned v) {
    b_[off] = static_cast<std::uint8_t>(v >> 8);
    b_[off + 1] = static_cast<std::uint8_t>(v);
    return *this;
  }
  Verb& u32(std::size_t off, std::uint32_t v) {
    u16(off, v >> 16);
    return u16(off + 2, v & 0xFFFF);
  }
  Verb& bytes(std::size_t off, const Bytes& v) {
    std::copy(v.begin(), v.end(), b_.begin() + static_cast<long>(off));
    return *this;
  }
  Verb& var(std::size_t pairOff, const Bytes& v) {
    u16(pairOff, static_cast<unsigned>(b_.size() - fixed_));
    u16(pairOff + 2, static_cast<unsigned>(v.size()));
    b_.insert(b_.end(), v.begin(), v.end());
    return *this;
  }
  Bytes done() {
    u16(0, static_cast<unsigned>(b_.size()));
    b_[3] = 0xA5;
    return b_;
  }

 private:
  Bytes b_;
  std::size_t fixed_;
};

// DES-CBC under the fixed vector, with the protocol's rule for a final
// partial block: masked with the encipherment of the last complete
// ciphertext block (the vector when there is none), both ways alike.
inline Block blockFromHex(std::string_view h) {
  Block b{};
  for (std::size_t i = 0; i < 8; i++) b[i] = static_cast<std::uint8_t>(std::stoi(std::string(h.substr(2 * i, 2)), nullptr, 16));
  return b;
}
inline const Block kKdk = blockFromHex(ZQ_DES_KDK);
inline const Block kIv = blockFromHex(ZQ_DES_IV);

inline void cbc(bool encipher, const Block& key, std::uint8_t* data, std::size_t n) {
  DES_cblock k;
  std::memcpy(k, key.data(), 8);
  DES_key_schedule ks;
  DES_set_key_unchecked(&k, &ks);
  DES_cblock chain;
  std::memcpy(chain, kIv.data(), 8);
  std::size_t whole = n / 8 * 8;
  // The routine leaves the last ciphertext block in chain, either way.
  if (whole) DES_ncbc_encrypt(data, data, static_cast<long>(whole), &ks, &chain, encipher ? DES_ENCRYPT : DES_DECRYPT);
  if (whole < n) {
    DES_cblock mask;
    DES_ecb_encrypt(&chain, &mask, &ks, DES_ENCRYPT);
    for (std::size_t i = whole; i < n; i++) data[i] ^= mask[i - whole];
  }
}
inline void cbc(bool encipher, const Block& key, Bytes& data) { cbc(encipher, key, data.data(), data.size()); }

// The key of a password text as the client derives it.
inline Block keyOf(const Bytes& text) {
  Bytes padded((text.size() + 7) / 8 * 8, 0);
  std::copy(text.begin(), text.end(), padded.begin());
  cbc(true, kKdk, padded);
  Block k;
  std::copy(padded.end() - 8, padded.end(), k.begin());
  return k;
}

inline Block randomBlock() {
  Block b;
  RAND_bytes(b.data(), static_cast<int>(b.size()));
  return b;
}

// The client's function map: bits 0, 1, 3, 4, 5, 7, 8, 9 and 11.
inline Bytes defaultClientMap() {
  Bytes m(16, 0);
  m[0] = 0xDD;
  m[1] = 0xD0;
  return m;
}

struct SignOnArgs {
  std::string node = "ALPHA";
  std::string owner = "tester";
  std::uint8_t type = 4;     // backup client general
  std::uint8_t client = 2;   // node
  std::string platform = "TORVALE";
  std::string language = "AMENG";
  std::uint8_t codeSet = kAscii;
};

inline Bytes signOn(const SignOnArgs& a) {
  return Verb(26, 42)
      .u8(4, a.client == 1 ? 103 : 102)
      .var(5, encode(a.platform, a.codeSet))
      .u8(9, a.type)
      .u8(10, a.client)
      .var(11, encode(a.node, a.codeSet))
      .var(15, encode(a.owner, a.codeSet))
      .u8(19, 1)
      .var(20, encode(a.language, a.codeSet))
      .bytes(24, encode("*?", a.codeSet))
      .bytes(26, defaultClientMap())
      .done();
}

inline Bytes signOnEnhanced(std::string_view os = "qlz6.1.0-", std::uint8_t variant = 1, std::uint8_t codeSet = kAscii) {
  return Verb(27, 33).u16(4, 3).u16(6, 1).u16(8, 0).u16(10, 8).var(12, encode(os, codeSet)).u8(16, variant).done();
}

inline Bytes signOnAuth(const Bytes& data) { return Verb(22, 8).var(4, data).done(); }

inline Bytes signOnAsAdmin(const Bytes& id, const Bytes& enciphered) {
  return Verb(39, 20).var(4, id).var(8, enciphered).done();
}

// Text enciphered under key as the client seals a password it sends.
inline Bytes sealed(const Block& key, const std::string& text, std::uint8_t codeSet = kAscii) {
  Bytes b = encode(text, codeSet);
  cbc(true, key, b);
  return b;
}

inline Bytes verUpd(const Bytes& current, const Bytes& next) { return Verb(218, 12).var(4, current).var(8, next).done(); }
inline Bytes openReg(const Bytes& password, const Bytes& contact) {
  return Verb(221, 12).var(4, password).var(8, contact).done();
}
inline Bytes psQry(const std::string& node, std::uint8_t codeSet = kAscii) {
  return Verb(160, 8).var(4, encode(node, codeSet)).done();
}
inline Bytes optQry() { return Verb(162, 16).done(); }
// EventLog with its typed inserts and text, code-set byte 21.
inline Bytes eventLog(unsigned number, std::uint8_t severity, unsigned inserts, const Bytes& insertList,
                      const Bytes& text) {
  return Verb(224, 30).u16(4, number).u8(6, severity).u16(7, inserts).u8(9, 21).var(10, insertList).var(14, text).done();
}

inline Bytes beginTxn() { return Verb(18, 4).done(); }
inline Bytes beginTxnEnhanced(std::uint32_t high, std::uint32_t low) {
  return Verb(196, 20).u32(4, high).u32(8, low).done();
}
inline Bytes endTxn(std::uint8_t vote, std::uint8_t reason) { return Verb(19, 6).u8(4, vote).u8(5, reason).done(); }
inline Bytes confirm() { return Verb(9, 4).done(); }
inline const Bytes kSignOff = {0x00, 0x04, 0x14, 0xa5};

// Signs on without authentication (a run with --auth off, or a node without
// a password), reading every answer up to AuthResult. enhanced: the run's
// server offers function-map bit 6 (it does by default).
inline bool signOnPlain(rawc::RawClient& cl, const SignOnArgs& a = {}, bool enhanced = true) {
  if (!cl.send(signOn(a))) return false;
  if (enhanced && a.client == 2) {
    if (!cl.send(signOnEnhanced())) return false;
    auto e = cl.recvFrame();
    if (!e || (*e)[2] != 31) return false;
  }
  auto resp = cl.recvFrame();
  auto result = cl.recvFrame();
  return resp && (*resp)[2] == 28 && (*resp)[8] == 0 && result && (*result)[2] == 17 && (*result)[11] == 1;
}

// The mutual challenge as the client plays it, after a SignOnResp that asked
// for it: what the client saw and what the server said.
struct AuthRun {
  Block key{}, sessionKey{}, clientChallenge{}, serverChallenge{};
  std::optional<Bytes> answer;      // the server's SignOnAuth
  bool challengeReturned = false;   // the server's copy of the client's challenge was right
  std::optional<Bytes> authResult;
};

inline AuthRun authenticate(rawc::RawClient& cl, const Bytes& passwordText);

// A sign-on played to its end: SignOnResp's result (-1 when none came), the
// challenge when the server asked for one, and whether the session is
// signed on. enhanced: the run's server offers function-map bit 6.
struct SignOnRun {
  int result = -1;
  std::optional<AuthRun> auth;
  bool signedOn = false;
};

inline SignOnRun signOnWith(rawc::RawClient& cl, const SignOnArgs& a, const std::string& password,
                            bool enhanced = true) {
  SignOnRun run;
  if (!cl.send(signOn(a))) return run;
  if (enhanced && a.client == 2) {
    if (!cl.send(signOnEnhanced("qlz6.1.0-", 1, a.codeSet))) return run;
    auto e = cl.recvFrame();
    if (!e || (*e)[2] != 31 || (*e)[4] != 0) return run;
  }
  auto resp = cl.recvFrame();
  if (!resp || resp->size() < 18 || (*resp)[2] != 28) return run;
  run.result = (*resp)[8];
  if (run.result != 0 && run.result != 19) return run;
  if (a.client == 2 && a.type == 2) return run.signedOn = true, run;
  if ((*resp)[15] == 1) {
    run.auth = authenticate(cl, encode(upper(password), a.codeSet));
    run.signedOn = run.auth->authResult && (*run.auth->authResult)[11] == 1;
  } else {
    auto result = cl.recvFrame();
    run.signedOn = result && (*result)[2] == 17 && (*result)[11] == 1;
  }
  return run;
}

inline AuthRun authenticate(rawc::RawClient& cl, const Bytes& passwordText) {
  AuthRun run;
  run.key = keyOf(passwordText);
  run.sessionKey = randomBlock();
  run.clientChallenge = randomBlock();
  Bytes first(16);
  std::copy(run.sessionKey.begin(), run.sessionKey.end(), first.begin());
  std::copy(run.clientChallenge.begin(), run.clientChallenge.end(), first.begin() + 8);
  cbc(true, run.key, first);
  if (!cl.send(signOnAuth(first))) return run;
  run.answer = cl.recvFrame();
  if (!run.answer || run.answer->size() < 24 || (*run.answer)[2] != 22) return run;
  Bytes back(run.answer->begin() + 8, run.answer->begin() + 24);
  cbc(false, run.sessionKey, back);
  run.challengeReturned = std::equal(run.clientChallenge.begin(), run.clientChallenge.end(), back.begin());
  std::copy(back.begin() + 8, back.end(), run.serverChallenge.begin());
  // The client answers the server's challenge before it judges the server's answer.
  Bytes proof(run.serverChallenge.begin(), run.serverChallenge.end());
  cbc(true, run.sessionKey, proof);
  if (!cl.send(signOnAuth(proof))) return run;
  run.authResult = cl.recvFrame();
  return run;
}

}  // namespace side
