// A scripted server inside the test, for the answers the stand-in does not
// give (wrong verbs, bad lengths, a tampered challenge): it listens on
// 127.0.0.1, serves each connection with the test's script on a thread of
// its own and keeps every verb it received. Its DES is OpenSSL's, so the
// client's authentication meets an independent cipher. Every wait is
// bounded; the peer stops with its owner.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/des.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cipher.h"
#include "sessiontest.h"

namespace sesstest {

inline void put2(Bytes& b, size_t at, unsigned v) {
  b[at] = static_cast<unsigned char>(v >> 8);
  b[at + 1] = static_cast<unsigned char>(v);
}
inline void put4(Bytes& b, size_t at, uint32_t v) {
  put2(b, at, v >> 16);
  put2(b, at + 2, v & 0xFFFF);
}
inline unsigned get2(const Bytes& b, size_t at) { return (b[at] << 8) | b[at + 1]; }

// A verb built by the peer: fixed part of fixedLen bytes (header
// included), fields appended to the variable area in call order.
struct PeerVerb {
  PeerVerb(unsigned code, size_t fixedLen) : bytes(fixedLen, 0) {
    bytes[2] = static_cast<unsigned char>(code);
    bytes[3] = 0xA5;
  }
  PeerVerb& u8(size_t at, unsigned v) { bytes[at] = static_cast<unsigned char>(v); return *this; }
  PeerVerb& u16(size_t at, unsigned v) { put2(bytes, at, v); return *this; }
  PeerVerb& u32(size_t at, uint32_t v) { put4(bytes, at, v); return *this; }
  PeerVerb& raw(size_t at, const Bytes& v) { std::copy(v.begin(), v.end(), bytes.begin() + at); return *this; }
  PeerVerb& field(size_t pairAt, const Bytes& v) {
    put2(bytes, pairAt, static_cast<unsigned>(var));
    put2(bytes, pairAt + 2, static_cast<unsigned>(v.size()));
    extra.insert(extra.end(), v.begin(), v.end());
    var += v.size();
    return *this;
  }
  PeerVerb& text(size_t pairAt, const std::string& s) { return field(pairAt, bytesOf(s)); }
  Bytes done() const {
    Bytes out = bytes;
    out.insert(out.end(), extra.begin(), extra.end());
    put2(out, 0, static_cast<unsigned>(out.size()));
    return out;
  }
  Bytes bytes, extra;
  size_t var = 0;
};

// A received verb: its code and every byte.
struct Got {
  unsigned code = 0;
  Bytes bytes;
  // The bytes of the variable field whose pair is at pairAt.
  Bytes field(size_t fixedLen, size_t pairAt) const {
    size_t off = get2(bytes, pairAt), len = get2(bytes, pairAt + 2);
    if (fixedLen + off + len > bytes.size()) return {};
    return Bytes(bytes.begin() + fixedLen + off, bytes.begin() + fixedLen + off + len);
  }
};

// OpenSSL's DES-CBC under the client's build values.
struct PeerDes {
  static void cbc(const unsigned char* key, unsigned char* data, size_t n, bool encipher) {
    DES_cblock k, iv;
    std::memcpy(k, key, 8);
    std::memcpy(iv, desInitVector, 8);
    DES_key_schedule ks;
    DES_set_key_unchecked(&k, &ks);
    DES_ncbc_encrypt(data, data, static_cast<long>(n), &ks, &iv, encipher ? DES_ENCRYPT : DES_DECRYPT);
  }
  // The key of a password: the last block of its zero-padded text
  // enciphered under the key-derivation key.
  static Bytes keyOf(const std::string& password) {
    Bytes buf((password.size() + 7) / 8 * 8, 0);
    std::copy(password.begin(), password.end(), buf.begin());
    cbc(desKeyDerivationKey, buf.data(), buf.size(), true);
    return Bytes(buf.end() - 8, buf.end());
  }
};

class PeerConn {
 public:
  PeerConn(int fd, const std::atomic<bool>* stop) : fd_(fd), stop_(stop) {}
  ~PeerConn() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // The next verb, within the time; none when the client closed or stalled.
  std::optional<Got> read(int ms = 5000) {
    Bytes head;
    if (!readN(head, 4, ms)) return std::nullopt;
    size_t hl = head[2] == 8 ? 12 : 4;
    if (hl == 12 && !readN(head, 8, ms)) return std::nullopt;
    size_t len = hl == 12 ? (static_cast<size_t>(get2(head, 8)) << 16 | get2(head, 10)) : get2(head, 0);
    if (len < hl || !readN(head, len - hl, ms)) return std::nullopt;
    Got g;
    g.code = hl == 12 ? (get2(head, 4) << 16 | get2(head, 6)) : head[2];
    g.bytes = head;
    if (log) log(g);
    return g;
  }
  // Reads until a verb of that code comes (or none).
  std::optional<Got> expect(unsigned code, int ms = 5000) {
    for (;;) {
      auto g = read(ms);
      if (!g || g->code == code) return g;
    }
  }
  void send(const Bytes& b) {
    size_t at = 0;
    while (at < b.size() && fd_ >= 0) {
      ssize_t n = ::send(fd_, b.data() + at, b.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;
      at += static_cast<size_t>(n);
    }
  }
  std::function<void(const Got&)> log;

 private:
  // Waits in short slices, so that the peer's end is seen at once.
  bool readN(Bytes& out, size_t n, int ms) {
    while (n > 0) {
      int waited = 0;
      pollfd p{fd_, POLLIN, 0};
      while (fd_ >= 0 && poll(&p, 1, 20) == 0) {
        waited += 20;
        if (waited >= ms || (stop_ && *stop_)) return false;
      }
      if (fd_ < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return false;
      unsigned char buf[65536];
      ssize_t r = ::recv(fd_, buf, std::min(n, sizeof buf), 0);
      if (r <= 0) return false;
      out.insert(out.end(), buf, buf + r);
      n -= static_cast<size_t>(r);
    }
    return true;
  }
  int fd_;
  const std::atomic<bool>* stop_;
};

// Serves each connection that comes with the script, on a thread of its own.
class ScriptPeer {
 public:
  using Script = std::function<void(PeerConn&)>;
  explicit ScriptPeer(Script script) : script_(std::move(script)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 8);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~ScriptPeer() {
    stop_ = true;
    thread_.join();
    for (auto& w : workers_) w.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  std::vector<Got> received() {
    std::lock_guard<std::mutex> g(mu_);
    return got_;
  }
  std::vector<unsigned> codes() {
    std::vector<unsigned> out;
    for (const auto& g : received()) out.push_back(g.code);
    return out;
  }
  int connections() const { return conns_; }

 private:
  void run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) != 1) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++conns_;
      workers_.emplace_back([this, c] {
        PeerConn conn(c, &stop_);
        conn.log = [this](const Got& g) {
          std::lock_guard<std::mutex> lk(mu_);
          got_.push_back(g);
        };
        script_(conn);
      });
    }
  }
  Script script_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> conns_{0};
  std::thread thread_;
  std::vector<std::thread> workers_;
  std::mutex mu_;
  std::vector<Got> got_;
};

// What the scripted server says during a sign-on and after it.
struct ServerCfg {
  std::vector<int> funcBits = {5, 6};
  unsigned codeSet = 21;
  std::string name = "PEER";
  std::string type = "Linux";
  unsigned level[4] = {5, 1, 0, 0};
  unsigned signOnResult = 0;   // SignOnResp byte 8
  unsigned eRespResult = 0;    // SignOnEResp byte 4
  unsigned auth = 1;           // SignOnResp byte 15
  unsigned registration = 2;
  unsigned compression = 3;
  unsigned maxObjects = 64;
  std::string respText = "Welcome";
  std::string password = "SECRET99";  // the node's, as the server keeps it
  bool tamperChallenge = false;       // give back a changed client challenge
  unsigned commTimeout = 60;
  Bytes eventVector = Bytes(125, 0);
  unsigned verdict = 0;               // AuthResult: 0 gives the server's own
  // After the sign-on: the vote and reason of EndTxn, the Confirm answer,
  // the result of SignOnAsAdmin.
  unsigned vote = 1, reason = 0, confirm = 1, adminResult = 0;
  // Kept by the peer: the session key the client sent, and the server's
  // enciphered answer to it.
  mutable Bytes sessionKey, serverAnswer;
};

inline Bytes identifyResp(const ServerCfg& cfg) {
  PeerVerb v(30, 45);
  v.u8(4, 1).u8(5, cfg.codeSet).raw(6, {0x07, 0xE8, 3, 14, 9, 26, 53});
  v.text(13, cfg.name).text(17, cfg.type);
  for (int i = 0; i < 4; ++i) v.u16(21 + 2 * i, cfg.level[i]);
  for (int bit : cfg.funcBits) v.bytes[29 + bit / 8] |= static_cast<unsigned char>(0x80 >> (bit % 8));
  return v.done();
}

inline Bytes signOnResp(const ServerCfg& cfg) {
  PeerVerb v(28, 18);
  v.text(4, cfg.respText).u8(8, cfg.signOnResult).u8(9, cfg.registration).u8(10, cfg.compression);
  v.u8(11, 1).u8(12, 1).u8(13, 2).u8(14, 1).u8(15, cfg.auth).u16(16, cfg.maxObjects);
  return v.done();
}

inline Bytes authResult(unsigned verdict) {
  return PeerVerb(17, 12).raw(4, {0x07, 0xE8, 3, 14, 9, 27, 1}).u8(11, verdict).done();
}

inline Bytes endTxn(unsigned vote, unsigned reason) { return PeerVerb(19, 6).u8(4, vote).u8(5, reason).done(); }

// The server's half of the challenge-response; true when the client
// proved the password.
inline bool serveAuthentication(PeerConn& c, const ServerCfg& cfg) {
  auto first = c.expect(22);
  if (!first) return false;
  Bytes data = first->field(8, 4);
  if (data.size() != 16) return false;
  Bytes k = PeerDes::keyOf(cfg.password);
  PeerDes::cbc(k.data(), data.data(), 16, false);
  Bytes sKey(data.begin(), data.begin() + 8), answer(16);
  cfg.sessionKey = sKey;
  std::copy(data.begin() + 8, data.end(), answer.begin());  // the client's challenge back
  if (cfg.tamperChallenge) answer[3] ^= 0x40;
  const Bytes ns = {0x5E, 0x12, 0x9A, 0x33, 0xC0, 0x01, 0x7F, 0x44};
  std::copy(ns.begin(), ns.end(), answer.begin() + 8);
  PeerDes::cbc(sKey.data(), answer.data(), 16, true);
  cfg.serverAnswer = answer;
  c.send(PeerVerb(22, 8).field(4, answer).done());
  auto second = c.expect(22);
  if (!second) return false;
  Bytes reply = second->field(8, 4);
  if (reply.size() != 8) return false;
  PeerDes::cbc(sKey.data(), reply.data(), 8, false);
  return reply == ns;
}

// A whole sign-on as the configuration says; false when the client
// stopped on the way.
inline bool serveSignOn(PeerConn& c, const ServerCfg& cfg) {
  if (!c.expect(29)) return false;
  c.send(identifyResp(cfg));
  auto signOn = c.expect(26);
  if (!signOn) return false;
  bool enhanced = std::find(cfg.funcBits.begin(), cfg.funcBits.end(), 6) != cfg.funcBits.end();
  if (enhanced && signOn->bytes[10] == 2) {
    if (!c.expect(27)) return false;
    PeerVerb e(31, 29);
    e.u8(4, cfg.eRespResult).field(5, cfg.eventVector).u32(9, cfg.commTimeout);
    c.send(e.done());
    if (cfg.eRespResult) return false;
  }
  c.send(signOnResp(cfg));
  if (cfg.signOnResult != 0 && cfg.signOnResult != 19) return false;
  if (signOn->bytes[9] == 2) return true;  // open registration: no authentication
  if (cfg.auth == 1) {
    bool proved = serveAuthentication(c, cfg);
    c.send(authResult(cfg.verdict ? cfg.verdict : proved ? 1 : 2));
  } else if (cfg.auth == 0) {
    c.send(authResult(cfg.verdict ? cfg.verdict : 1));
  }
  return true;
}

// After the sign-on: answers Ping, EndTxn and Confirm until the client
// signs off or goes.
inline void serveRest(PeerConn& c, const ServerCfg& cfg) {
  while (auto g = c.read()) {
    if (g->code == 20) return;
    if (g->code == 24) c.send(PeerVerb(24, 4).done());
    if (g->code == 19) c.send(endTxn(cfg.vote, cfg.reason));
    if (g->code == 9) c.send(PeerVerb(10, 5).u8(4, cfg.confirm).done());
    if (g->code == 39) c.send(PeerVerb(40, 8).u16(4, 0x0102).u8(6, 1).u8(7, cfg.adminResult).done());
  }
}

}  // namespace sesstest
