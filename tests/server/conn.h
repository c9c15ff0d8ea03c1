// One client connection: reads frames as they come, hands each whole verb to
// its handler, sends the answers, and plays the run's faults. Non-blocking;
// the server's poll loop drives it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runconfig.h"
#include "session.h"
#include "store.h"
#include "verblog.h"
#include "wire.h"

namespace zqs {

using Clock = std::chrono::steady_clock;

// What every connection shares.
struct Services {
  const RunConfig& cfg;
  Store& store;
  VerbLog& log;
  ServerClock& clock;
};

struct ConnCounters {
  SessionTotals totals;
  std::uint64_t dataVerbs = 0, dataBytes = 0;
};

class Conn {
 public:
  // Takes the accepted socket. faults: the faults and choices that play on
  // it (none: all off). refused: closed at once in the faults' close form.
  Conn(int fd, int id, std::string peer, const Faults* faults, bool refused, Services& services);
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  int fd() const { return fd_; }
  bool finished() const { return fd_ < 0; }
  // The poll events wanted now; 0 while stalled (the socket is left alone).
  short pollEvents() const;
  // When a stall or a lingering close ends, if one is on.
  std::optional<Clock::time_point> wakeAt() const;
  void onEvents(short revents);
  // Ends a stall or a lingering close whose time has come.
  void tick(Clock::time_point now);
  // Brings the end of a stall forward to now (the next tick ends it).
  void endStall() {
    if (stallUntil_) stallUntil_ = Clock::now();
  }
  // Closes at once (the stand-in is stopping).
  void end(const std::string& reason);

  // For handlers: queue one verb to send, with the fields its log line gets.
  void send(Bytes verb, Fields fields);
  // For handlers: close the connection once the verb being handled is
  // logged, with this reason; nothing more is read.
  void refuse(std::string reason) { refusal_ = std::move(reason); }
  const RunConfig& config() const { return svc_.cfg; }
  // The faults and choices that play on this connection.
  const Faults& faults() const { return faults_; }
  Store& store() { return svc_.store; }
  VerbLog& verbLog() { return svc_.log; }
  ServerClock& clock() { return svc_.clock; }
  std::int64_t sessionRow() const { return sessionRow_; }
  ConnCounters& counters() { return counters_; }
  SessionState& session() { return session_; }

 private:
  struct Pending {
    Bytes bytes;
    std::uint32_t code;
    std::size_t length;
    Fields fields;
    std::size_t sent = 0;
    bool logged = false;
  };

  void readSome();
  void parse();
  bool handleOne(const FrameHead& head);
  // True when the nth verb of this code is one of picks.
  static bool picked(const std::vector<VerbCount>& picks, std::uint32_t code, std::uint64_t nth);
  void afterInput();
  void pump();
  // Lets the session's stream queue its next part; true when it queued one.
  bool feedStream();
  bool stalled() const { return stallUntil_.has_value(); }
  void refuseFrame(const FrameHead& head);
  void drop(std::string_view after, std::uint64_t count, std::string_view verb = {});
  // SIGKILL to the client that wrote its pid to --kill-pid-file, then the
  // drop; after --kill-delay-ms of standing still when that is given.
  void killClient(std::string_view after, std::uint64_t count, std::string_view verb);
  void killNow(std::string_view after, std::uint64_t count, std::string_view verb);
  [[noreturn]] void die(std::string_view after, std::uint64_t count, std::string_view verb);
  // Sends what waits, up to kSendTogether verbs, in one write; false when
  // nothing more can go now (or the connection went).
  bool sendTogether();
  static constexpr std::size_t kSendTogether = 64;
  void beginClose(const std::string& reason, bool ours);
  void closeNow(const std::string& reason);
  void release();
  void closeFd();

  int fd_;
  int id_;
  Services& svc_;
  Faults faults_;  // all off when this connection is not faulted
  std::int64_t sessionRow_;
  ConnCounters counters_;
  SessionState session_;
  std::optional<std::string> refusal_;  // set by a handler: close after this verb
  Bytes in_;
  std::size_t inStart_ = 0;
  std::deque<Pending> out_;
  std::uint64_t queued_ = 0;      // verbs queued to send, for --bad-at
  std::map<std::uint32_t, std::uint64_t> inByCode_, outByCode_;  // for --drop-on, --drop-on-sent
  bool eof_ = false;              // the peer has sent all it will
  bool bytesLimitHit_ = false;    // --drop-after-bytes reached
  bool parsing_ = true;           // false once the input is no longer looked at
  std::optional<std::string> closeReason_;  // set: close once the output is out
  bool ourClose_ = false;         // the stand-in ends it: the close form applies
  std::optional<Clock::time_point> stallUntil_;
  // A kill that waits for the end of the stall (--kill-delay-ms).
  struct PendingKill {
    std::string after, verb;
    std::uint64_t count;
  };
  std::optional<PendingKill> pendingKill_;
  bool refusing_ = false;  // a refused connection, closed once its stall ends
  // An orderly close of ours sends its FIN and then takes in what the peer
  // still sends until it closes too (or for a bound): closing with unread
  // input would send a reset instead.
  std::optional<Clock::time_point> lingerUntil_;
};

}  // namespace zqs
