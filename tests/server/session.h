// What the stand-in knows of one connection's session: how far its sign-on
// has come, who signed on, the keys of its authentication, its open
// transaction. The handlers of the sign-on and transaction verbs share it.
#pragma once

#include <cstdint>
#include <array>
#include <functional>
#include <memory>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "des.h"
#include "store.h"
#include "verblog.h"
#include "verbreader.h"
#include "wire.h"

namespace zqs {

class Conn;
struct AdminState;
class Stream;

// Where the sign-on stands: nothing yet; SignOnEnhanced expected; the first
// or the third SignOnAuth expected; signed on; refused (the client is to
// close); signed off.
enum class Phase { Idle, Enhanced, Auth1, Auth3, SignedOn, Refused, SignedOff };
// "idle", "enhanced", "auth1", "auth3", "signed-on", "refused", "signed-off".
std::string_view phaseName(Phase p);

// Why the server votes a transaction down: the reason its EndTxn carries,
// and a word for the log.
struct Refusal {
  std::uint8_t reason;
  std::string why;
};

// The stand-in's own store could not take a change: no client should meet it.
inline constexpr std::uint8_t kStoreFailed = 1;

// A change a transaction holds until its end, applied to the store (inside
// one batch with the others, in the order their verbs came) when the server
// commits. A refusal undoes the whole transaction.
// now is the server's clock at the commit.
using StagedChange = std::function<std::optional<Refusal>(Store&, const NetworkDate& now)>;

// An object an insert verb began, with the data verbs that came after it;
// stored when its transaction commits.
struct PendingObject {
  ObjectRecord record;
  std::vector<Chunk> chunks;
  std::uint64_t bytes = 0;
};

struct OpenTxn {
  std::uint64_t number;     // on this connection, from 1
  TxnBegin begin;           // written with its end
  // Its row in the store's txns, known once it is written (at a commit,
  // before the objects that name it).
  std::shared_ptr<std::int64_t> row = std::make_shared<std::int64_t>(-1);
  std::uint64_t beganAt;    // the number of its BeginTxn among the verbs received
  std::vector<StagedChange> changes;
  std::optional<Refusal> refusal;  // the first one a verb of it met
  bool query = false;       // it carries a query: the server ends it
  std::shared_ptr<PendingObject> receiving;  // the object data verbs now belong to
  std::uint64_t objects = 0;                 // insert verbs in it
};

struct SessionState {
  SessionState() = default;
  SessionState(const SessionState&) = delete;
  SessionState& operator=(const SessionState&) = delete;
  ~SessionState();

  Phase phase = Phase::Idle;
  Role role = Role::Node;
  std::string name;             // as the SignOn carried it, in ASCII
  std::string owner;            // likewise
  std::uint8_t sessionType = 0;
  std::uint8_t auth = 0;        // as SignOnResp said it
  bool largeBuffers = false;    // server bit 5 and client bit 7: extended verbs may come
  // A SignOnResp held back until SignOnEnhanced has been answered.
  struct Held {
    Bytes verb;
    Fields fields;
    SignOnRecord record;
  };
  std::optional<Held> held;
  // Authentication: the key of the password while its first step is due,
  // then the session key and the server's challenge. Forgotten at the end.
  DesBlock passwordKey{}, sessionKey{}, serverChallenge{};
  bool authenticated = false;
  std::uint64_t txns = 0, confirms = 0;
  std::optional<OpenTxn> txn;
  std::uint32_t hostilePlayed = 0;  // bit per Hostile kind that has played
  std::shared_ptr<AdminState> admin;  // an administrator's unit of work (admincmd.cpp)
  // The level the client's SignOnEnhanced named: version, release, level, sublevel.
  std::optional<std::array<std::uint16_t, 4>> clientLevel;
  std::unique_ptr<Stream> stream;   // the answers being sent, if any
  std::uint64_t objectsStreamed = 0;  // objects sent in retrieve and restore streams
};

// Refuses the verb: its log line says "<kind>=<why>" and the connection
// closes once the line is written. kind is "malformed" or "sequence".
void refuseVerb(Conn& conn, Fields& log, std::string_view kind, std::string_view why);
// True when the session stands in one of these phases; otherwise the verb is
// refused as out of sequence.
bool expectPhase(Conn& conn, Fields& log, std::initializer_list<Phase> phases);
// True when the reader found the verb well formed; otherwise it is refused.
bool wellFormed(Conn& conn, Fields& log, const VerbReader& r);
// True when the run asks for this hostile answer and it has not played on
// the connection yet; it counts as played from now on.
bool playHostile(Conn& conn, Hostile h);
// Ends the open transaction, if any, without votes: "signoff" from the
// SignOff handler, "lost" when the connection ends. Returns its number, or 0.
std::uint64_t endOpenTxn(Conn& conn, std::string_view outcome);

}  // namespace zqs
