/*
 * Sends prepared answers in turns and ends the transaction after the last. answerQuery() places an
 * AnswerStream in the session, and each next() queues a share of its verbs. Where a confirmation
 * is due, next() sets the awaited code and returns, and reply() clears it again. A reply that
 * declines only marks the stream stopped; the following next() then ends the transaction.
 */
#include "stream.h"

#include <algorithm>

#include "conn.h"
#include "session.h"
#include "txn.h"
#include "verbnames.h"

namespace zqs {
namespace {

// Answers queued in one turn: enough to keep the socket busy, few enough
// that a long stream does not sit in memory twice.
constexpr std::size_t kAnswersPerTurn = 32;
constexpr std::size_t kReplyAt = 4;
constexpr std::uint8_t kGoOn = 1;

}  // namespace

bool Stream::waitsFor(std::uint32_t code) const {
  return std::find(awaited_.begin(), awaited_.end(), code) != awaited_.end();
}

AnswerStream::AnswerStream(std::vector<Answer> answers, Vote end, Fields endFields, std::uint64_t confirmEvery)
    : answers_(std::move(answers)), end_(end), endFields_(std::move(endFields)), confirmEvery_(confirmEvery) {}

bool AnswerStream::next(Conn& conn) {
  for (std::size_t n = 0; !stopped_ && sent_ < answers_.size() && n < kAnswersPerTurn; n++) {
    Answer& a = answers_[sent_++];
    conn.send(std::move(a.verb), std::move(a.fields));
    // No Confirm follows the last answer: with confirmEvery_ 2, five answers bring one after the
    // second and the fourth, but four answers only after the second.
    if (confirmEvery_ && sent_ % confirmEvery_ == 0 && sent_ < answers_.size()) {
      conn.send(headerOnly(kConfirm), Fields().add("after", sent_));
      await({kConfirmResp});
      return true;
    }
  }
  if (!stopped_ && sent_ < answers_.size()) return true;
  if (stopped_) endFields_.add("why", "stopped");
  serverEndsTxn(conn, end_, std::move(endFields_));
  return false;
}

void AnswerStream::reply(Conn&, const Frame& verb, Fields& log) {
  std::uint8_t reply = verb.bytes[kReplyAt];
  log.add("reply", reply);
  stopWaiting();
  if (reply != kGoOn) {
    // The client stops the answers: the transaction ends well all the same.
    stopped_ = true;
    end_ = Vote{1, 0};
  }
}

void answerQuery(Conn& conn, std::vector<AnswerStream::Answer> answers, Fields& log, std::uint64_t confirmEvery,
                 Vote none) {
  std::size_t n = answers.size();
  log.add("matches", n);
  Vote end = n ? Vote{1, 0} : none;
  Fields endFields;
  endFields.add("matches", n);
  if (!n) endFields.add("why", "none");
  conn.session().stream = std::make_unique<AnswerStream>(std::move(answers), end, std::move(endFields), confirmEvery);
}

std::string Hostility::names() const { return std::string(pair ? "pair" : "") + (pair && hl0 ? "," : "") + (hl0 ? "hl0" : ""); }

Hostility answerHostility(Conn& conn) {
  Hostility h;
  h.pair = playHostile(conn, Hostile::Pair);
  h.hl0 = playHostile(conn, Hostile::HighLevelZero);
  return h;
}

void breakPair(Bytes& verb, std::size_t fixedLen, std::size_t pairAt) {
  // The pair is a two-byte offset and a two-byte length, counted from the end of the fixed part.
  // With 20 bytes there and an offset of 15, the length becomes 6, so the pair ends at 21.
  std::size_t area = verb.size() - fixedLen, off = GetTwo(verb.data() + pairAt);
  SetTwo(verb.data() + pairAt + 2, static_cast<unsigned>(area - off + 1));
}

}  // namespace zqs
