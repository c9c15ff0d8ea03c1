// One run of the stand-in: where it listens and keeps its store, what it says
// where the protocol leaves the server's answer open, what it sets up on its
// side before the first client comes, and which faults it plays.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "netdate.h"
#include "policyfile.h"
#include "schedconfig.h"

namespace zqs {

// The server's identity as IdentifyResp carries it.
struct ServerIdentity {
  std::uint8_t kind = 1;
  std::uint8_t codeSet = 21;                          // 21 ASCII, 22 EBCDIC
  std::optional<NetworkDate> date;                    // none: the local time of each answer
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

// An administrator, likewise.
struct AdminSetup {
  std::string name;  // upper-cased
  std::string password;
};

// What the server's sign-on answers say: SignOnResp's settings, SignOnEResp's
// event vector and time-out, AuthResult's date and SignOnAsAdminResp's value.
struct SignOnPolicy {
  std::uint8_t registration = 2;  // 1 open; any other value is closed
  std::uint8_t compression = 3;   // 1 compress, 2 do not, 3 the client decides
  std::uint8_t setting11 = 2;
  std::uint8_t archDelete = 1;
  std::uint8_t backDelete = 2;
  std::uint8_t setting15 = 2;
  std::uint8_t auth = 1;          // 0 off, 1 on; a node without a password is never asked
  std::uint16_t maxObjects = 256;
  std::string text;
  std::uint32_t commTimeout = 60;           // seconds
  std::array<std::uint8_t, 125> events{};   // bit n - 14000 for event n
  std::size_t eventVectorLen = 125;         // as sent: cut, or padded with zeros
  std::optional<NetworkDate> authDate;      // none: the local time of each answer
  std::uint16_t adminValue = 0;
  std::uint8_t adminReject = 4;             // the reason for a wrong administrator password
};

// A vote of the server's EndTxn.
struct Vote {
  std::uint8_t vote = 1;  // 1 commit, 2 abort
  std::uint8_t reason = 0;
};

enum class AuthFault { None, Challenge, Long, Reject };

// Answers no well-behaved server gives, for tests of a client that meets
// one. Each plays once on a connection, on the first answer it fits.
enum class Hostile : unsigned {
  OptionShort,  // the option set's first item has a record length of 4
  OptionLong,   // the option set's first item carries a 1100-byte value
  PolicyShort,  // the policy-set record starts with an item of length 2
  Pair,         // a query answer's first (offset, length) pair reaches past the verb
  HighLevelZero,  // a query answer's high-level name has length 0
  Names,        // a backup or archive query's answers gain copies of the first
                // under names no sound server sends ("..", an empty component,
                // a path in linkTarget, a delimiter inside the low-level
                // name, a NUL), each with the first one's id and data
  LinkParent,   // a backup query's answers gain two objects stored now beside
                // the first: a symbolic link "lnk" to linkTarget, then a copy of the
                // first below it ("lnk/" added to its path)
};

// Which form of the backup and archive query answers a session gets:
// enhanced when the client's SignOnEnhanced named level 3.1 or later, or
// always the one or the other.
enum class QueryForm { Auto, Plain, Enhanced };

// What the number of a description answer holds, and so what it answers
// once: the copies of each description and owner pair, or the file space
// of each description, owner and file space.
enum class DescNumber { Count, FileSpace };

// How the restore-order words of a stored object are made from its id:
// 0, 0, 0, high, low (in the order stored); the same with high and low
// inverted (newest first); or the inverted low word first (so that only the
// five words of the enhanced answers give the order stored).
enum class RestoreOrder { Insert, Reverse, Spread };

// The Nth verb of a code on a connection (received or sent).
struct VerbCount {
  std::uint32_t code;
  std::uint64_t nth;
};

// An item of a node's option set, as the option-set query carries it.
struct OptionItemSetup {
  std::string node;  // upper-cased
  std::uint16_t id = 0;
  bool forced = false;
  std::string value;
};

enum class BadFrame { None, Magic, Code, Long, XLong, Short, XShort };
enum class CloseForm { Fin, Rst };

// Fault switches. A count of 0 leaves the switch off.
struct Faults {
  std::uint64_t dropAfterVerbs = 0;  // close on receiving verb N, unanswered
  std::uint64_t dropAfterBytes = 0;  // close once N bytes have been received
  std::uint64_t dropAfterSent = 0;   // close once N bytes have been sent, mid-verb if so
  CloseForm closeForm = CloseForm::Fin;
  BadFrame badFrame = BadFrame::None;
  std::uint64_t badAt = 1;           // the Nth verb sent is the bad one
  std::uint8_t badCode = 5;          // the code a "code" fault puts in
  std::uint64_t stallMs = 0;
  std::uint64_t stallAt = 1;         // stall after receiving verb N
  bool byteWrites = false;           // every verb sent one byte per write
  std::vector<VerbCount> dropOn;     // close on receiving this verb, unanswered
  std::vector<VerbCount> dropOnSent; // close once this verb has been sent
  // The client killed (SIGKILL to the pid in killPidFile, which it wrote)
  // and the connection closed: on receiving this verb, unanswered, or once
  // this verb has been sent.
  std::vector<VerbCount> killOn, killOnSent;
  std::string killPidFile;
  std::uint64_t killDelayMs = 0;     // the connection stands still this long first
  // The stand-in itself killed (SIGKILL), as a server that dies: on
  // receiving this verb, before taking it; once it took it, before its
  // answer went out; once this verb has been sent.
  std::vector<VerbCount> dieOn, dieAfter, dieOnSent;
  // The server's choices that tests steer per run; they play like the faults.
  std::optional<std::uint8_t> signOnResult;  // SignOnResp's result for a sign-on that would be accepted
  std::uint8_t signOnEResult = 0;            // not 0: SignOnEResp refuses, and no SignOnResp follows
  AuthFault authFault = AuthFault::None;
  Vote vote;                                 // for every transaction ...
  std::map<std::uint64_t, Vote> txnVotes;    // ... but these, by number on the connection
  std::uint8_t confirmReply = 1;             // ConfirmResp's reply: 1 yes, 2 no
  std::map<std::uint64_t, std::uint8_t> confirmAt;  // by number of the Confirm on the connection
  std::uint8_t passwordReject = 4;   // abort reason for a password change with a wrong current password
  std::uint8_t registeredReason = 10;  // abort reason for registering a node the server knows
  std::uint16_t optionItemsPerVerb = 0;  // option-set items in one response verb (0: all that fit)
  std::uint8_t missingReason = 2;    // abort reason for a change to an object the server lacks
  std::uint8_t mediaClass = 16;      // the media class byte of query answers
  QueryForm queryForm = QueryForm::Auto;
  std::uint64_t descConfirmEvery = 0;  // a Confirm after every N description answers (0: none)
  DescNumber descNumber = DescNumber::Count;
  std::uint64_t streamConfirmEvery = 0;  // a Confirm after every N objects of a retrieve or restore
  Vote retrieveEnd;                  // the EndTxn that ends a retrieve stream
  std::map<std::uint64_t, std::uint8_t> objectEnds;  // EndObjData reason of the connection's Nth object, its data withheld
  std::vector<std::uint64_t> mountAt;  // a MediaMount before these objects of a no-query restore
  std::string mountVolume = "VOL001", mountDevice = "DRIVE1";
  std::uint8_t restoreEnd = 0;       // EndNoQueryRestore's reason for a restore that ran
  std::uint64_t resumeAhead = 0;     // a restarted no-query restore resumes this many objects past its point
  std::uint8_t fsExistsReason = 19;  // abort reason for a file-space name the node has
  bool fsNoneCommits = false;        // a file-space query that finds nothing ends with a commit
  std::uint32_t hostile = 0;         // bit per Hostile kind
  std::string linkTarget = "/etc";   // where link-parent's link and a names copy lead
  SchedChoices sched;                // the scheduler's verbs (schedconfig.h)
  bool has(Hostile h) const { return hostile & (1u << static_cast<unsigned>(h)); }
};

struct RunConfig {
  std::uint16_t port = 0;       // 0: an ephemeral port, told on the ready line
  std::string storeDir;         // empty: the store lives in memory
  std::string verbLog;          // empty: standard output, after the ready line
  unsigned lifetimeSeconds = 0; // 0: until signalled
  bool watchStdin = false;      // end when standard input reaches its end
  bool closeOnUnknown = false;  // a verb without a handler ends the connection
  std::size_t admChunk = 50;     // response-stream bytes in one AdmCmdResp
  ServerIdentity server;
  SignOnPolicy signOn;
  std::vector<NodeSetup> nodes;
  std::vector<AdminSetup> admins;
  std::vector<std::string> expiredNodes, expiredAdmins;  // upper-cased
  std::vector<std::string> policyFiles;  // --policy, read into policies
  std::vector<PolicySetup> policies;     // each replaces its node's set in the store
  std::vector<OptionItemSetup> options;  // the items given replace their nodes' option sets
  std::vector<ScheduleSetup> schedules;  // those given for a node replace its listing
  std::optional<NetworkDate> clockStart;  // none: the local time
  unsigned clockStep = 0;         // seconds the clock moves after each commit
  std::uint64_t objectIdBase = 1; // the smallest object id the store hands out
  RestoreOrder restoreOrder = RestoreOrder::Insert;
  std::uint64_t refuse = 0;       // the first N connections are closed on accept
  std::uint64_t faultConns = 0;   // faults play on the first N connections served (0: all)
  Faults faults;
  // Connections (numbered as served, from 1) that play faults of their own:
  // the run's faults with the switches given after "--conn N".
  std::map<std::uint64_t, Faults> connFaults;
  // The faults that play on the Nth connection served, or none.
  const Faults* faultsFor(std::uint64_t served) const;
};

// Fills cfg from the command line. Returns an empty text, or what is wrong.
// "--help" gives the usage text as its error.
std::string parseRunConfig(int argc, char** argv, RunConfig& cfg);

}  // namespace zqs
