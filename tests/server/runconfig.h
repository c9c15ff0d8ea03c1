// One run of the stand-in: where it listens and keeps its store, what it says
// where the protocol leaves the server's answer open, what it sets up on its
// side before the first client comes, and which faults it plays.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zqs {

// The server's identity as IdentifyResp carries it.
struct ServerIdentity {
  std::uint8_t kind = 1;
  std::uint8_t codeSet = 21;                          // 21 ASCII, 22 EBCDIC
  std::optional<std::array<std::uint8_t, 7>> date;    // none: the local time of each answer
  std::string name = "ZQSTANDIN";
  std::string type = "Linux";
  std::array<std::uint16_t, 4> level = {5, 1, 0, 0};  // version, release, level, sublevel
  std::array<std::uint8_t, 16> funcMap = {0x06};      // bits 5 and 6
};

// A node the server knows before any sign-on (written to the store at start).
struct NodeSetup {
  std::string name;                     // upper-cased, as node names travel
  std::optional<std::string> password;  // none: registered without one
};

enum class BadFrame { None, Magic, Code, Long, XLong, Short, XShort };
enum class CloseForm { Fin, Rst };

// Fault switches. A count of 0 leaves the switch off.
struct Faults {
  std::uint64_t dropAfterVerbs = 0;  // close on receiving verb N, unanswered
  std::uint64_t dropAfterBytes = 0;  // close once N bytes have been received
  std::uint64_t dropAfterSent = 0;   // close once N bytes have been sent, mid-verb if so
  std::uint64_t refuse = 0;          // the first N connections are closed on accept
  CloseForm closeForm = CloseForm::Fin;
  BadFrame badFrame = BadFrame::None;
  std::uint64_t badAt = 1;           // the Nth verb sent is the bad one
  std::uint8_t badCode = 5;          // the code a "code" fault puts in
  std::uint64_t stallMs = 0;
  std::uint64_t stallAt = 1;         // stall after receiving verb N
  bool byteWrites = false;           // every verb sent one byte per write
  std::uint64_t faultConns = 0;      // faults play on the first N connections served (0: all)
};

struct RunConfig {
  std::uint16_t port = 0;       // 0: an ephemeral port, told on the ready line
  std::string storeDir;         // empty: the store lives in memory
  std::string verbLog;          // empty: standard output, after the ready line
  unsigned lifetimeSeconds = 0; // 0: until signalled
  bool watchStdin = false;      // end when standard input reaches its end
  bool closeOnUnknown = false;  // a verb without a handler ends the connection
  ServerIdentity server;
  std::vector<NodeSetup> nodes;
  Faults faults;
};

// Fills cfg from the command line. Returns an empty text, or what is wrong.
// "--help" gives the usage text as its error.
std::string parseRunConfig(int argc, char** argv, RunConfig& cfg);

}  // namespace zqs
