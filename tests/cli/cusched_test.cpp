// The scheduler's verbs against the scripted peer: the bytes of every
// builder in both code sets, the answers of the server read field by
// field, and the tables of answers that break their layout.
#include "cusched.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "peeranswers.h"
#include "session.h"
#include "txnverbs.h"
#include "verbframe.h"
#include "verbstring.h"

using namespace sesstest;

namespace {

// The year takes two bytes, high byte first: 7 * 256 + 232 = 2024. The other fields take one byte
// each.
const Bytes kStart = {0x07, 0xE8, 3, 14, 9, 26, 53};  // 2024-03-14 09:26:53

// After the sign-on, answers each verb of the client by its code.
std::function<void(PeerConn&)> answeringByCode(std::map<unsigned, std::vector<Bytes>> answers) {
  // The map is moved into the returned function, which the peer runs after this call has returned.
  // A verb without an entry gets no reply, which suits those that expect none. Several verbs under
  // one code are sent in order, as a listing needs, and the same request asked again gets the same
  // replies. The loop ends at the sign-off or when there is nothing more to read.
  return [answers = std::move(answers)](PeerConn& c) {
    while (auto g = c.read()) {
      if (g->code == VB_SignOff) return;
      auto it = answers.find(g->code);
      if (it != answers.end())
        for (const Bytes& v : it->second) c.send(v);
    }
  };
}

// The reply stands in the byte behind the 4-byte header. 1 confirms; the cases below send 0 and 2
// as refusals.
Bytes confirmResp(unsigned reply) { return PeerVerb(VB_ConfirmResp, 5).u8(4, reply).done(); }

// A CSQryPendResp with an event, its fields in the verb's order.
struct Pending {
  // The defaults describe a valid event, and a test changes just the field it is about. The values
  // differ from one another, so two fields read in the wrong order are noticed.
  std::string name = "NIGHTLY";
  uint32_t wait = 90, value = 0xDEADBEEF, action = 2;
  std::string options = "-subdir=yes", objects = "/home /data";
  unsigned retries = 3, retryPeriod = 15, queryPeriod = 4;
  uint32_t modes = 2;
  Bytes verb() const {
    // The fixed part is 49 bytes, the last field being the four from 45. Each text takes four
    // bytes there, an offset and then a length of two bytes each, which the malformed cases
    // overwrite one at a time.
    return PeerVerb(VB_CSQryPendResp, 49)
        .text(8, name)
        .raw(12, kStart)
        .u32(19, wait)
        .u32(23, value)
        .u32(27, action)
        .text(31, options)
        .text(35, objects)
        .u16(39, retries)
        .u16(41, retryPeriod)
        .u16(43, queryPeriod)
        .u32(45, modes)
        .done();
  }
};

// A CSQrySchedResp, likewise.
struct Desc {
  std::string name = "WEEKLY", text = "Every Sunday night";
  uint32_t minutes = 150, action = 0;
  std::string options = "-quiet", objects = "/home";
  Bytes verb() const {
    // The fixed part ends with the seven bytes of the date, 54 + 7 = 61. The 0xFFFFFFFE at 42 is
    // there to check the sign: it must be read as -2.
    return PeerVerb(VB_CSQrySchedResp, 61)
        .text(8, name)
        .text(12, text)
        .u32(16, minutes)
        .u32(20, action)
        .text(24, options)
        .text(28, objects)
        .u16(32, 0xBEEF)
        .u32(34, 1)
        .u32(38, 4)
        .u32(42, 0xFFFFFFFE)
        .u32(46, 7)
        .u32(50, 99)
        .raw(54, kStart)
        .done();
  }
};

// Builds the event a client would hold before it reports on it. The name, its length and the start
// are set and the rest is zero, so the bytes sent for it can be foretold.
cuSchedEvent_t eventNamed(const char* name) {
  cuSchedEvent_t e;
  std::memset(&e, 0, sizeof e);
  std::snprintf(e.name, sizeof e.name, "%s", name);
  e.nameLength = static_cast<int16_t>(std::strlen(name));
  std::memcpy(&e.start, kStart.data(), sizeof e.start);
  return e;
}

// Compares the raw bytes, padding included, so the parser has to clear the whole record; setting
// its members to 0 one by one might not be enough.
bool zeroed(const cuSchedEvent_t& e) {
  cuSchedEvent_t z;
  std::memset(&z, 0, sizeof z);
  return std::memcmp(&z, &e, sizeof e) == 0;
}

// Runs the parser on the bytes alone, without a session. The size handed over is that of the
// bytes, so a length field inside the verb that claims more can be caught.
int parseEvent(const Bytes& verb, cuSchedEvent_t* e, int codeSet = CU_CS_ASCII) {
  ExactBytes b(verb);
  // With the record full of non-zero bytes, a 0 found afterwards was put there by the parser.
  std::memset(e, 0x5A, sizeof *e);  // whatever was there goes
  return cuParseSchedCmd(b.p.get(), static_cast<uint32_t>(b.size), codeSet, e);
}

int parseDesc(const Bytes& verb, cuSchedDesc_t* d) {
  ExactBytes b(verb);
  return cuParseSchedDesc(b.p.get(), static_cast<uint32_t>(b.size), CU_CS_ASCII, d);
}

class SchedVerbTest : public SignedOnTest {
 protected:
  void SetUp() override {
    // The base class comes first, since it sets up the options that are changed here. The name is
    // the one expected in the bytes and traces below.
    SignedOnTest::SetUp();
    // Node names come out of the option layer upper-cased.
    std::snprintf(options()->machineName, sizeof options()->machineName, "NODE1");
  }
};

// Runs each builder once or more and compares what the peer received, byte by byte. Between the
// two code sets just the texts differ; lengths, offsets, numbers and the start time stay the same.
TEST_F(SchedVerbTest, TheBuildersHaveTheirBytes) {
  struct Case {
    unsigned codeSet;
    std::string node, event, address, port, emptyPort;
  } cases[] = {
      {CU_CS_ASCII, "4E4F444531", "4E494748544C59", "3132372E302E302E31", "31353031", "3430303030"},
      {CU_CS_EBCDIC, "D5D6C4C5F1", "D5C9C7C8E3D3E8", "F1F2F74BF04BF04BF1", "F1F5F0F1", "F4F0F0F0F0"},
  };
  // The same moment as kStart in hexadecimal: 0E is day 14, 1A is minute 26 and 35 is second 53.
  const std::string start = "07E8030E091A35";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeSet);
    // Each query and announcement needs a valid reply or its call would fail; the contents of the
    // event returned are not looked at here.
    Sess_o* s = signedOn(answeringByCode({{VB_CSQryPending, {Pending().verb()}},
                                          {VB_CSStartOp, {confirmResp(1)}},
                                          {VB_CSResults, {confirmResp(1)}},
                                          {VB_CSQrySchedules, {endTxn(1, 0)}}}));
    // Set after the sign-on, so it is the builders that have to turn the texts into this code set.
    s->sessSetUint8(s, sfServerCodeSet, static_cast<uint8_t>(c.codeSet));
    cuSchedEvent_t e;
    // The polling call is given a port and an address on purpose, to show that neither is sent in
    // that mode.
    ASSERT_EQ(cuGetSchedCmd(s, &e, CU_SCHED_POLLING, "1501", "127.0.0.1"), 0);
    ASSERT_EQ(cuGetSchedCmd(s, &e, CU_SCHED_PROMPTED, "1501", "127.0.0.1"), 0);
    ASSERT_EQ(cuGetSchedCmd(s, &e, CU_SCHED_PROMPTED, "40000", nullptr), 0);
    // Written in small letters so that the capitals in the expected bytes prove the conversion.
    cuSchedEvent_t nightly = eventNamed("nightly");
    ASSERT_EQ(cuSendStartOp(s, &nightly), 0);
    // The result is sent as a flag and a code. Code 4 gives flag 0000 and 00000004, code 0 gives
    // flag 0001 and 00000000, so the flag marks success.
    ASSERT_EQ(cuSendSchedResult(s, &nightly, 4), 0);
    ASSERT_EQ(cuSendSchedResult(s, &nightly, 0), 0);
    ASSERT_EQ(cuBeginTxn(s), 0);
    ASSERT_EQ(cuRequestScheds(s), 0);
    cuSchedDesc_t d;
    EXPECT_EQ(cuReceiveScheds(s, &d), RC_FINISHED);
    // Eight verbs were sent: three queries, a start, two results, the begin of the transaction and
    // the request for the schedules. The first two bytes are the total length. For the prompted
    // query that is 20 fixed bytes and 5 + 9 + 4 for node, address and port, 38 or 0026. Offsets
    // count from the end of the fixed part, so the address is at 5 and the port at 5 + 9 = 14, or
    // 000E.
    EXPECT_EQ(sentAfterSignOn(8),
              (std::vector<std::string>{
                  // polling: no address, no port, both pairs 0
                  "001920A5" "00000005" "00000000" "00000000" "00000000" + c.node,
                  "002620A5" "00000005" "00000001" "00050009" "000E0004" + c.node + c.address + c.port,
                  // an address not set goes empty, its pair at the node's end
                  "001E20A5" "00000005" "00000001" "00050000" "00050005" + c.node + c.emptyPort,
                  // the event name first, upper-cased like the node
                  "001F22A5" "00070005" "00000007" + start + c.event + c.node,
                  "002523A5" "00070005" "00000007" + start + "0000" "00000004" + c.event + c.node,
                  "002523A5" "00070005" "00000007" + start + "0001" "00000000" + c.event + c.node,
                  "000412A5",
                  "000D24A5" "00000005" + c.node,
              }));
  }
}

TEST_F(SchedVerbTest, AnEventIsReadFieldByField) {
  Sess_o* s = signedOn(answeringByCode({{VB_CSQryPending, {Pending().verb()}}}));
  cuSchedEvent_t e;
  // Filled with non-zero bytes, so that a field the call does not set is noticed.
  std::memset(&e, 0x5A, sizeof e);
  TraceCapture trace({TR_VERBINFO});
  ASSERT_EQ(cuGetSchedCmd(s, &e, CU_SCHED_POLLING, nullptr, nullptr), 0);
  std::string text = trace.text();
  // Polling is mode 1 in the trace although the verb itself carries 0 for it.
  EXPECT_NE(text.find("Node NODE1 asks for its next event in mode 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Event 'NIGHTLY' (Archive) starts"), std::string::npos) << text;
  EXPECT_NE(text.find("in 90 minutes; retries 3, retry period 15, query period 4, modes 2."), std::string::npos);
  EXPECT_STREQ(e.name, "NIGHTLY");
  EXPECT_EQ(e.nameLength, 7);
  // The start time is compared as seven raw bytes: the record holds it just as it was received.
  EXPECT_EQ(Bytes(reinterpret_cast<unsigned char*>(&e.start), reinterpret_cast<unsigned char*>(&e.start) + 7), kStart);
  EXPECT_EQ(e.wait, 90u);
  EXPECT_EQ(e.value, 0xDEADBEEFu);
  EXPECT_STREQ(e.action, "Archive");
  EXPECT_STREQ(e.options, "-subdir=yes");
  EXPECT_STREQ(e.objects, "/home /data");
  EXPECT_EQ(e.maxCmdRetries, 3);
  EXPECT_EQ(e.retryPeriod, 15);
  EXPECT_EQ(e.querySchedPeriod, 4);
  EXPECT_EQ(e.serverMode, 2u);
  // The reserved bytes must be zero even though the record was full of 0x5A before the call.
  EXPECT_EQ(std::string(e.reserved, sizeof e.reserved), std::string(sizeof e.reserved, '\0'));
}

// What the fields of an answer say beyond the event itself.
TEST_F(SchedVerbTest, AnswersThatNameNoEventOrAnUnknownAction) {
  // A name length of 0 or less means that no event is pending. The name and options are given
  // offsets of 0x7000, far outside the verb, so the call would fail if the parser followed them
  // regardless.
  auto withoutEvent = [](unsigned nameLength) {
    // The pairs of 8 to 38 lead nowhere: they are not read without an event.
    Pending p;
    p.name = "";
    Bytes v = p.verb();
    put2(v, 8, 0x7000);
    put2(v, 10, nameLength);
    put2(v, 31, 0x7000);
    return v;
  };
  // The settings are signed 16-bit numbers, and a negative one means not set. 0xFFFF and 0x8000
  // both come out as -1, while 0 is a value of its own and stays 0.
  Pending unset;
  unset.retries = 0xFFFF;
  unset.retryPeriod = 0x8000;
  unset.queryPeriod = 0;
  // 6 is the last action in the table and 7 the first beyond it.
  Pending command, seven;
  command.action = 6;
  seven.action = 7;
  // The length 0x8005 reads as 32773 - 65536 = -32763 and is kept in the record as received. The
  // retry settings are taken over even without an event, so a client that has nothing to run still
  // learns them.
  struct Case {
    const char* label;
    Bytes verb;
    int rc;
    const char* action;
    int16_t nameLength, retries, retryPeriod, queryPeriod;
  } cases[] = {
      {"no event", withoutEvent(0), 0, "", 0, 3, 15, 4},
      {"a negative name length", withoutEvent(0x8005), 0, "", -32763, 3, 15, 4},
      {"settings not set", unset.verb(), 0, "Archive", 7, -1, -1, 0},
      {"action 6", command.verb(), 0, "Command", 7, 3, 15, 4},
      {"action 7", seven.verb(), RC_SCHED_BAD_ACTION, "", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    cuSchedEvent_t e;
    ASSERT_EQ(parseEvent(c.verb, &e), c.rc);
    EXPECT_STREQ(e.action, c.action);
    EXPECT_STREQ(e.name, c.nameLength > 0 ? "NIGHTLY" : "");
    EXPECT_EQ(e.nameLength, c.nameLength);
    EXPECT_EQ(e.maxCmdRetries, c.retries);
    EXPECT_EQ(e.retryPeriod, c.retryPeriod);
    EXPECT_EQ(e.querySchedPeriod, c.queryPeriod);
    EXPECT_EQ(e.serverMode, c.rc ? 0u : 2u) << "the modes are read with or without an event";
    // A refused action leaves an empty record, so a caller that overlooks the code finds no
    // half-filled event to run.
    if (c.rc) {
      EXPECT_TRUE(zeroed(e));
    }
  }
}

// The longest texts that fit the record, and one byte more: an event whose
// name could not be reported back, or whose options or objects would run
// cut short, is refused.
TEST_F(SchedVerbTest, MalformedAnswersToTheQuery) {
  // Each mangled verb is derived from one valid answer and differs from it in one respect, so a
  // refusal can be traced to that change.
  const Mangled m{Pending().verb()};
  Pending fits, longName, longOptions, longObjects, zeroInName;
  // The limits are 30 characters for the name and 511 each for options and objects; the options
  // are a dash and 510 letters. The three records after it have one character more.
  fits.name = std::string(30, 'N');
  fits.options = "-" + std::string(510, 'o');
  fits.objects = std::string(511, 'b');
  longName.name = std::string(31, 'N');
  longOptions.options = "-" + std::string(511, 'o');
  longObjects.objects = std::string(512, 'b');
  // The length of 8 keeps the zero byte inside the name. Read as a C string the name would end at
  // NIGHT and pass for another event.
  zeroInName.name = std::string("NIGHT\0LY", 8);
  cuSchedEvent_t e;
  // Accepting the longest texts first shows that the refusals below come from the one extra byte
  // and not from a limit set too low.
  ASSERT_EQ(parseEvent(fits.verb(), &e), 0);
  EXPECT_EQ(std::string(e.name), fits.name);
  EXPECT_EQ(std::string(e.options), fits.options);
  EXPECT_EQ(std::string(e.objects), fits.objects);

  struct Case {
    const char* label;
    Bytes verb;
  } cases[] = {
      {"fixed part short", m.cut(48)},
      {"behind a 12-byte header", m.extended()},
      {"another code", m.with([](Bytes& v) { v[2] = VB_CSQrySchedResp; })},
      {"a length past the bytes", m.with([](Bytes& v) { put2(v, 0, static_cast<unsigned>(v.size() + 1)); })},
      {"name past the end", m.with([](Bytes& v) { put2(v, 8, 0x0100); })},
      {"name length past the end", m.with([](Bytes& v) { put2(v, 10, 0x0100); })},
      {"options past the end", m.with([](Bytes& v) { put2(v, 33, 0x7000); })},
      {"objects past the end", m.with([](Bytes& v) { put2(v, 37, 0xFFFF); })},
      {"name of 31", longName.verb()},
      {"options of 512", longOptions.verb()},
      {"objects of 512", longObjects.verb()},
      {"a 0 byte in the name", zeroInName.verb()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(parseEvent(c.verb, &e), RC_PROTOCOL_ERROR);
    EXPECT_TRUE(zeroed(e)) << "a refused answer leaves nothing behind";
  }
}

TEST_F(SchedVerbTest, SchedulesAreReadAndTheirEnd) {
  // A schedule without a name is skipped inside cuReceiveScheds, so the caller gets the next named
  // one and does not see a gap.
  Desc nameless;
  nameless.name = "";
  Desc command;
  command.name = "HOURLY";
  command.action = 6;
  // The end of the listing decides the last code. A commit gives RC_FINISHED, and so does an abort
  // with reason 2, which stands for an empty list. Another reason, such as 9, is returned as it
  // is. Reason 0 becomes RC_TXN_ABORTED, because a caller that reads until the code is non-zero
  // would take 0 for a schedule.
  struct Case {
    const char* label;
    std::vector<Bytes> answers;
    std::vector<std::string> names;
    int endRc;
  } cases[] = {
      {"two and a commit", {Desc().verb(), command.verb(), endTxn(1, 0)}, {"WEEKLY", "HOURLY"}, RC_FINISHED},
      {"none: abort 2", {endTxn(2, 2)}, {}, RC_FINISHED},
      {"one without a name passed over", {nameless.verb(), command.verb(), endTxn(1, 0)}, {"HOURLY"}, RC_FINISHED},
      {"an abort with a reason", {Desc().verb(), endTxn(2, 9)}, {"WEEKLY"}, 9},
      // an abort must never read as one more schedule
      {"an abort without one", {endTxn(2, 0)}, {}, RC_TXN_ABORTED},
      {"another verb", {confirmResp(1)}, {}, RC_PROTOCOL_ERROR},
      {"a short EndTxn", {PeerVerb(VB_EndTxn, 5).done()}, {}, RC_PROTOCOL_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Sess_o* s = signedOn(answeringByCode({{VB_CSQrySchedules, c.answers}}));
    ASSERT_EQ(cuBeginTxn(s), 0);
    ASSERT_EQ(cuRequestScheds(s), 0);
    std::vector<std::string> names;
    cuSchedDesc_t d;
    int rc;
    while ((rc = cuReceiveScheds(s, &d)) == 0) names.push_back(d.name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(rc, c.endRc);
  }
}

TEST_F(SchedVerbTest, ADescriptionIsReadFieldByField) {
  cuSchedDesc_t d;
  // parseDesc does not fill the record as parseEvent does, so it is done here.
  std::memset(&d, 0x5A, sizeof d);
  ASSERT_EQ(parseDesc(Desc().verb(), &d), 0);
  EXPECT_STREQ(d.name, "WEEKLY");
  EXPECT_STREQ(d.description, "Every Sunday night");
  EXPECT_EQ(d.minutes, 150u);
  EXPECT_STREQ(d.action, "Incremental");
  EXPECT_STREQ(d.options, "-quiet");
  EXPECT_STREQ(d.objects, "/home");
  EXPECT_EQ(d.number, 0xBEEFu);
  EXPECT_EQ(d.firstCount, 1);
  EXPECT_EQ(d.firstUnit, 4);
  // The counts are signed: 0xFFFFFFFE in the verb is -2 here. The 99 for the day of the week is
  // passed on as received.
  EXPECT_EQ(d.secondCount, -2);
  EXPECT_EQ(d.secondUnit, 7);
  EXPECT_EQ(d.dayOfWeek, 99);
  EXPECT_EQ(Bytes(reinterpret_cast<unsigned char*>(&d.date), reinterpret_cast<unsigned char*>(&d.date) + 7), kStart);

  // Each action shows its own text; another index is refused and logged.
  const char* texts[] = {"Incremental", "Selective", "Archive", "Restore", "Retrieve", "Macro", "Command"};
  // The action is sent as an index, and each of the seven must give its own text. Index 7 is
  // refused with -1, unlike RC_SCHED_BAD_ACTION for an event.
  for (uint32_t a = 0; a < 7; ++a) {
    Desc x;
    x.action = a;
    ASSERT_EQ(parseDesc(x.verb(), &d), 0);
    EXPECT_STREQ(d.action, texts[a]);
  }
  Desc bad;
  bad.action = 7;
  EXPECT_EQ(parseDesc(bad.verb(), &d), -1);
  EXPECT_NE(errorLog().find("Invalid action in schedule"), std::string::npos);

  // A listing only shows what it gets: longer texts are cut to their fields.
  Desc longer;
  longer.text = std::string(300, 'd');
  longer.options = std::string(600, 'o');
  ASSERT_EQ(parseDesc(longer.verb(), &d), 0);
  // A description of 300 characters is cut to 257 and options of 600 to 511, and the call still
  // succeeds. An event with options that long is refused, because those would be run.
  EXPECT_EQ(std::string(d.description), std::string(257, 'd'));
  EXPECT_EQ(std::string(d.options), std::string(511, 'o'));
}

TEST_F(SchedVerbTest, MalformedDescriptions) {
  // The offsets and lengths are spoilt one by one, so the bounds of each text are checked by
  // themselves. 0x0200 is 512, well beyond this verb.
  const Mangled m{Desc().verb()};
  Desc zero;
  zero.objects = std::string("/ho\0me", 6);
  struct Case {
    const char* label;
    Bytes verb;
  } cases[] = {
      {"fixed part short", m.cut(60)},
      {"behind a 12-byte header", m.extended()},
      {"name past the end", m.with([](Bytes& v) { put2(v, 8, 0x0200); })},
      {"description past the end", m.with([](Bytes& v) { put2(v, 14, 0x0200); })},
      {"options past the end", m.with([](Bytes& v) { put2(v, 24, 0x0200); })},
      {"objects past the end", m.with([](Bytes& v) { put2(v, 30, 0x0200); })},
      {"a 0 byte in the objects", zero.verb()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    cuSchedDesc_t d;
    EXPECT_EQ(parseDesc(c.verb, &d), RC_PROTOCOL_ERROR);
  }
  // Through the reader the same answer ends the listing with 136.
  Sess_o* s = signedOn(answeringByCode({{VB_CSQrySchedules, {m.cut(60)}}}));
  ASSERT_EQ(cuRequestScheds(s), 0);
  cuSchedDesc_t d;
  EXPECT_EQ(cuReceiveScheds(s, &d), RC_PROTOCOL_ERROR);
}

// The answers to the announcements of an event, and to the query.
TEST_F(SchedVerbTest, TheServersAnswersToEachVerb) {
  // Cut to 40 bytes, the answer to the query ends inside the fixed part of 49.
  const Mangled q{Pending().verb()};
  struct Case {
    const char* label;
    unsigned answering;
    Bytes answer;
    int rc;
  } cases[] = {
      {"start confirmed", VB_CSStartOp, confirmResp(1), 0},
      {"start refused", VB_CSStartOp, confirmResp(2), RC_SCHED_REFUSED},
      {"start answered by another verb", VB_CSStartOp, endTxn(1, 0), RC_PROTOCOL_ERROR},
      {"start answered short", VB_CSStartOp, PeerVerb(VB_ConfirmResp, 4).done(), RC_PROTOCOL_ERROR},
      {"result confirmed", VB_CSResults, confirmResp(1), 0},
      {"result refused", VB_CSResults, confirmResp(0), RC_SCHED_REFUSED},
      {"result answered by another verb", VB_CSResults, PeerVerb(VB_Ping, 4).done(), RC_PROTOCOL_ERROR},
      {"query answered by another verb", VB_CSQryPending, confirmResp(1), RC_PROTOCOL_ERROR},
      {"query answered short", VB_CSQryPending, q.cut(40), RC_PROTOCOL_ERROR},
  };
  cuSchedEvent_t nightly = eventNamed("NIGHTLY");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Sess_o* s = signedOn(answeringByCode({{c.answering, {c.answer}}}));
    TraceCapture trace({TR_VERBINFO});
    cuSchedEvent_t e;
    // The verb being answered selects the call: an answer is tested with the function that waits
    // for it. The event e is used by the query alone.
    int rc = c.answering == VB_CSStartOp   ? cuSendStartOp(s, &nightly)
             : c.answering == VB_CSResults ? cuSendSchedResult(s, &nightly, 12)
                                           : cuGetSchedCmd(s, &e, CU_SCHED_POLLING, nullptr, nullptr);
    EXPECT_EQ(rc, c.rc);
    // Each verb is traced with its node and event, and the server's verdict.
    std::string text = trace.text();
    // The query is left out because it is sent before an event is known, so its trace has no event
    // name to look for.
    if (c.answering != VB_CSQryPending) {
      EXPECT_NE(text.find("Node NODE1, event 'NIGHTLY', start"), std::string::npos) << text;
      // Byte 2 is the verb's code, behind the two bytes of length. A verdict is expected just for
      // a ConfirmResp of the full 5 bytes; with 4 the reply byte is missing and there is nothing
      // to report.
      if (c.answer[2] == VB_ConfirmResp && c.answer.size() == 5) {
        EXPECT_NE(text.find(c.rc ? "Confirm=No" : "Confirm=Yes"), std::string::npos) << text;
      }
    }
  }
  // A lost connection gives the session's own code.
  Sess_o* s = signedOn(answeringByCode({}));
  // Drops the peer after the sign-on, so the query fails in the session below the verbs. Those
  // codes are negative, which sets them apart from the positive ones for refusals and broken
  // layouts.
  peer.reset();
  cuSchedEvent_t e;
  EXPECT_LT(cuGetSchedCmd(s, &e, CU_SCHED_POLLING, nullptr, nullptr), 0);
}

// The prompt is compared with the node name from SetUp, letter case included, so "node1" counts as
// another node, as does a prompt without a name. Those answers are well formed and give
// RC_SCHED_OTHER_NODE; a broken layout or another verb gives RC_PROTOCOL_ERROR.
TEST_F(SchedVerbTest, ThePromptMustNameThisNodeExactly) {
  // The fixed part is 8 bytes, with the offset of the name at 4 and its length at 6. Setting the
  // length to 6 for a name of five letters reaches one byte past the end.
  const Bytes good = PeerVerb(0x26, 8).text(4, "NODE1").done();
  const Mangled m{good};
  struct Case {
    const char* label;
    Bytes prompt;
    int rc;
  } cases[] = {
      {"this node", good, 0},
      {"another node", PeerVerb(0x26, 8).text(4, "NODE2").done(), RC_SCHED_OTHER_NODE},
      {"this node in other letters", PeerVerb(0x26, 8).text(4, "node1").done(), RC_SCHED_OTHER_NODE},
      {"no node", PeerVerb(0x26, 8).done(), RC_SCHED_OTHER_NODE},
      {"fixed part short", m.cut(7), RC_PROTOCOL_ERROR},
      {"node past the end", m.with([](Bytes& v) { put2(v, 6, 6); }), RC_PROTOCOL_ERROR},
      {"another verb", PeerVerb(VB_CSQryPendResp, 49).done(), RC_PROTOCOL_ERROR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Sess_o* s = signedOn(answeringByCode({{VB_Ping, {c.prompt}}}));
    // The peer here speaks only when spoken to, so a ping is sent to make it deliver the prompt
    // that cuRecvSchedPing then reads.
    ASSERT_EQ(s->sessSendVerb(s, PeerVerb(VB_Ping, 4).done().data()), 0);
    EXPECT_EQ(cuRecvSchedPing(s), c.rc);
  }
}

}  // namespace
