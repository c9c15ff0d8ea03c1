// Answers the server sends at its own pace, a part at a time as the
// connection's output drains: a query's answers, a retrieve, a no-query
// restore. A stream may stop to wait for a reply of the client (the answer
// to its Confirm, say) and goes on, or ends, by what the reply says; so a
// client that drains a stream it no longer wants stops it.
//
// The connection feeds the session's stream whenever nothing is left to
// send and the stream waits for nothing; the stream ends itself (and its
// transaction) with its last verb.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "runconfig.h"
#include "verblog.h"
#include "wire.h"

namespace zqs {

class Conn;

class Stream {
 public:
  virtual ~Stream() = default;
  // Queues the next part; false once the last verb is queued.
  virtual bool next(Conn& conn) = 0;
  // A reply the stream waits for (see waitsFor): reads it and logs what
  // matters of it; the verb is well formed by its length.
  virtual void reply(Conn& conn, const Frame& verb, Fields& log) = 0;
  bool waiting() const { return !awaited_.empty(); }
  bool waitsFor(std::uint32_t code) const;

 protected:
  void await(std::initializer_list<std::uint32_t> codes) { awaited_.assign(codes); }
  void stopWaiting() { awaited_.clear(); }

 private:
  std::vector<std::uint32_t> awaited_;
};

// A query's answers, built beforehand, then the server's EndTxn. With
// confirmEvery, a Confirm after that many answers, and a reply other than
// 1 ends the stream there with a commit.
class AnswerStream : public Stream {
 public:
  struct Answer {
    Bytes verb;
    Fields fields;
  };
  AnswerStream(std::vector<Answer> answers, Vote end, Fields endFields, std::uint64_t confirmEvery = 0);
  bool next(Conn& conn) override;
  void reply(Conn& conn, const Frame& verb, Fields& log) override;

 private:
  std::vector<Answer> answers_;
  std::size_t sent_ = 0;
  Vote end_;
  Fields endFields_;
  std::uint64_t confirmEvery_;
  bool stopped_ = false;
};

// Streams a query's answers; no answer at all ends the transaction with
// none (abort 2 unless given). log gets the number of matches.
void answerQuery(Conn& conn, std::vector<AnswerStream::Answer> answers, Fields& log, std::uint64_t confirmEvery = 0,
                 Vote none = Vote{2, 2});

// The hostile answers the run asks for that play on the answer being
// built (each once on a connection).
struct Hostility {
  bool pair = false, hl0 = false;
  bool any() const { return pair || hl0; }
  std::string names() const;
};
Hostility answerHostility(Conn& conn);
// Makes the pair at pairAt of a plain verb reach one byte past its end.
void breakPair(Bytes& verb, std::size_t fixedLen, std::size_t pairAt);

}  // namespace zqs
