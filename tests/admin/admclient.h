// Runs zqvadmc as its own process against the storage-server stand-in: a
// directory of its own with the options files naming the stand-in's port
// and the message repository, its output in a file, its exit status.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "progclient.h"

namespace admtest {

using zqtest::slurp;
using zqtest::spit;

// The stand-in on a port the options can name (1000 to 32767), with an
// administrator ADMIN (password SECRET) and a node ALPHA.
inline std::unique_ptr<zqtest::StandIn> startStandIn(int& port, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--admin", "ADMIN=SECRET", "--node", "ALPHA=PW"};
  args.insert(args.end(), extra.begin(), extra.end());
  return zqtest::startOnOptionsPort(port, args);
}

class Client : public zqtest::ProgramClient {
 public:
  explicit Client(int port)
      : ProgramClient(ZQVADMC, "SERVERNAME standin\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " + std::to_string(port) + "\n",
                      "SERVERNAME standin\n") {}
};

// How often text occurs in s.
inline size_t occurrences(const std::string& s, const std::string& text) {
  size_t n = 0;
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) n++;
  return n;
}

}  // namespace admtest
