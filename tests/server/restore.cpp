/*
 * Sends stored objects back to a client, and lists and cancels the no-query restores still
 * remembered. A handler checks the session's state and the verb's layout, gathers the objects the
 * session may see and leaves a stream in the session; the stream's next() then sends one step at a
 * time, and its reply() takes the client's word whenever a step has called await(). Both streams
 * send objects through sendObject, which counts them over the session so that a chosen end reason
 * can hit a given one. A no-query restore is recorded in the store when it starts, its progress is
 * noted at each committed group, and the record goes when the stream finishes, so a restart can
 * resume one that broke off.
 */
#include "restore.h"

#include <algorithm>
#include <set>

#include "codeset.h"
#include "conn.h"
#include "pattern.h"
#include "queries.h"
#include "session.h"
#include "stream.h"
#include "txn.h"
#include "verbnames.h"
#include "verbreader.h"

namespace zqs {
namespace {

// ObjRtrv: 10 bytes, then the ids, 8 bytes each.
enum ObjRtrvField : std::size_t { kOrCopyType = 4, kOrMediaWait = 5, kOrIds = 6, kOrFixedLen = 10 };
// Any other copy type is refused. An id whose object is of the other kind counts as missing.
constexpr std::uint8_t kArchiveCopies = 10, kBackupVersions = 11;

// NoQueryRestore: 58 bytes, then node, owner, the name entry, the options.
enum NoQueryRestoreField : std::size_t {
  // Offsets count from the start of the verb, header included. Node, owner and options are 4-byte
  // pairs of offset and length into the area behind the fixed part, while the name entry has a
  // 2-byte offset alone.
  kNqNode = 4,
  kNqFsid = 8,
  kNqType = 12,
  kNqOwner = 13,
  kNqPointInTime = 17,
  kNqInactive = 25,
  kNqMountPrompt = 27,
  kNqEntries = 28,
  kNqEntry = 30,
  // Byte 32 before this has no name here, but onRestQry hands it back from the stored request.
  kNqRestart = 33,
  kNqTxnLimit = 34,
  kNqConfirmSize = 38,
  kNqOptions = 42,
  kNqReserved = 46,
  kNqReservedLen = 12,
  kNqFixedLen = 58,
};
// Type 5 becomes 255 in the store's filter and switches off the type check in restoreObjects.
constexpr std::uint8_t kAnyObject = 5, kMayPrompt = 1;

// BackInsNorm: the layout of BackIns.
enum InsNormField : std::size_t {
  kInFsid = 4,
  kInType = 8,
  kInHl = 9,
  kInLl = 13,
  kInCopyGroup = 17,
  kInClass = 21,
  kInOwner = 25,
  kInAttrs = 29,
  kInSizeHigh = 33,
  kInSizeLow = 37,
  kInMediaWait = 42,
  kInFixedLen = 43,
};
// BeginObjData: 12 bytes; EndObjData: 13, the reason last.
enum ObjDataField : std::size_t { kOdIdHigh = 4, kOdIdLow = 8, kBeginObjDataLen = 12, kOdReason = 12, kEndObjDataLen = 13 };
// MediaMount: 20 bytes, then names, volume and device.
enum MediaMountField : std::size_t { kMmHl = 4, kMmLl = 8, kMmVolume = 12, kMmDevice = 16, kMmFixedLen = 20 };
// Byte 4 is the first after a plain header. It holds the reason in EndNoQueryRestore and the
// client's choice in the replies the streams read.
constexpr std::size_t kEndNoQueryRestoreLen = 5, kReasonAt = 4;
// Reasons for a restore that streams nothing: no version matches, or a restart names a restore the
// store does not hold.
constexpr std::uint8_t kNothing = 2, kNotRemembered = 37;
// Stop counts in replies to Confirm and MediaMount alike. Skip passes over the one object asked
// about; no more mounts sends it and asks for none after it.
constexpr std::uint8_t kMount = 1, kStop = 2, kSkip = 3, kNoMoreMounts = 4;

// VB_RestoreQry: 20 bytes, then node and owner pattern; its answer 65,
// then node, owner, options block.
enum RestQryField : std::size_t { kRqNode = 4, kRqOwner = 8, kRqFixedLen = 20 };
enum RestQryRespField : std::size_t {
  kRrNode = 4,
  kRrFsid = 8,
  kRrType = 12,
  kRrOwner = 13,
  kRrPointInTime = 17,
  kRrStarted = 24,
  kRrBytes24 = 31,  // the request's bytes 24 to 27
  kRrByte32 = 39,
  kRrTxnLimit = 41,
  kRrConfirmSize = 45,
  kRrOptions = 49,
  kRrNumber = 53,
  kRrFixedLen = 65,
};
// CancelRestore: 26 bytes.
enum CancelRestoreField : std::size_t { kCrNumber = 4, kCrDate = 8, kCancelRestoreLen = 26 };

// With the 4-byte header this makes a verb of 32768 bytes at most.
constexpr std::size_t kMaxPlainData = 32764;
// The end reason of an object that should have data but has no stored chunk.
constexpr std::uint8_t kNoData = 5;

// Both helpers return views that own nothing, so the bytes or string passed in must outlive the
// result.
std::string_view asText(std::span<const std::uint8_t> b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }
std::span<const std::uint8_t> asBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// BeginObjData and EndObjData keep the id at the same place, high word first, so one builder
// serves both; for the longer verb the caller sets the reason byte afterwards.
Bytes objDataVerb(std::uint32_t code, std::size_t len, std::int64_t id) {
  VerbBuilder b(code, len);
  auto u = static_cast<std::uint64_t>(id);
  b.u32(kOdIdHigh, static_cast<std::uint32_t>(u >> 32));
  b.u32(kOdIdLow, static_cast<std::uint32_t>(u));
  return b.finish();
}

// Queues an object's data verbs as stored: the extended ones as they are
// when the session takes large buffers, the rest as plain Data verbs, cut
// where a plain verb would not fit.
void queueData(Conn& conn, const std::vector<Chunk>& chunks) {
  bool large = conn.session().largeBuffers;
  for (const auto& c : chunks) {
    std::span<const std::uint8_t> rest(c.bytes);
    if (c.extended && large) {
      VerbBuilder b(kExtendedData, kExtHeaderLen);
      b.append(rest);
      conn.send(b.finish(), Fields().add("data", rest.size()));
      continue;
    }
    // The loop runs at least once, so an empty chunk still goes out as a Data verb without a body.
    // A chunk of 70000 bytes becomes three verbs, of 32764, 32764 and 4472 bytes.
    do {
      auto part = rest.first(std::min(rest.size(), kMaxPlainData));
      rest = rest.subspan(part.size());
      VerbBuilder b(kData, kPlainHeaderLen);
      b.append(part);
      conn.send(b.finish(), Fields().add("data", part.size()));
    } while (!rest.empty());
  }
}

// A byte range of the stored data, as PartialObjData verbs.
struct Range {
  std::uint64_t offset = 0, length = 0;
  // Offset 0 with length 0 stands for the whole object, which then goes out as ordinary data verbs
  // and not as PartialObjData.
  bool whole() const { return offset == 0 && length == 0; }
};

void queueRange(Conn& conn, const std::vector<Chunk>& chunks, Range r) {
  Bytes all;
  for (const auto& c : chunks) all.insert(all.end(), c.bytes.begin(), c.bytes.end());
  // An offset past the end is pulled back to it, which leaves nothing to send. With 10 bytes
  // stored, offset 6 and length 100 give bytes 6 to 9.
  std::uint64_t from = std::min<std::uint64_t>(r.offset, all.size());
  std::uint64_t to = std::min<std::uint64_t>(all.size(), from + r.length);
  std::span<const std::uint8_t> rest(all.data() + from, to - from);
  // Unlike in queueData an empty range sends no verb at all; the object then has its opening verb
  // and EndObjData alone.
  while (!rest.empty()) {
    auto part = rest.first(std::min(rest.size(), kMaxPlainData));
    rest = rest.subspan(part.size());
    VerbBuilder b(kPartialObjData, kPlainHeaderLen);
    b.append(part);
    conn.send(b.finish(), Fields().add("data", part.size()));
  }
}

// Sends one object of a stream: its data unless withheld, and its end.
// before comes first (BeginObjData or BackInsNorm). Returns the data bytes sent.
std::uint64_t sendObject(Conn& conn, const ObjectRecord& o, Bytes before, Fields beforeFields, bool withData,
                         Range range = {}) {
  auto& s = conn.session();
  // The count starts at 1 and runs on over the session's streams, so a chosen end is keyed by the
  // object's place among all those sent, not by its id.
  std::uint64_t n = ++s.objectsStreamed;
  auto chosen = conn.faults().objectEnds.find(n);
  auto chunks = withData ? conn.store().chunks(o.id) : std::vector<Chunk>{};
  // A chosen reason wins. Otherwise an object meant to have data but without chunks ends with
  // kNoData, and one whose data is withheld on purpose ends with 0.
  std::uint8_t reason = chosen != conn.faults().objectEnds.end() ? chosen->second : chunks.empty() && withData ? kNoData : 0;
  conn.send(std::move(before), std::move(beforeFields));
  std::uint64_t bytes = 0;
  // An object with a chosen end reason is announced and ended, but none of its data goes out and
  // it counts as 0 bytes.
  if (chosen == conn.faults().objectEnds.end()) {
    if (range.whole())
      queueData(conn, chunks);
    else
      queueRange(conn, chunks, range);
    for (const auto& c : chunks) bytes += c.bytes.size();
  }
  Bytes end = objDataVerb(kEndObjData, kEndObjDataLen, o.id);
  end[kOdReason] = reason;
  Fields f;
  f.add("id", static_cast<std::uint64_t>(o.id)).add("reason", reason);
  if (chosen != conn.faults().objectEnds.end()) f.add("why", "chosen");
  conn.send(std::move(end), std::move(f));
  return bytes;
}

Fields objectFields(const ObjectRecord& o) {
  Fields f;
  f.add("id", static_cast<std::uint64_t>(o.id)).add("fsid", o.fsid).add("type", o.type);
  f.add("hl", asText(o.hl)).add("ll", asText(o.ll));
  return f;
}

// Sends the objects in the order given, one for each call of next(), and closes the client's
// transaction after the last.
class RetrieveStream : public Stream {
 public:
  RetrieveStream(std::vector<ObjectRecord> objects, std::uint64_t confirmEvery, std::vector<Range> ranges = {})
      : objects_(std::move(objects)), ranges_(std::move(ranges)), confirmEvery_(confirmEvery) {}

  bool next(Conn& conn) override {
    if (!stopped_ && sent_ < objects_.size()) {
      // Ranges run parallel to the objects. ObjRtrv passes none, and the default Range then means
      // the whole object.
      Range range = sent_ < ranges_.size() ? ranges_[sent_] : Range{};
      const ObjectRecord& o = objects_[sent_++];
      sendObject(conn, o, objDataVerb(kBeginObjData, kBeginObjDataLen, o.id), objectFields(o), true, range);
      // No Confirm follows the last object: with one after every 2, five objects give Confirms
      // after 2 and 4, but four objects only after 2.
      if (confirmEvery_ && sent_ % confirmEvery_ == 0 && sent_ < objects_.size()) {
        conn.send(headerOnly(kConfirm), Fields().add("after", sent_));
        await({kConfirmResp});
      }
      return true;
    }
    Fields f;
    if (stopped_) f.add("why", "stopped");
    // A stop by the client ends the transaction with the same vote as a full run; only the log
    // tells them apart.
    serverEndsTxn(conn, conn.faults().retrieveEnd, std::move(f));
    return false;
  }

  void reply(Conn&, const Frame& verb, Fields& log) override {
    std::uint8_t reply = verb.bytes[kReasonAt];
    log.add("reply", reply);
    stopWaiting();
    // Any reply but 1 stops the stream, and the next call of next() then sends the EndTxn.
    if (reply != 1) stopped_ = true;
  }

 private:
  std::vector<ObjectRecord> objects_;
  std::vector<Range> ranges_;
  std::size_t sent_ = 0;
  std::uint64_t confirmEvery_;
  bool stopped_ = false;
};

// What a no-query restore asks for.
struct RestoreRequest {
  std::string node, owner;
  std::uint32_t fsid = 0;
  std::uint8_t type = 0;
  // fixedPart is the first 58 bytes of the verb as received. It is kept in the restore's record
  // because onRestQry answers with some of its bytes.
  Bytes hl, ll, options, fixedPart;
  NetworkDate pit{};
  bool inactive = false, mayPrompt = false, restart = false;
  std::uint32_t txnLimit = 0;
};

// The backup versions a request takes, in the order of their restore-order
// words.
std::vector<ObjectRecord> restoreObjects(Conn& conn, const RestoreRequest& q) {
  std::vector<ObjectRecord> out;
  // The filter asks the store for active versions alone when neither a point in time nor inactive
  // versions are wanted. It just narrows the list: the loop tests type, patterns and state again.
  ObjectFilter taken{q.hl, q.ll, q.type == kAnyObject ? std::uint8_t{255} : q.type,
                     std::uint8_t(isMinusInfinity(q.pit) && !q.inactive ? 1 : 0)};
  for (auto& o : visibleObjects(conn, q.node, false, q.fsid, taken)) {
    if (q.type != kAnyObject && o.type != q.type) continue;
    if (!matchPattern(q.hl, o.hl) || !matchPattern(q.ll, o.ll) || !matchPattern(asBytes(q.owner), asBytes(o.owner)))
      continue;
    if (!isMinusInfinity(q.pit)) {
      // A version counts if it was stored at or before the point in time and is still active or
      // was replaced after it. One stored at 10:00 and replaced at 10:01 is taken for 10:00:30,
      // but not for 10:01:00. The inactive flag plays no part here.
      if (compareDates(o.inserted, q.pit) > 0 || (o.state != 1 && compareDates(o.second, q.pit) <= 0)) continue;
    } else if (!q.inactive && o.state != 1) {
      continue;
    }
    out.push_back(std::move(o));
  }
  // Stable, so versions with equal order words stay in the order in which visibleObjects gave
  // them.
  std::stable_sort(out.begin(), out.end(), [](const ObjectRecord& a, const ObjectRecord& b) { return a.order < b.order; });
  return out;
}

// The inode of a further name of a hard-linked file: new-form attribute
// record with type flag 0x100.
std::optional<std::uint32_t> linkInode(const ObjectRecord& o) {
  const auto& a = o.attrs;
  constexpr std::size_t kTypeFlags = 16, kInode = 21;
  // The size is tested first, since the reads below reach byte 24. A shorter record, another first
  // byte or a clear flag means the object is treated as a file of its own.
  if (a.size() < kInode + 4 || (a[0] != 5 && a[0] != 6) || !(GetTwo(a.data() + kTypeFlags) & 0x100)) return std::nullopt;
  return GetFour(a.data() + kInode);
}

// Streams a restore as transactions the server opens: BeginTxn, some objects, EndTxn, then a wait
// for the client's vote. next_ is the place in the sorted list and doubles as the progress a
// restart resumes from.
class NoQueryRestoreStream : public Stream {
 public:
  // A resume point past the end is cut to the list's size, and the first call of next() then
  // finishes at once. The Faults are held by reference and must outlive the stream.
  NoQueryRestoreStream(std::vector<ObjectRecord> objects, RestoreRequest q, std::int64_t restore, const Faults& f,
                       std::uint16_t maxObjects, std::size_t resume)
      : objects_(std::move(objects)), q_(std::move(q)), restore_(restore), f_(f), maxObjects_(maxObjects),
        next_(std::min(resume, objects_.size())) {
    // A restart goes on with the same restore: a file whose first name went
    // out before the resume point sends its further names without data.
    for (std::size_t i = 0; i < next_; ++i)
      if (linkInode(objects_[i])) links_.insert({objects_[i].fsid, objects_[i].attrs});
  }

  bool next(Conn& conn) override {
    // Tested before all else, so a stop in the middle of a group goes straight to
    // EndNoQueryRestore, without an EndTxn for the open group.
    if (stopped_) return finish(conn, "stopped");
    // A full group is closed on the call after the object that filled it. The end of the list
    // closes the last group the same way, and the call after the client's vote finishes.
    if (groupOpen_ && (groupFull() || next_ == objects_.size())) {
      conn.send(endTxnVerb(), Fields().add("objects", groupCount_));
      groupOpen_ = false;
      await({kEndTxnResp});
      return true;
    }
    if (next_ == objects_.size()) return finish(conn, "");
    const ObjectRecord& o = objects_[next_];
    // next_ does not move while a mount is asked for, so askedFor_ keeps the same object from
    // being asked about again once the reply has come.
    if (mountDue() && askedFor_ != next_) {
      askedFor_ = next_;
      VerbBuilder b(kMediaMount, kMmFixedLen);
      b.var(kMmHl, o.hl);
      b.var(kMmLl, o.ll);
      std::uint8_t cs = conn.config().server.codeSet;
      b.var(kMmVolume, toServerCodeSet(cs, f_.mountVolume));
      b.var(kMmDevice, toServerCodeSet(cs, f_.mountDevice));
      conn.send(b.finish(), objectFields(o).add("volume", f_.mountVolume).add("device", f_.mountDevice));
      await({kMediaMountResp});
      return true;
    }
    // Moves on before the skip is looked at: a skipped object is passed over without being sent,
    // but still counts in the progress and in the number logged at the end.
    next_++;
    if (skip_) {
      skip_ = false;
      return true;
    }
    // Opened only when an object is really about to be sent, so a skip between groups does not
    // open an empty one.
    if (!groupOpen_) {
      conn.send(headerOnly(kBeginTxn), {});
      groupOpen_ = true;
      groupCount_ = 0;
      groupBytes_ = 0;
    }
    sendInsNorm(conn, o);
    if (f_.streamConfirmEvery && ++sent_ % f_.streamConfirmEvery == 0 && next_ < objects_.size()) {
      conn.send(headerOnly(kConfirm), Fields().add("after", sent_));
      await({kConfirmRespNum});
    }
    return true;
  }

  void reply(Conn& conn, const Frame& verb, Fields& log) override {
    std::uint8_t reply = verb.bytes[kReasonAt];
    stopWaiting();
    switch (verb.code) {
      case kEndTxnResp:
        log.add("vote", reply).add("reason", verb.bytes[kReasonAt + 1]);
        // Any vote but 1 ends the restore. After a first group of three objects next_ is 3 and the
        // progress noted is 2, the index of the third object.
        stopped_ = reply != 1;
        // A restart resumes at the last object the client committed: the
        // one it names as its restart point cannot lie before it.
        if (!stopped_ && next_) conn.store().restoreProgress(restore_, next_ - 1);
        break;
      case kConfirmRespNum:
        // The number the client sends is logged but not compared with anything.
        log.add("reply", reply).add("number", GetTwo(verb.bytes.data() + kReasonAt + 1));
        // Only kStop ends the stream here, whereas RetrieveStream goes on for 1 alone.
        stopped_ = reply == kStop;
        break;
      case kMediaMountResp:
        log.add("reply", reply);
        stopped_ = reply == kStop;
        skip_ = reply == kSkip;
        if (reply == kNoMoreMounts) mountsOff_ = true;
        break;
    }
  }

 private:
  bool groupFull() const {
    // A limit of 0 means none. Bytes are compared after an object has been sent, so a group may
    // pass its limit: with 1000 and objects of 600 bytes it closes after two, at 1200.
    return (maxObjects_ && groupCount_ >= maxObjects_) || (q_.txnLimit && groupBytes_ >= q_.txnLimit);
  }
  bool mountDue() const {
    // The places in mountAt count from 1, next_ from 0.
    return q_.mayPrompt && !mountsOff_ &&
           std::find(f_.mountAt.begin(), f_.mountAt.end(), next_ + 1) != f_.mountAt.end();
  }

  Bytes endTxnVerb() const {
    VerbBuilder b(kEndTxn, 6);
    b.u8(4, 1);
    return b.finish();
  }

  void sendInsNorm(Conn& conn, const ObjectRecord& o) {
    // Names of one file stored together carry the same record; a name
    // stored from another version of the inode is a file of its own.
    auto inode = linkInode(o);
    // insert() reports whether the pair of file space and attribute record was new. The first name
    // goes out with its data; a further one is sent without, and the client has to link it to the
    // first.
    bool furtherName = inode && !links_.insert({o.fsid, o.attrs}).second;
    std::uint8_t cs = conn.config().server.codeSet;
    VerbBuilder b(kBackInsNorm, kInFixedLen);
    b.u32(kInFsid, o.fsid);
    b.u8(kInType, o.type);
    b.var(kInHl, o.hl);
    b.var(kInLl, o.ll);
    b.u32(kInCopyGroup, o.copyGroup);
    b.u32(kInClass, o.mgmtClass);
    // The owner is turned into the server's code set, while the names and attributes go out as the
    // bytes stored.
    b.var(kInOwner, toServerCodeSet(cs, o.owner));
    b.var(kInAttrs, o.attrs);
    b.u32(kInSizeHigh, static_cast<std::uint32_t>(o.estimate >> 32));
    b.u32(kInSizeLow, static_cast<std::uint32_t>(o.estimate));
    b.u8(kInMediaWait, o.mediaWait);
    Fields f = objectFields(o);
    if (furtherName) f.add("link", 1);
    // A further name adds no bytes, yet it does add to the object count that groupFull() tests.
    groupBytes_ += sendObject(conn, o, b.finish(), std::move(f), !furtherName);
    groupCount_++;
  }

  bool finish(Conn& conn, std::string_view why) {
    Fields f;
    f.add("reason", f_.restoreEnd).add("restore", static_cast<std::uint64_t>(restore_)).add("objects", next_);
    if (!why.empty()) f.add("why", why);
    VerbBuilder b(kEndNoQueryRestore, kEndNoQueryRestoreLen);
    b.u8(kReasonAt, f_.restoreEnd);
    conn.send(b.finish(), std::move(f));
    // The record goes whether the stream ran to its end or was stopped, so a later restart finds
    // only restores whose stream never came this far.
    conn.store().forgetRestore(restore_);
    return false;
  }

  std::vector<ObjectRecord> objects_;
  RestoreRequest q_;
  std::int64_t restore_;
  const Faults& f_;
  std::uint16_t maxObjects_;
  std::size_t next_;
  // SIZE_MAX is no valid index, so it stands for no mount asked yet.
  std::size_t askedFor_ = SIZE_MAX;
  std::uint64_t sent_ = 0, groupBytes_ = 0;
  std::uint16_t groupCount_ = 0;
  bool groupOpen_ = false, stopped_ = false, skip_ = false, mountsOff_ = false;
  std::set<std::pair<std::uint32_t, std::vector<std::uint8_t>>> links_;
};

// The hostile switches in a no-query restore: after the first object,
// copies of it under names a client must refuse (names), or a link to
// /etc beside it and a copy of it below the link (link-parent, stored so
// that the copy's data can be sent).
void addHostileObjects(Conn& conn, std::vector<ObjectRecord>& objects) {
  if (objects.empty()) return;
  const ObjectRecord first = objects.front();
  std::vector<ObjectRecord> extra = hostileNameCopies(conn, first);
  for (auto& o : hostileLinkParent(conn, first)) extra.push_back(std::move(o));
  // They go in behind the first object after the sort, so their own order words do not move them.
  // The caller counts the matches later, these included.
  objects.insert(objects.begin() + 1, extra.begin(), extra.end());
}

// Ends a no-query restore that streams nothing.
void endAtOnce(Conn& conn, std::uint8_t reason, std::string_view why) {
  VerbBuilder b(kEndNoQueryRestore, kEndNoQueryRestoreLen);
  b.u8(kReasonAt, reason);
  conn.send(b.finish(), Fields().add("reason", reason).add("why", why));
}

// Both callers have had the verb pass wellFormed() before they read a date from it.
NetworkDate dateAt(VerbReader& r, std::size_t off) {
  NetworkDate d{};
  auto f = r.fixed(off, d.size());
  std::copy(f.begin(), f.end(), d.begin());
  return d;
}

}  // namespace

namespace {

// ObjRtrv and ObjRtrvPartial: entry bytes per id (8, or 24 with a range).
void retrieve(Conn& conn, const Frame& verb, Fields& log, std::size_t entry) {
  // Needs the transaction the client began, which RetrieveStream ends. The two verbs differ only
  // in the size of a list entry.
  if (!txnForQuery(conn, log)) return;
  VerbReader r(verb, kOrFixedLen);
  auto list = r.var(kOrIds);
  r.requireLayout({kOrIds});
  std::uint8_t copyType = r.u8(kOrCopyType);
  if (r.ok() && copyType != kArchiveCopies && copyType != kBackupVersions) r.refuse("copy-type");
  // At least one whole entry is required. A range entry is three 8-byte numbers, id, offset and
  // length, so 48 bytes name two objects.
  if (r.ok() && (list.empty() || list.size() % entry)) r.refuse("ids");
  if (!wellFormed(conn, log, r)) return;
  bool archive = copyType == kArchiveCopies;
  std::vector<ObjectRecord> objects;
  std::vector<Range> ranges;
  std::size_t missing = 0;
  auto u64 = [&](std::size_t at) { return std::uint64_t{GetFour(list.data() + at)} << 32 | GetFour(list.data() + at + 4); };
  // The order of the list is kept, and an id named twice is looked up and sent twice.
  for (std::size_t i = 0; i < list.size(); i += entry) {
    auto id = static_cast<std::int64_t>(u64(i));
    auto o = conn.store().object(id);
    // An unknown id, an object of the other kind and one the session may not see are all counted
    // as missing; the client gets no sign which it was.
    bool visible = o && o->archive == archive && maySee(conn, *o);
    if (visible) {
      objects.push_back(std::move(*o));
      // Added only together with its object: a range for a missing id would shift every later
      // range onto the wrong object.
      if (entry > 8) ranges.push_back({u64(i + 8), u64(i + 16)});
    } else {
      missing++;
    }
  }
  log.add("copy-type", copyType).add("media-wait", r.u8(kOrMediaWait)).add("count", list.size() / entry);
  log.add("missing", missing);
  if (!ranges.empty()) {
    std::string text;
    for (const auto& g : ranges) text += (text.empty() ? "" : ",") + std::to_string(g.offset) + "+" + std::to_string(g.length);
    log.add("ranges", text);
  }
  // Nothing is sent here. When no id was found the stream is empty and its first step is the
  // EndTxn.
  conn.session().stream =
      std::make_unique<RetrieveStream>(std::move(objects), conn.faults().streamConfirmEvery, std::move(ranges));
}

}  // namespace

void onObjRtrv(Conn& conn, const Frame& verb, Fields& log) { retrieve(conn, verb, log, 8); }
void onObjRtrvPartial(Conn& conn, const Frame& verb, Fields& log) { retrieve(conn, verb, log, 24); }

void onNoQueryRestore(Conn& conn, const Frame& verb, Fields& log) {
  if (!expectPhase(conn, log, {Phase::SignedOn})) return;
  auto& s = conn.session();
  // Unlike the other handlers here this one must stand outside a transaction, because the stream
  // opens its own.
  if (s.txn || s.stream) return refuseVerb(conn, log, "sequence", s.txn ? "in-txn" : "streaming");
  std::uint8_t cs = conn.config().server.codeSet;
  VerbReader r(verb, kNqFixedLen);
  RestoreRequest q;
  auto node = r.var(kNqNode), owner = r.var(kNqOwner), options = r.var(kNqOptions);
  // node, owner, the name entry (a u16 length and the high-level pattern,
  // a u16 length and the low-level pattern), options: end to end.
  std::size_t entryAt = r.u16(kNqEntry);
  // With node "BARE" and no owner the entry begins at 4. A high-level pattern of 6 bytes puts the
  // low-level length at 4 + 2 + 6 = 12, and a low-level pattern of 1 byte puts the options at 15.
  // Gaps and overlaps are refused.
  if (r.ok() && (r.u16(kNqNode) != 0 || r.u16(kNqOwner) != node.size() || entryAt != node.size() + owner.size()))
    r.refuse("layout");
  auto hlLen = r.area(entryAt, 2, "name-entry");
  // GetTwo reads two bytes, so it is called only when the length field itself was there.
  auto hl = hlLen.empty() ? hlLen : r.area(entryAt + 2, GetTwo(hlLen.data()), "name-entry");
  std::size_t llAt = entryAt + 2 + hl.size();
  auto llLen = r.area(llAt, 2, "name-entry");
  auto ll = llLen.empty() ? llLen : r.area(llAt + 2, GetTwo(llLen.data()), "name-entry");
  if (r.ok() && (r.u16(kNqOptions) != llAt + 2 + ll.size() || r.u16(kNqOptions) + options.size() != r.areaSize()))
    r.refuse("layout");
  if (r.ok() && r.u16(kNqEntries) != 1) r.refuse("entries");
  if (r.ok() && r.u32(kNqFsid) == 0) r.refuse("fsid");
  auto reserved = r.fixed(kNqReserved, kNqReservedLen);
  if (r.ok() && std::any_of(reserved.begin(), reserved.end(), [](std::uint8_t b) { return b != 0; })) r.refuse("reserved");
  if (!wellFormed(conn, log, r)) return;
  q.node = fromServerCodeSet(cs, node);
  // An empty node name means the signed-on node.
  if (q.node.empty()) q.node = s.name;
  q.owner = fromServerCodeSet(cs, owner);
  q.fsid = r.u32(kNqFsid);
  q.type = r.u8(kNqType);
  q.hl.assign(hl.begin(), hl.end());
  q.ll.assign(ll.begin(), ll.end());
  q.options.assign(options.begin(), options.end());
  q.fixedPart.assign(verb.bytes.begin(), verb.bytes.begin() + kNqFixedLen);
  q.pit = dateAt(r, kNqPointInTime);
  q.inactive = r.u8(kNqInactive) == 1;
  q.mayPrompt = r.u8(kNqMountPrompt) == kMayPrompt;
  q.restart = r.u8(kNqRestart) == 1;
  q.txnLimit = r.u32(kNqTxnLimit);
  log.add("node", q.node).add("fsid", q.fsid).add("type", q.type).add("owner", q.owner);
  log.add("hl", asText(q.hl)).add("ll", asText(q.ll));
  if (!isMinusInfinity(q.pit)) log.add("pit", dateText(q.pit));
  log.add("inactive", q.inactive).add("mount-prompt", r.u8(kNqMountPrompt)).add("restart", q.restart);
  log.add("txn-limit", q.txnLimit).add("confirm-size", r.u32(kNqConfirmSize)).add("options", q.options.size());

  // -1 marks a restore that has no record in the store yet.
  std::int64_t number = -1;
  std::size_t resume = 0;
  if (q.restart) {
    // A restart is recognised by node, file space, owner and both patterns; type and point in time
    // are not compared. With several such records the last one in the list counts.
    for (const auto& rr : conn.store().restores(q.node))
      if (rr.fsid == q.fsid && rr.owner == q.owner && rr.hl == q.hl && rr.ll == q.ll) {
        number = rr.number;
        // With resumeAhead at 0 the restart begins with the last object committed, which is sent
        // again.
        resume = rr.done + conn.faults().resumeAhead;
      }
    if (number < 0) return endAtOnce(conn, kNotRemembered, "not-remembered");
  }
  auto objects = restoreObjects(conn, q);
  addHostileObjects(conn, objects);
  log.add("matches", objects.size());
  if (objects.empty()) {
    // A restart whose versions are gone drops its record too, or onRestQry would go on listing it.
    if (number >= 0) conn.store().forgetRestore(number);
    return endAtOnce(conn, kNothing, "none");
  }
  // A restart keeps its old record and number; only a new restore is remembered, and the 0 in the
  // record's first field gives way to the number the store returns.
  if (number < 0) {
    RestoreRecord rr{0, q.node, q.owner, q.fsid, q.type, q.hl, q.ll, q.pit, conn.clock().now(), q.fixedPart, q.options};
    number = conn.store().rememberRestore(rr);
  }
  log.add("restore", static_cast<std::uint64_t>(number));
  if (q.restart) log.add("resume", resume);
  // q and objects are moved from here, so whatever is logged from them has to come before this
  // line.
  s.stream = std::make_unique<NoQueryRestoreStream>(std::move(objects), std::move(q), number, conn.faults(),
                                                    conn.config().signOn.maxObjects, resume);
}

void onRestQry(Conn& conn, const Frame& verb, Fields& log) {
  if (!txnForQuery(conn, log)) return;
  std::uint8_t cs = conn.config().server.codeSet;
  VerbReader r(verb, kRqFixedLen);
  std::string node = fromServerCodeSet(cs, r.var(kRqNode)), owner = fromServerCodeSet(cs, r.var(kRqOwner));
  r.requireLayout({kRqNode, kRqOwner});
  if (!wellFormed(conn, log, r)) return;
  if (node.empty()) node = conn.session().name;
  log.add("node", node).add("owner", owner);
  std::vector<AnswerStream::Answer> answers;
  for (const auto& rr : conn.store().restores(node)) {
    // A record whose stored request is shorter than the fixed part is passed over, since the lines
    // below read from it at fixed offsets.
    if (!matchPattern(asBytes(owner), asBytes(rr.owner)) || rr.request.size() < kNqFixedLen) continue;
    const std::uint8_t* req = rr.request.data();
    VerbBuilder b(kRestQryResp, kRrFixedLen);
    b.var(kRrNode, toServerCodeSet(cs, rr.node));
    b.u32(kRrFsid, rr.fsid);
    b.u8(kRrType, rr.type);
    b.var(kRrOwner, toServerCodeSet(cs, rr.owner));
    b.put(kRrPointInTime, rr.pit);
    b.put(kRrStarted, rr.started);
    // Bytes 24 to 27 hold the inactive flag at 25 and the mount prompt at 27; the four go back as
    // the client sent them.
    b.put(kRrBytes24, std::span<const std::uint8_t>(req + 24, 4));
    b.u8(kRrByte32, req[32]);
    b.u32(kRrTxnLimit, GetFour(req + kNqTxnLimit));
    b.u32(kRrConfirmSize, GetFour(req + kNqConfirmSize));
    b.var(kRrOptions, rr.options);
    // The answer has 32 bits for the number, the same width that onCancelRestore reads.
    b.u32(kRrNumber, static_cast<std::uint32_t>(rr.number));
    Fields f;
    f.add("restore", static_cast<std::uint64_t>(rr.number)).add("fsid", rr.fsid).add("options", rr.options.size());
    answers.push_back({b.finish(), std::move(f)});
  }
  answerQuery(conn, std::move(answers), log);
}

void onCancelRestore(Conn& conn, const Frame& verb, Fields& log) {
  if (!txnForQuery(conn, log)) return;
  VerbReader r(verb, kCancelRestoreLen, VerbReader::Size::Exact);
  if (!wellFormed(conn, log, r)) return;
  std::uint32_t number = r.u32(kCrNumber);
  NetworkDate date = dateAt(r, kCrDate);
  log.add("restore", number).add("date", dateText(date));
  // Only restores of the signed-on node are searched. The number and the date must both fit, the
  // date being the restore's point in time and not its start.
  for (const auto& rr : conn.store().restores(conn.session().name))
    if (rr.number == number && rr.pit == date) {
      // Returns right after the record is dropped, so the loop does not go on over a changed list.
      conn.store().forgetRestore(rr.number);
      return serverEndsTxn(conn, Vote{1, 0});
    }
  // Reached when no record fits; the transaction is then aborted with the run's reason for missing
  // things.
  serverEndsTxn(conn, Vote{2, conn.faults().missingReason}, Fields().add("why", "missing"));
}

}  // namespace zqs
