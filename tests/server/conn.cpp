#include "conn.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "badframe.h"
#include "stream.h"
#include "verbnames.h"
#include "verbs.h"

namespace zqs {
namespace {

constexpr std::size_t kReadChunk = 65536;
constexpr auto kLinger = std::chrono::seconds(2);
constexpr std::size_t kMaxEmptyParts = 1 << 20;
constexpr auto kRefuseHold = std::chrono::milliseconds(3);

const char* rejectReason(FrameHead::Verdict v) {
  switch (v) {
    case FrameHead::Verdict::BadMagic: return "bad-magic";
    case FrameHead::Verdict::TooShort: return "too-short";
    case FrameHead::Verdict::TooLong: return "too-long";
    default: return "bad-frame";
  }
}

}  // namespace

Conn::Conn(int fd, int id, std::string peer, const Faults* faults, bool refused, Services& services)
    : fd_(fd), id_(id), svc_(services) {
  if (faults) faults_ = *faults;
  sessionRow_ = svc_.store.beginSession(id_, peer);
  if (refused) {
    svc_.log.event(id_, "refuse",
                   Fields().add("peer", peer).add("form", faults_.closeForm == CloseForm::Rst ? "rst" : "fin"));
    svc_.store.endSession(sessionRow_, {}, "refused");
    parsing_ = false;
    ourClose_ = true;
    // Closed a moment after the accept, as a busy server would: a client
    // sees its connect succeed before the close comes.
    refusing_ = true;
    stallUntil_ = Clock::now() + kRefuseHold;
    return;
  }
  // Answers are small and come one at a time: do not let them wait for the
  // client's delayed acknowledgement. With --byte-writes this also puts each
  // byte on the wire by itself.
  int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  svc_.log.event(id_, "accept", Fields().add("peer", peer));
}

Conn::~Conn() { closeFd(); }

void Conn::closeFd() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  lingerUntil_.reset();
}

void Conn::end(const std::string& reason) {
  if (lingerUntil_)
    closeFd();
  else
    closeNow(reason);
}

short Conn::pollEvents() const {
  if (lingerUntil_) return POLLIN;
  if (fd_ < 0 || stalled()) return 0;
  short ev = 0;
  if (parsing_ && !eof_ && !bytesLimitHit_) ev |= POLLIN;
  if (!out_.empty()) ev |= POLLOUT;
  return ev;
}

std::optional<Clock::time_point> Conn::wakeAt() const { return lingerUntil_ ? lingerUntil_ : stallUntil_; }

void Conn::onEvents(short revents) {
  if (lingerUntil_) {
    std::uint8_t buf[4096];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closeFd();
    return;
  }
  if (revents & POLLNVAL) {
    closeNow("error");
    return;
  }
  // An error or hang-up shows itself through the read or the write.
  if ((revents & (POLLIN | POLLHUP | POLLERR)) && (pollEvents() & POLLIN)) readSome();
  if (fd_ >= 0 && (revents & (POLLOUT | POLLHUP | POLLERR)) && !out_.empty()) pump();
}

void Conn::tick(Clock::time_point now) {
  if (lingerUntil_ && now >= *lingerUntil_) closeFd();
  if (!stallUntil_ || now < *stallUntil_) return;
  stallUntil_.reset();
  if (refusing_) {
    refusing_ = false;
    release();
    return;
  }
  if (pendingKill_) {
    PendingKill k = *pendingKill_;
    pendingKill_.reset();
    killNow(k.after, k.count, k.verb);
    return;
  }
  pump();
  parse();
  afterInput();
}

void Conn::readSome() {
  std::size_t want = kReadChunk;
  if (faults_.dropAfterBytes) want = std::min<std::uint64_t>(want, faults_.dropAfterBytes - counters_.totals.bytesIn);
  std::size_t old = in_.size();
  in_.resize(old + want);
  ssize_t n = recv(fd_, in_.data() + old, want, 0);
  int err = errno;
  in_.resize(old + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  if (n < 0) {
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) return;
    closeNow(err == ECONNRESET ? "reset" : "error");
    return;
  }
  if (n == 0) {
    eof_ = true;
  } else {
    counters_.totals.bytesIn += static_cast<std::uint64_t>(n);
    if (faults_.dropAfterBytes && counters_.totals.bytesIn >= faults_.dropAfterBytes) bytesLimitHit_ = true;
  }
  parse();
  afterInput();
}

void Conn::parse() {
  while (parsing_ && !stalled() && fd_ >= 0) {
    std::size_t avail = in_.size() - inStart_;
    FrameHead head = readHead(in_.data() + inStart_, avail);
    if (head.verdict == FrameHead::Verdict::NeedMore) break;
    if (head.verdict != FrameHead::Verdict::Ok) {
      refuseFrame(head);
      break;
    }
    if (avail < head.total) break;
    if (!handleOne(head)) break;
  }
  if (inStart_ == in_.size()) {
    in_.clear();
    inStart_ = 0;
  } else if (inStart_ >= kReadChunk) {
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(inStart_));
    inStart_ = 0;
  }
}

// Handles one whole verb; false when the input is not to be looked at for now.
bool Conn::handleOne(const FrameHead& head) {
  Frame frame{head.code, head.headerLen, {in_.data() + inStart_, head.total}};
  std::uint64_t number = ++counters_.totals.verbsIn;
  bool dropping = faults_.dropAfterVerbs == number;
  const std::uint64_t nth = ++inByCode_[head.code];
  bool droppingOn = picked(faults_.dropOn, head.code, nth);
  bool killing = picked(faults_.killOn, head.code, nth);
  if (picked(faults_.dieOn, head.code, nth)) die("verb", nth, verbName(head.code));
  VerbHandler handler = findHandler(head.code);
  Fields fields;
  if (head.headerLen == kExtHeaderLen) fields.add("ext", 1);
  if (!handler)
    fields.add("unhandled", 1);
  else if (!dropping && !droppingOn && !killing)
    handler(*this, frame, fields);
  svc_.log.verb(id_, "in", head.code, head.total, fields);
  if (picked(faults_.dieAfter, head.code, nth)) die("taken", nth, verbName(head.code));
  inStart_ += head.total;
  if (dropping || droppingOn || killing) {
    if (dropping)
      drop("verbs", number);
    else if (droppingOn)
      drop("verb", nth, verbName(head.code));
    else
      killClient("verb", nth, verbName(head.code));
    return false;
  }
  if (refusal_) {
    parsing_ = false;
    beginClose(*refusal_, true);
    return false;
  }
  if (!handler && svc_.cfg.closeOnUnknown) {
    parsing_ = false;
    beginClose("unknown", true);
    return false;
  }
  if (faults_.stallMs && faults_.stallAt == number) {
    stallUntil_ = Clock::now() + std::chrono::milliseconds(faults_.stallMs);
    svc_.log.event(id_, "stall", Fields().add("ms", faults_.stallMs));
    return false;
  }
  pump();
  return true;
}

void Conn::afterInput() {
  if (fd_ < 0 || stalled() || !parsing_) return;
  if (bytesLimitHit_)
    drop("bytes", counters_.totals.bytesIn);
  else if (eof_)
    beginClose("peer", false);
}

void Conn::refuseFrame(const FrameHead& head) {
  std::size_t seen = std::min(in_.size() - inStart_, head.headerLen ? head.headerLen : kPlainHeaderLen);
  Fields f;
  f.add("reason", rejectReason(head.verdict)).add("header", hexText({in_.data() + inStart_, seen}));
  if (head.headerLen) f.add("code", head.code).add("len", head.total);
  svc_.log.event(id_, "reject", f);
  parsing_ = false;
  beginClose("reject", true);
}

void Conn::drop(std::string_view after, std::uint64_t count, std::string_view verb) {
  Fields f;
  f.add("after", after).add("count", count);
  if (!verb.empty()) f.add("verb", verb);
  svc_.log.event(id_, "drop", f);
  parsing_ = false;
  // A drop on output cuts what is still to be sent; the others first send
  // what is owed. A drop outranks a close already under way.
  if (after.starts_with("sent")) out_.clear();
  closeReason_ = "drop";
  ourClose_ = true;
  if (out_.empty()) closeNow(*closeReason_);
}

bool Conn::picked(const std::vector<VerbCount>& picks, std::uint32_t code, std::uint64_t nth) {
  return std::any_of(picks.begin(), picks.end(), [&](const VerbCount& v) { return v.code == code && v.nth == nth; });
}

void Conn::killClient(std::string_view after, std::uint64_t count, std::string_view verb) {
  if (!faults_.killDelayMs) return killNow(after, count, verb);
  // The client may first take in all it was sent.
  parsing_ = false;
  pendingKill_ = PendingKill{std::string(after), std::string(verb), count};
  stallUntil_ = Clock::now() + std::chrono::milliseconds(faults_.killDelayMs);
  svc_.log.event(id_, "stall", Fields().add("ms", faults_.killDelayMs));
}

void Conn::killNow(std::string_view after, std::uint64_t count, std::string_view verb) {
  // Only a pid the client itself wrote, and never the stand-in or init.
  long pid = 0;
  if (FILE* f = faults_.killPidFile.empty() ? nullptr : std::fopen(faults_.killPidFile.c_str(), "r")) {
    if (std::fscanf(f, "%ld", &pid) != 1) pid = 0;
    std::fclose(f);
  }
  bool killed = pid > 1 && pid != getpid() && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
  Fields f;
  f.add("after", after).add("count", count).add("verb", verb).add("pid", static_cast<std::uint64_t>(pid > 0 ? pid : 0)).add("killed", killed ? 1 : 0);
  svc_.log.event(id_, "kill", f);
  // The client is gone: nothing more of it is read, nothing owed is sent.
  out_.clear();
  drop(after, count, verb);
}

void Conn::die(std::string_view after, std::uint64_t count, std::string_view verb) {
  svc_.log.event(id_, "die", Fields().add("after", after).add("count", count).add("verb", verb));
  svc_.log.flush();
  ::kill(getpid(), SIGKILL);
  std::abort();
}

void Conn::send(Bytes verb, Fields fields) {
  Pending p{std::move(verb), 0, 0, std::move(fields)};
  p.code = p.bytes[2] == kExtendedCode ? GetFour(p.bytes.data() + 4) : p.bytes[2];
  p.length = p.bytes.size();
  if (faults_.badFrame != BadFrame::None && ++queued_ == faults_.badAt) {
    applyBadFrame(faults_.badFrame, faults_.badCode, p.bytes);
    p.fields.add("fault", badFrameName(faults_.badFrame));
  }
  out_.push_back(std::move(p));
}

bool Conn::feedStream() {
  auto& stream = session_.stream;
  // A part may queue nothing (an object passed over): the stream moves on
  // with each part, so asking again ends; the bound keeps it so.
  for (std::size_t parts = 0; parts < kMaxEmptyParts && out_.empty(); parts++) {
    if (!stream || stream->waiting() || closeReason_ || fd_ < 0 || stalled()) break;
    if (!stream->next(*this)) stream.reset();
  }
  return !out_.empty();
}

bool Conn::sendTogether() {
  auto& t = counters_.totals;
  iovec iov[kSendTogether];
  std::size_t n = 0;
  for (auto it = out_.begin(); it != out_.end() && n < kSendTogether; ++it, ++n) {
    if (!it->logged) {
      svc_.log.verb(id_, "out", it->code, it->length, it->fields);
      it->logged = true;
      t.verbsOut++;
    }
    iov[n] = {it->bytes.data() + it->sent, it->bytes.size() - it->sent};
  }
  svc_.log.flush();  // the lines before the verbs they tell of
  msghdr m{};
  m.msg_iov = iov;
  m.msg_iovlen = n;
  ssize_t w = ::sendmsg(fd_, &m, MSG_NOSIGNAL);
  if (w < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return false;
    closeNow(errno == EPIPE || errno == ECONNRESET ? "reset" : "error");
    return false;
  }
  t.bytesOut += static_cast<std::uint64_t>(w);
  for (auto left = static_cast<std::size_t>(w); left > 0 && !out_.empty();) {
    Pending& p = out_.front();
    std::size_t took = std::min(left, p.bytes.size() - p.sent);
    p.sent += took;
    left -= took;
    if (p.sent < p.bytes.size()) break;
    ++outByCode_[p.code];
    out_.pop_front();
  }
  return true;
}

void Conn::pump() {
  auto& t = counters_.totals;
  // Verbs that wait go out in one write, unless a switch acts on each
  // verb as it is sent: a directory's answers are one send, not dozens.
  const bool eachAlone = faults_.byteWrites || faults_.dropAfterSent || !faults_.dropOnSent.empty() ||
                         !faults_.killOnSent.empty() || !faults_.dieOnSent.empty();
  // A stream queues its next part once what it queued before has gone.
  while (fd_ >= 0 && !stalled() && (!out_.empty() || feedStream())) {
    // What the answer follows from is in the store before it goes.
    svc_.store.commitTurn();
    if (!eachAlone && out_.size() > 1) {
      if (!sendTogether()) return;
      continue;
    }
    Pending& p = out_.front();
    if (!p.logged) {
      svc_.log.verb(id_, "out", p.code, p.length, p.fields);
      p.logged = true;
      t.verbsOut++;
    }
    svc_.log.flush();  // the line before the verb it tells of
    std::size_t n = faults_.byteWrites ? 1 : p.bytes.size() - p.sent;
    if (faults_.dropAfterSent) n = std::min<std::uint64_t>(n, faults_.dropAfterSent - t.bytesOut);
    ssize_t w = ::send(fd_, p.bytes.data() + p.sent, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      closeNow(errno == EPIPE || errno == ECONNRESET ? "reset" : "error");
      return;
    }
    p.sent += static_cast<std::size_t>(w);
    t.bytesOut += static_cast<std::uint64_t>(w);
    bool whole = p.sent == p.bytes.size();
    std::uint32_t code = p.code;
    if (whole) out_.pop_front();
    if (faults_.dropAfterSent && t.bytesOut >= faults_.dropAfterSent) {
      drop("sent", t.bytesOut);
      return;
    }
    const std::uint64_t nth = whole ? ++outByCode_[code] : 0;
    if (whole && picked(faults_.dropOnSent, code, nth)) {
      drop("sent-verb", nth, verbName(code));
      return;
    }
    if (whole && picked(faults_.dieOnSent, code, nth)) die("sent-verb", nth, verbName(code));
    if (whole && picked(faults_.killOnSent, code, nth)) {
      killClient("sent-verb", nth, verbName(code));
      return;
    }
    // One byte per turn of the poll loop, so that each goes out on its own.
    if (faults_.byteWrites) break;
  }
  if (fd_ >= 0 && out_.empty() && closeReason_) closeNow(*closeReason_);
}

void Conn::beginClose(const std::string& reason, bool ours) {
  if (closeReason_) return;
  closeReason_ = reason;
  ourClose_ = ours;
  if (out_.empty()) closeNow(reason);
}

void Conn::closeNow(const std::string& reason) {
  if (fd_ < 0 || lingerUntil_) return;
  const auto& t = counters_.totals;
  Fields f;
  f.add("reason", reason).add("in", t.verbsIn).add("out", t.verbsOut);
  f.add("bytes-in", t.bytesIn).add("bytes-out", t.bytesOut);
  if (in_.size() > inStart_) f.add("unread", in_.size() - inStart_);
  svc_.log.event(id_, "close", f);
  endOpenTxn(*this, "lost");
  svc_.store.endSession(sessionRow_, t, reason);
  out_.clear();
  parsing_ = false;
  stallUntil_.reset();
  release();
}

// Closes the socket in the form the close calls for; what the close ends
// is in the store and the log before the peer can see it.
void Conn::release() {
  svc_.store.commitTurn();
  svc_.log.flush();
  if (!ourClose_) {
    closeFd();
  } else if (faults_.closeForm == CloseForm::Rst) {
    linger lg{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    closeFd();
  } else if (shutdown(fd_, SHUT_WR) == 0) {
    lingerUntil_ = Clock::now() + kLinger;
  } else {
    closeFd();
  }
}

}  // namespace zqs
