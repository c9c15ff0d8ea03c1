// The stand-in's listener and poll loop. Serves several connections at once,
// each driven by its own Conn; one process, one thread.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "conn.h"

namespace zqs {

// The bytes the signal handlers write to the server's wake descriptor.
inline constexpr char kWakeStop = 1;
inline constexpr char kWakeEndStalls = 2;

class Server {
 public:
  explicit Server(Services& services) : svc_(services) {}
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens on 127.0.0.1 at the configured port (0: an ephemeral one).
  // Returns the port, or 0 and sets err.
  std::uint16_t listen(std::string& err);
  // Serves until kWakeStop arrives on wakeFd, the lifetime runs out or
  // (with --watch-stdin) standard input ends; then closes every
  // connection. kWakeEndStalls ends every connection's stall. Returns what
  // ended it: "signal", "lifetime", "stdin" or "error".
  std::string run(int wakeFd);

 private:
  void acceptAll();
  bool readWake(int wakeFd);
  int listenFd_ = -1;
  Services& svc_;
  std::list<std::unique_ptr<Conn>> conns_;
  int nextId_ = 1;
  std::uint64_t refused_ = 0, served_ = 0;
};

}  // namespace zqs
