/*
 * Answers a query for a node's policy set by building the set's record and sending it. The record
 * is made of items with a length and a code in front; the lengths are filled in afterwards, when
 * the value or the nested items are in place. The query handler looks the set up, sends the record
 * and commits the transaction, or aborts it when there is no set. In a hostile run it can put a
 * malformed item in front of the record to try the client's parser.
 */
#include "policy.h"

#include "codeset.h"
#include "conn.h"
#include "session.h"
#include "txn.h"
#include "verbnames.h"
#include "verbreader.h"

namespace zqs {
namespace {

// PSQry and PSQryResp: 8 bytes, then the node name or the record.
enum PSQryField : std::size_t { kPsNode = 4, kPsFixedLen = 8 };
enum PSQryRespField : std::size_t { kPrRecord = 4, kPrFixedLen = 8 };

constexpr std::uint8_t kAbort = 2, kNoMatch = 2;
constexpr std::size_t kItemHead = 4;

// Writes items one after another; a nested item holds the items written
// between open() and close().
class Items {
 public:
  explicit Items(std::uint8_t codeSet) : cs_(codeSet) {}
  void u8(unsigned code, std::uint8_t v) { raw(code, {&v, 1}); }
  void u16(unsigned code, unsigned v) {
    std::uint8_t b[2];
    SetTwo(b, v);
    raw(code, b);
  }
  void u32(unsigned code, std::uint32_t v) {
    std::uint8_t b[4];
    SetFour(b, v);
    raw(code, b);
  }
  void text(unsigned code, const std::string& v) { raw(code, toServerCodeSet(cs_, v)); }
  void raw(unsigned code, std::span<const std::uint8_t> v) {
    std::size_t at = head(code);
    out_.insert(out_.end(), v.begin(), v.end());
    // The length counts the head as well: a u16 item is 4 + 2 = 6.
    SetTwo(out_.data() + at, static_cast<unsigned>(out_.size() - at));
  }
  // Remembers an index, not a pointer, because out_ may move as it grows. Items close in the
  // reverse order of opening, and each close() needs an open item; one left open would keep the
  // length 0 that head() gave it.
  void open(unsigned code) { opened_.push_back(head(code)); }
  void close() {
    std::size_t at = opened_.back();
    opened_.pop_back();
    SetTwo(out_.data() + at, static_cast<unsigned>(out_.size() - at));
  }
  Bytes take() { return std::move(out_); }

 private:
  std::size_t head(unsigned code) {
    std::size_t at = out_.size();
    out_.resize(at + kItemHead);
    SetTwo(out_.data() + at + 2, code);
    return at;
  }
  std::uint8_t cs_;
  Bytes out_;
  std::vector<std::size_t> opened_;
};

void copyGroup(Items& it, const CopyGroupSetup& g) {
  it.open(g.archive ? 4001 : 4000);
  it.text(4010, g.name);
  it.u32(4020, g.number);
  it.u16(4030, g.frequency);
  if (g.archive) {
    it.u16(4080, g.retain);
  } else {
    // The codes go up in tens, so the four values get 4040, 4050, 4060 and 4070.
    for (unsigned i = 0; i < 4; i++) it.u16(4040 + 10 * i, g.backupValues[i]);
  }
  it.u8(4090, g.serialization);
  it.u8(4100, g.mode);
  it.text(4110, g.destination);
  it.close();
}

}  // namespace

Bytes policyRecord(const PolicySetup& p, std::uint8_t codeSet) {
  Items it(codeSet);
  it.text(2010, p.domain);
  it.text(2020, p.name);
  // A set without an activation date still carries the item, with kMinusInfinity as its value.
  it.raw(2030, p.activated.value_or(kMinusInfinity));
  it.text(2040, p.defaultClass);
  it.u32(2050, p.defaultClassNumber());
  it.u32(2060, p.grace);
  it.u16(2070, p.value2070);
  it.u16(2080, p.value2080);
  for (const auto& c : p.classes) {
    it.open(3000);
    it.text(3010, c.name);
    it.u32(3020, c.number);
    it.text(3030, c.description);
    it.u8(3040, c.technique);
    it.u16(3050, c.value3050);
    it.u8(3060, c.flag3060);
    it.text(3070, c.text3070);
    for (const auto& g : c.groups) copyGroup(it, g);
    it.close();
  }
  return it.take();
}

void onPSQry(Conn& conn, const Frame& verb, Fields& log) {
  if (!txnForQuery(conn, log)) return;
  std::uint8_t cs = conn.config().server.codeSet;
  VerbReader r(verb, kPsFixedLen);
  std::string node = fromServerCodeSet(cs, r.var(kPsNode));
  r.requireLayout({kPsNode});
  if (!wellFormed(conn, log, r)) return;
  log.add("node", node);
  auto set = conn.store().policy(node);
  if (!set) return serverEndsTxn(conn, Vote{kAbort, kNoMatch}, Fields().add("why", "no-set"));
  Bytes record = policyRecord(*set, cs);
  Fields out;
  out.add("node", node).add("classes", set->classes.size()).add("record", record.size());
  if (playHostile(conn, Hostile::PolicyShort)) {
    // An item that claims to be shorter than its own head.
    const std::uint8_t shortItem[] = {0x00, 0x02, 0x07, 0xDA};
    // The item gives length 2, less than its 4-byte head, under code 0x07DA, which is 2010. The
    // size logged above was taken before it went in, so it leaves out these 4 bytes.
    record.insert(record.begin(), std::begin(shortItem), std::end(shortItem));
    out.add("hostile", "policy-short");
  }
  VerbBuilder b(kPSQryResp, kPrFixedLen);
  b.var(kPrRecord, record);
  conn.send(b.finish(), std::move(out));
  // Comes after the send, so that the client has the record before the commit.
  serverEndsTxn(conn, Vote{1, 0});
}

}  // namespace zqs
