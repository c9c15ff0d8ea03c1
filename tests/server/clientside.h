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
  // Bytes of the variable area that no pair describes.
  Verb& raw(const Bytes& v) {
    b_.insert(b_.end(), v.begin(), v.end());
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

// One stored object as the backup and archive verbs name it: names in their
// wire form (the high-level name ends with the delimiter).
struct ObjectArgs {
  std::uint32_t fsid = 1;
  std::uint8_t type = 1;
  std::string hl = "/home/u/", ll = "f.txt";
  std::uint32_t copyGroup = 11, mgmtClass = 1;
  std::string owner = "root";
  Bytes attrs = {1, 2, 3, 4};
  std::uint64_t estimate = 0;
  std::uint8_t mediaWait = 1;
  std::string description = {};  // archive copies
  std::uint8_t codeSet = kAscii;
};

inline Bytes backIns(const ObjectArgs& o) {
  return Verb(141, 43)
      .u32(4, o.fsid)
      .u8(8, o.type)
      .var(9, encode(o.hl))
      .var(13, encode(o.ll))
      .u32(17, o.copyGroup)
      .u32(21, o.mgmtClass)
      .var(25, encode(o.owner, o.codeSet))
      .var(29, o.attrs)
      .u32(33, static_cast<std::uint32_t>(o.estimate >> 32))
      .u32(37, static_cast<std::uint32_t>(o.estimate))
      .u8(42, o.mediaWait)
      .done();
}
inline Bytes archIns(const ObjectArgs& o) {
  return Verb(137, 47)
      .u32(4, o.fsid)
      .u8(8, o.type)
      .var(9, encode(o.hl))
      .var(13, encode(o.ll))
      .u32(17, o.copyGroup)
      .u32(21, o.mgmtClass)
      .var(25, encode(o.owner, o.codeSet))
      .var(29, encode(o.description))
      .var(33, o.attrs)
      .u32(37, static_cast<std::uint32_t>(o.estimate >> 32))
      .u32(41, static_cast<std::uint32_t>(o.estimate))
      .u8(46, o.mediaWait)
      .done();
}
// BackDel, or BackRebind with a class.
inline Bytes backDel(const ObjectArgs& o) {
  return Verb(140, 21).u32(4, o.fsid).u8(8, o.type).var(9, encode(o.hl)).var(13, encode(o.ll)).u32(17, o.copyGroup).done();
}
inline Bytes backRebind(const ObjectArgs& o, std::uint32_t mgmtClass) {
  return Verb(144, 25)
      .u32(4, o.fsid)
      .u8(8, o.type)
      .var(9, encode(o.hl))
      .var(13, encode(o.ll))
      .u32(17, o.copyGroup)
      .u32(21, mgmtClass)
      .done();
}
// BackUpd with the owner and attributes given; the pairs of the others are
// left holding what a buffer that is not cleared may hold.
inline Bytes backUpd(const ObjectArgs& o, unsigned selector, const std::optional<std::string>& owner,
                     const std::optional<Bytes>& attrs) {
  Verb v(145, 31);
  v.u32(4, o.fsid).u8(8, o.type).var(9, encode(o.hl)).var(13, encode(o.ll)).u32(17, o.copyGroup).u16(21, selector);
  v.u32(23, 0xDEADBEEF).u32(27, 0xDEADBEEF);
  if (owner) v.var(23, encode(*owner, o.codeSet));
  if (attrs) v.var(27, *attrs);
  return v.done();
}
inline Bytes backRename(const ObjectArgs& o, const std::string& hl, const std::string& ll) {
  return Verb(150, 25)
      .u32(4, o.fsid)
      .u8(8, o.type)
      .var(9, encode(o.hl))
      .var(13, encode(o.ll))
      .var(17, encode(hl))
      .var(21, encode(ll))
      .done();
}
inline Bytes archDel(std::uint64_t id) {
  return Verb(136, 12).u32(4, static_cast<std::uint32_t>(id >> 32)).u32(8, static_cast<std::uint32_t>(id)).done();
}
inline Bytes archUpd(std::uint64_t id, unsigned selector, const std::optional<std::string>& owner,
                     const std::optional<Bytes>& attrs, const std::optional<std::string>& description) {
  Verb v(138, 26);
  v.u32(4, static_cast<std::uint32_t>(id >> 32)).u32(8, static_cast<std::uint32_t>(id)).u16(12, selector);
  if (owner) v.var(14, encode(*owner));
  if (attrs) v.var(18, *attrs);
  if (description) v.var(22, encode(*description));
  return v.done();
}
inline Bytes backActiveQry(std::uint32_t fsid, std::uint8_t type) { return Verb(96, 9).u32(4, fsid).u8(8, type).done(); }

// A query's patterns, with the wildcard markers written "{*}" (byte 0x18)
// and "{?}" (0x19), so that a plain "*" stays itself.
struct QueryArgs {
  std::string node = "BARE";
  std::uint32_t fsid = 1;
  std::uint8_t type = 255;
  std::string hl = "/home/u/", ll = "{*}", owner = "{*}";
  std::uint8_t state = 255;
  Bytes pit = Bytes(7, 0);
  std::uint8_t purpose = 1;
  std::string description = {};
  Bytes insertedFrom = Bytes(7, 0), insertedTo = {0xFF, 0xFF, 0, 0, 0, 0, 0};
  Bytes secondFrom = Bytes(7, 0), secondTo = {0xFF, 0xFF, 0, 0, 0, 0, 0};
};
inline Bytes pattern(const std::string& text) {
  Bytes b;
  for (std::size_t i = 0; i < text.size(); i++) {
    if (text.compare(i, 3, "{*}") == 0 || text.compare(i, 3, "{?}") == 0) {
      b.push_back(text[i + 1] == '*' ? 0x18 : 0x19);
      i += 2;
    } else {
      b.push_back(static_cast<std::uint8_t>(text[i]));
    }
  }
  return b;
}
// The fields BackQry and ArchQry share, 4 to 32: node, file space, type,
// the name and owner patterns.
inline Verb queryHead(std::uint8_t code, std::size_t fixedLen, const QueryArgs& q) {
  Verb v(code, fixedLen);
  v.var(4, encode(q.node)).u32(8, q.fsid).u8(12, q.type).var(13, pattern(q.hl)).var(17, pattern(q.ll));
  v.var(29, pattern(q.owner));
  return v;
}
inline Bytes backQry(const QueryArgs& q) {
  return queryHead(71, 43, q).u8(33, q.state).u8(35, q.purpose).bytes(36, q.pit).done();
}
inline Bytes archQry(const QueryArgs& q) {
  return queryHead(70, 67, q)
      .u8(33, q.purpose)
      .bytes(34, q.insertedFrom)
      .bytes(41, q.insertedTo)
      .bytes(48, q.secondFrom)
      .bytes(55, q.secondTo)
      .var(62, pattern(q.description))
      .done();
}
inline Bytes archDescQry(const QueryArgs& q) {
  return Verb(69, 46)
      .var(4, encode(q.node))
      .var(8, pattern(q.description))
      .var(12, pattern(q.owner))
      .bytes(16, q.insertedFrom)
      .bytes(23, q.insertedTo)
      .done();
}

struct FileSpaceArgs {
  std::string name = "/home", type = "EXT4";
  Bytes info = Bytes(8, 0);
  std::uint8_t delimiter = '/';
  unsigned fsInfo = 0;
  std::uint64_t occupancy = 1536000, capacity = 2048000;
  std::uint8_t codeSet = kAscii;
};
inline Bytes fsAdd(const FileSpaceArgs& f) {
  return Verb(176, 35)
      .var(4, encode(f.name, f.codeSet))
      .var(8, encode(f.type, f.codeSet))
      .var(12, f.info)
      .u8(16, f.delimiter)
      .u16(17, f.fsInfo)
      .u32(19, static_cast<std::uint32_t>(f.occupancy >> 32))
      .u32(23, static_cast<std::uint32_t>(f.occupancy))
      .u32(27, static_cast<std::uint32_t>(f.capacity >> 32))
      .u32(31, static_cast<std::uint32_t>(f.capacity))
      .done();
}
// FSUpd with the fields of the selector taken from f; the pairs of the
// others hold what an uncleared buffer may hold.
inline Bytes fsUpd(std::uint32_t number, unsigned selector, const FileSpaceArgs& f) {
  Verb v(177, 39);
  v.u32(4, number).u16(8, selector).u32(10, 0xDEADBEEF).u32(14, 0xDEADBEEF).u32(18, 0xDEADBEEF);
  if (selector & 1) v.var(10, encode(f.name, f.codeSet));
  if (selector & 2) v.var(14, encode(f.type, f.codeSet));
  if (selector & 4) v.var(18, f.info);
  if (selector & 128) v.u8(22, f.delimiter);
  if (selector & 32) v.u32(23, static_cast<std::uint32_t>(f.occupancy >> 32)).u32(27, static_cast<std::uint32_t>(f.occupancy));
  if (selector & 64) v.u32(31, static_cast<std::uint32_t>(f.capacity >> 32)).u32(35, static_cast<std::uint32_t>(f.capacity));
  return v.done();
}
inline Bytes fsDel(std::uint32_t number, std::uint8_t what) { return Verb(178, 9).u32(4, number).u8(8, what).done(); }
inline Bytes fsQry(const std::string& node, const std::string& pat, std::uint8_t codeSet = kAscii) {
  return Verb(179, 12).var(4, encode(node, codeSet)).var(8, encode(pat, codeSet)).done();
}

// An access rule; patterns with "{*}" and "{?}" for the markers.
struct RuleArgs {
  std::uint8_t type = 11;
  std::string node = "BETA", user = "{*}";
  std::uint32_t fsid = 1;
  std::string hl = "/home/u/", ll = "{*}";
};
inline Bytes authDef(const RuleArgs& r) {
  return Verb(193, 25)
      .u8(4, r.type)
      .var(5, pattern(r.node))
      .var(9, pattern(r.user))
      .u32(13, r.fsid)
      .var(17, pattern(r.hl))
      .var(21, pattern(r.ll))
      .done();
}
inline Bytes authDel(std::uint32_t number) { return Verb(3, 8).u32(4, number).done(); }
inline Bytes authQry() { return Verb(4, 4).done(); }

inline Bytes objRtrv(std::uint8_t copyType, const std::vector<std::uint64_t>& ids, std::uint8_t mediaWait = 1) {
  Bytes list;
  for (std::uint64_t id : ids)
    for (int shift = 56; shift >= 0; shift -= 8) list.push_back(static_cast<std::uint8_t>(id >> shift));
  return Verb(72, 10).u8(4, copyType).u8(5, mediaWait).var(6, list).done();
}

// A no-query restore request, its name entry built from the patterns.
struct RestoreArgs {
  std::string node = "BARE", owner = "{*}";
  std::uint32_t fsid = 1;
  std::uint8_t type = 5;
  std::string hl = "/home/u/", ll = "{*}";
  Bytes pit = Bytes(7, 0);
  std::uint8_t inactive = 0, mountPrompt = 2, restart = 0;
  std::uint32_t txnLimit = 2097152, confirmSize = 0;
  Bytes options = {0, 1, 0, 0, 2, '/', 0, 0, 0, 0};
};
inline Bytes noQueryRestore(const RestoreArgs& r) {
  Bytes node = encode(r.node), owner = pattern(r.owner), hl = pattern(r.hl), ll = pattern(r.ll);
  Bytes entry = {static_cast<std::uint8_t>(hl.size() >> 8), static_cast<std::uint8_t>(hl.size())};
  entry.insert(entry.end(), hl.begin(), hl.end());
  entry.push_back(static_cast<std::uint8_t>(ll.size() >> 8));
  entry.push_back(static_cast<std::uint8_t>(ll.size()));
  entry.insert(entry.end(), ll.begin(), ll.end());
  return Verb(83, 58)
      .var(4, node)
      .u32(8, r.fsid)
      .u8(12, r.type)
      .var(13, owner)
      .bytes(17, r.pit)
      .u8(25, r.inactive)
      .u8(27, r.mountPrompt)
      .u16(28, 1)
      .u16(30, static_cast<unsigned>(node.size() + owner.size()))  // the name entry, after node and owner
      .u8(32, 2)
      .u8(33, r.restart)
      .u32(34, r.txnLimit)
      .u32(38, r.confirmSize)
      .raw(entry)
      .var(42, r.options)
      .done();
}
inline Bytes restQry(const std::string& node, const std::string& owner) {
  return Verb(98, 20).var(4, encode(node)).var(8, pattern(owner)).done();
}
inline Bytes cancelRestore(std::uint32_t number, const Bytes& date) { return Verb(100, 26).u32(4, number).bytes(8, date).done(); }
inline Bytes confirmResp(std::uint8_t reply) { return Verb(10, 5).u8(4, reply).done(); }
inline Bytes confirmRespNum(std::uint8_t reply, unsigned number) { return Verb(86, 7).u8(4, reply).u16(5, number).done(); }
inline Bytes mediaMountResp(std::uint8_t reply) { return Verb(88, 5).u8(4, reply).done(); }
inline Bytes endTxnResp(std::uint8_t vote, std::uint8_t reason) { return Verb(84, 6).u8(4, vote).u8(5, reason).done(); }

// A data verb with this payload, plain or under the extended header.
inline Bytes dataVerb(const Bytes& payload) {
  Bytes v = {static_cast<std::uint8_t>((payload.size() + 4) >> 8), static_cast<std::uint8_t>(payload.size() + 4), 7,
             0xA5};
  v.insert(v.end(), payload.begin(), payload.end());
  return v;
}
inline Bytes extDataVerb(const Bytes& payload) {
  Bytes v = rawc::extVerb(256, static_cast<std::uint32_t>(payload.size() + 12));
  std::copy(payload.begin(), payload.end(), v.begin() + 12);
  return v;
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
