// A session whose transport is the test: the send slot keeps every verb
// sent, the receive slot hands out the verbs of a script. With exact set,
// each received verb lands in a heap block of its own size, which the
// buffer slot then gives out, so that ASan sees a reader touch a byte past
// what the server sent.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "session.h"
#include "sessiontest.h"
#include "verbframe.h"
#include "zqtypes.h"

namespace sesstest {

class VerbTap {
 public:
  explicit VerbTap(Sess_o* s, bool exact = false)
      : s_(s), exact_(exact), send_(s->sessSendVerb), recv_(s->sessRecvVerb), buffer_(s->sessGetBufferP) {
    s->sessSetClientUseP(s, this);
    s->sessSendVerb = &VerbTap::send;
    s->sessRecvVerb = &VerbTap::recv;
    if (exact) s->sessGetBufferP = &VerbTap::buffer;
  }
  // The session gets its own slots back.
  ~VerbTap() {
    s_->sessSendVerb = send_;
    s_->sessRecvVerb = recv_;
    s_->sessGetBufferP = buffer_;
    s_->sessSetClientUseP(s_, nullptr);
  }
  VerbTap(const VerbTap&) = delete;
  VerbTap& operator=(const VerbTap&) = delete;

  void push(const Bytes& verb) { script_.push_back(verb); }
  void push(std::initializer_list<Bytes> verbs) {
    for (const auto& v : verbs) script_.push_back(v);
  }
  size_t pending() const { return script_.size(); }
  std::vector<Bytes> sent;
  // What a receive gives once the script is spent: a lost connection.
  int emptyRc = -50;

 private:
  static VerbTap* of(Sess_o* s) { return static_cast<VerbTap*>(s->sessGetClientUseP(s)); }
  static int send(Sess_o* s, const unsigned char* verb) {
    verbHeader_t h{};
    if (cuVerbInfo(verb, &h) != 0) return RC_PROTOCOL_ERROR;
    of(s)->sent.emplace_back(verb, verb + h.length);
    return 0;
  }
  static int recv(Sess_o* s, unsigned char* buffer, uint32_t capacity) {
    VerbTap* t = of(s);
    if (t->script_.empty()) return t->emptyRc;
    Bytes v = t->script_.front();
    t->script_.pop_front();
    if (v.size() > capacity) return RC_PROTOCOL_ERROR;
    if (!t->exact_) {
      std::copy(v.begin(), v.end(), buffer);
      return 0;
    }
    t->blocks_.push_back(std::make_unique<ExactBytes>(v));
    return 0;
  }
  // Before the first verb arrives, a block as large as the session's own.
  static unsigned char* buffer(Sess_o* s) {
    VerbTap* t = of(s);
    if (t->blocks_.empty()) t->blocks_.push_back(std::make_unique<ExactBytes>(Bytes(s->scb->verbBufferSize)));
    return t->blocks_.back()->p.get();
  }

  Sess_o* s_;
  bool exact_;
  decltype(Sess_o::sessSendVerb) send_;
  decltype(Sess_o::sessRecvVerb) recv_;
  decltype(Sess_o::sessGetBufferP) buffer_;
  std::deque<Bytes> script_;
  std::vector<std::unique_ptr<ExactBytes>> blocks_;
};

}  // namespace sesstest
