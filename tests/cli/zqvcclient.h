// Runs zqvc as its own process (see progclient.h): its options files name
// the stand-in's port and the node ALPHA.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "progclient.h"

namespace zqvctest {

using zqtest::slurp;
using zqtest::spit;

// The stand-in with the node ALPHA (password PW) and a policy set for it.
inline std::unique_ptr<zqtest::StandIn> startStandIn(int& port, const std::string& policyFile,
                                                     std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--node", "ALPHA=PW", "--policy", policyFile};
  args.insert(args.end(), extra.begin(), extra.end());
  return zqtest::startOnOptionsPort(port, args);
}

inline const char* kPolicy =
    "set node=ALPHA default=STANDARD\n"
    "class name=STANDARD number=1\n"
    "backup number=11\n"
    "archive number=12\n";

class Client : public zqtest::ProgramClient {
 public:
  explicit Client(int port = 1500, const char* program = ZQVC)
      : ProgramClient(program,
                      "SERVERNAME standin\n  TCPSERVERADDRESS 127.0.0.1\n  TCPPORT " + std::to_string(port) +
                          "\n  NODENAME ALPHA\n",
                      "SERVERNAME standin\n") {}
};

}  // namespace zqvctest
