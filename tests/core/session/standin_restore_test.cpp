// Retrieve and no-query restore streams from the storage-server stand-in,
// read to their end, drained early and cut by a lost connection; and the
// restores it remembers, listed, restarted and cancelled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "restoreverbs.h"
#include "standinverbs.h"

using namespace sesstest;

namespace {

// Checks how a client consumes object streams: read to the end, abandoned part way with a flush,
// or cut by a lost connection. Every test stores the same three objects, sends a retrieve or a
// no-query restore and compares the verbs and data that arrive with the server's own log. A stream
// has to be read or flushed to its end before the session's next request, which several tests
// prove by sending one. A no-query restore that was cut off stays known to the server, and later
// sessions list, restart or cancel it.
const std::string kBig(40000, 'b');  // two plain data verbs

// The order matters: the server numbers objects as they are stored, so the tests ask for these as
// {0, 1}, {0, 2} and {0, 3}.
const std::vector<StoredObject> kObjects = {
    {"/u", "/a", "alpha data"},
    {"/u", "/b", kBig},
    {"/u", "/c", ""},  // no data: its end says so
};

const cuNqrParams_t kTakeAll = {CU_NQR_OBJ_ANY, 0, CU_MOUNT_NO_PROMPT, 1048576, 4096};
// Sent with each no-query restore and expected back byte for byte when the server lists the ones
// it remembers.
const Bytes kBlock = {0, 1, 1, 0, 7, '/', 'h', 'o', 'm', 'e', '/', 0, 0, 0, 0};

class StandInRestoreTest : public StandInVerbTest {
 protected:
  // A session of NODE1 holding kObjects.
  Sess_o* withObjects(const std::vector<std::string>& args = {}) {
    if (!start(args)) {
      // ASSERT cannot be used in a function that returns a value, so the failure is recorded by
      // hand. Callers test for the null session.
      ADD_FAILURE() << srv->error();
      return nullptr;
    }
    Sess_o* s = signedOn();
    store(s, kObjects);
    return s;
  }
  int retrieve(Sess_o* s, std::vector<zqUint64_t> ids) {
    // A retrieve needs an open transaction. If opening it fails, that code is returned and nothing
    // is requested. noQuery below opens none.
    int rc = cuBeginTxn(s);
    return rc ? rc : cuObjRtrv(s, ids.data(), static_cast<uint32_t>(ids.size()), CU_COPY_BACKUP, MEDIA_WAIT_NO);
  }
  int noQuery(Sess_o* s, uint8_t restart = 0, const cuNqrParams_t& p = kTakeAll) {
    return cuNoQryRestore(s, spec("/u", "/*"), "node1", "", &p, restart, kBlock.data(),
                          static_cast<uint32_t>(kBlock.size()), nullptr);
  }
  // The remembered restores of NODE1, read to their end.
  std::vector<cuRestQryResp_t> remembered(Sess_o* s, int* endRc = nullptr) {
    std::vector<cuRestQryResp_t> out;
    EXPECT_EQ(cuBeginTxn(s), 0);
    EXPECT_EQ(cuRestQry(s, "node1", "*"), 0);
    for (;;) {
      char node[SESS_NAME_SIZE], owner[SESS_NAME_SIZE];
      cuRestQryResp_t r;
      const unsigned char* block = nullptr;
      uint32_t blockLength = 0;
      int rc = cuGetRestQryResp(s, node, sizeof node, owner, sizeof owner, &r, &block, &blockLength);
      if (rc != 0) {
        if (endRc) *endRc = rc;
        return out;
      }
      EXPECT_STREQ(node, "NODE1");
      EXPECT_STREQ(owner, "*");
      // block points at memory this function does not own, so its bytes are copied and compared at
      // once, before the next fetch.
      EXPECT_EQ(Bytes(block, block + blockLength), kBlock);
      out.push_back(r);
    }
  }
};

TEST_F(StandInRestoreTest, ARetrieveIsReadToItsEnd) {
  Sess_o* s = withObjects();
  ASSERT_NE(s, nullptr);
  // Number 99 does not exist. The server passes over it, still delivers object 3 and commits; only
  // its log counts one missing.
  ASSERT_EQ(retrieve(s, {{0, 1}, {0, 2}, {0, 99}, {0, 3}}), 0);
  Streamed st = readRetrieve(s);
  ASSERT_EQ(st.rc, 0);
  // 80 opens an object, 7 carries data, 81 closes it and 19 ends the transaction. The 40000 bytes
  // of /b need two 7s, and /c goes from 80 straight to 81, with end reason 5 in place of 0.
  EXPECT_EQ(st.codes, (std::vector<unsigned>{80, 7, 81, 80, 7, 7, 81, 80, 81, 19}));
  EXPECT_EQ(st.data, (std::vector<std::string>{"alpha data", kBig, ""}));
  EXPECT_EQ(st.endReasons, (std::vector<unsigned>{0, 0, 5}));
  EXPECT_EQ(st.vote, TXN_VOTE_COMMIT);
  auto req = lines("in", "ObjRtrv");
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].get("copy-type"), "11");
  EXPECT_EQ(req[0].get("media-wait"), "1");
  EXPECT_EQ(req[0].get("count"), "4");
  EXPECT_EQ(req[0].get("missing"), "1");
  // The session is in step: the next request's stream comes whole.
  ASSERT_EQ(retrieve(s, {{0, 1}}), 0);
  EXPECT_EQ(readRetrieve(s).codes, (std::vector<unsigned>{80, 7, 81, 19}));
}

TEST_F(StandInRestoreTest, ARetrieveDrainedEarlyIsStoppedAtTheFirstConfirm) {
  Sess_o* s = withObjects({"--stream-confirm", "1"});
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(retrieve(s, {{0, 1}, {0, 2}, {0, 3}}), 0);
  // Reads a single verb and leaves the rest, so the flush starts in the middle of the first
  // object.
  ASSERT_EQ(readRetrieve(s, 1).codes, std::vector<unsigned>{VB_BeginObjData});
  EXPECT_EQ(cuFlushServerStream(s), 0);
  auto replies = lines("in", "ConfirmResp");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].get("reply"), "2");
  // One object was begun out of three: the reply 2 to the confirm stopped the server before it
  // reached the second.
  EXPECT_EQ(lines("out", "BeginObjData").size(), 1u);
  EXPECT_EQ(lines("out", "EndTxn", 2).back().get("why"), "stopped");
  ASSERT_EQ(retrieve(s, {{0, 3}}), 0);
  EXPECT_EQ(readRetrieve(s).codes, (std::vector<unsigned>{80, 81, 19}));
}

TEST_F(StandInRestoreTest, AStreamCutByALostConnectionGivesItsCode) {
  for (bool noQueryStream : {false, true}) {
    SCOPED_TRACE(noQueryStream);
    // /a takes one data verb, so the second belongs to /b and the connection is reset in the
    // middle of that object.
    Sess_o* s = withObjects({"--drop-on-sent", "Data:2", "--close-form", "rst"});
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(noQueryStream ? noQuery(s) : retrieve(s, {{0, 1}, {0, 2}, {0, 3}}), 0);
    // Each kind of stream has its own drain call. The request above still returned 0, so the drain
    // is the first to report the loss.
    EXPECT_EQ(noQueryStream ? cuFlushServer(s) : cuFlushServerStream(s), RC_TCP_LOST);
    EXPECT_TRUE(s->sessIsInit(s));
    // The loss stays with the session: a new transaction gives the same code instead of starting
    // on a dead connection.
    EXPECT_EQ(cuBeginTxn(s), RC_TCP_LOST);
  }
}

TEST_F(StandInRestoreTest, ANoQueryRestoreIsReadToItsEnd) {
  Sess_o* s = withObjects({"--max-objects", "2"});
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(noQuery(s), 0);
  // Three objects at two a group give a group of two and a group of one. Each group opens with 18
  // and closes with 19, each object opens with 143, and 85 ends the whole restore.
  Streamed st = readNoQuery(s);
  ASSERT_EQ(st.rc, 0);
  // Two groups of at most two objects, each ended by the server's EndTxn.
  EXPECT_EQ(st.codes, (std::vector<unsigned>{18, 143, 7, 81, 143, 7, 7, 81, 19, 18, 143, 81, 19, 85}));
  EXPECT_EQ(st.data, (std::vector<std::string>{"alpha data", kBig, ""}));
  EXPECT_EQ(st.reason, 0u);
  auto req = lines("in", "NoQueryRestore");
  ASSERT_EQ(req.size(), 1u);
  EXPECT_EQ(req[0].get("node"), "NODE1");
  EXPECT_EQ(req[0].get("type"), "5");
  EXPECT_EQ(req[0].get("owner"), "\x18");
  EXPECT_EQ(req[0].get("hl"), "/u/");
  EXPECT_EQ(req[0].get("ll"), "\x18");
  EXPECT_EQ(req[0].get("mount-prompt"), "2");
  EXPECT_EQ(req[0].get("restart"), "0");
  EXPECT_EQ(req[0].get("txn-limit"), "1048576");
  EXPECT_EQ(req[0].get("confirm-size"), "4096");
  EXPECT_EQ(req[0].get("options"), std::to_string(kBlock.size()));
  EXPECT_EQ(req[0].get("matches"), "3");
  // A restore that ended is forgotten.
  int end = 0;
  EXPECT_TRUE(remembered(s, &end).empty());
  EXPECT_EQ(end, 2);
}

TEST_F(StandInRestoreTest, ANoQueryRestoreDrainedEarlyStopsTheServer) {
  // The three rows are the points where the server waits for the client: a confirm, a mount and
  // the end of a group. Whatever the verb, the drain must answer 2 there, once. In the mount row
  // the four verbs read first are 18, 143, 7 and 81, all of object 1, so the drain itself meets
  // the mount for object 2.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    uint8_t mountPrompt;
    size_t before;  // verbs read before the drain
    const char* reply;
    const char* key;
  } cases[] = {
      {"at a confirm", {"--stream-confirm", "1"}, CU_MOUNT_NO_PROMPT, 2, "ConfirmRespNum", "reply"},
      {"at a mount", {"--mount-at", "2"}, CU_MOUNT_PROMPT, 4, "MediaMountResp", "reply"},
      {"at the end of a group", {"--max-objects", "1"}, CU_MOUNT_NO_PROMPT, 1, "EndTxnResp", "vote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sess_o* s = withObjects(c.args);
    ASSERT_NE(s, nullptr);
    cuNqrParams_t p = kTakeAll;
    p.mountPrompt = c.mountPrompt;
    // The session's own media-wait flag is set to agree with the request's mount prompt, so only
    // the mount row allows waiting for a volume.
    s->sessSetBool(s, sfMediaWait, c.mountPrompt == CU_MOUNT_PROMPT);
    ASSERT_EQ(noQuery(s, 0, p), 0);
    ASSERT_EQ(readNoQuery(s, c.before).rc, 0);
    EXPECT_EQ(cuFlushServer(s), 0);
    auto replies = lines("in", c.reply);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].get(c.key), "2");
    auto end = lines("out", "EndNoQueryRestore");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].get("why"), "stopped");
    int endRc = 0;
    EXPECT_TRUE(remembered(s, &endRc).empty());  // the server has forgotten it: the session is in step
    EXPECT_EQ(endRc, 2);
  }
}

TEST_F(StandInRestoreTest, ARestoreCutShortIsRememberedRestartedAndCancelled) {
  // The first and third connections are lost at their first data verb.
  Sess_o* s = withObjects({"--close-form", "rst", "--conn", "1", "--drop-on-sent", "Data:1", "--conn", "3",
                           "--drop-on-sent", "Data:1"});
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(noQuery(s), 0);
  EXPECT_LT(cuFlushServer(s), 0);

  // Sessions connect in the order s, again, third, fourth. This is connection 2, which the server
  // does not drop, so it can read what connection 1 left behind.
  Sess_o* again = signedOn();
  int end = 0;
  auto list = remembered(again, &end);
  EXPECT_EQ(end, RC_FINISHED);
  ASSERT_EQ(list.size(), 1u);
  const cuRestQryResp_t& r = list[0];
  EXPECT_EQ(r.objType, CU_NQR_OBJ_ANY);
  EXPECT_EQ(Bytes(r.bytes24to27, r.bytes24to27 + 4), (Bytes{0, 0, 0, CU_MOUNT_NO_PROMPT}));
  EXPECT_EQ(r.byte32, 2);
  // The limits come back as the cut-off request gave them in kTakeAll, so the server kept its
  // parameters.
  EXPECT_EQ(r.txnByteLimit, 1048576u);
  EXPECT_EQ(r.confirmFileSize, 4096u);
  EXPECT_EQ(r.date.mon, 0);  // asked for no point in time
  EXPECT_NE(r.secondDate.mon, 0);  // when it began

  // Restarted, it streams again from its first object; once it ends it is forgotten.
  ASSERT_EQ(noQuery(again, 1), 0);
  Streamed st = readNoQuery(again);
  ASSERT_EQ(st.rc, 0);
  EXPECT_EQ(st.data, (std::vector<std::string>{"alpha data", kBig, ""}));
  EXPECT_TRUE(remembered(again).empty());
  ASSERT_EQ(noQuery(again, 1), 0);
  // With nothing remembered, the restart request is still accepted. The answer is a stream of one
  // closing verb that carries the reason.
  st = readNoQuery(again);
  EXPECT_EQ(st.codes, std::vector<unsigned>{VB_EndNoQueryRestore});
  EXPECT_EQ(st.reason, 37u);  // nothing left to restart

  // Cut short once more, then cancelled: only its own number and date do it.
  Sess_o* third = signedOn();
  ASSERT_EQ(noQuery(third), 0);
  EXPECT_LT(cuFlushServer(third), 0);
  Sess_o* fourth = signedOn();
  list = remembered(fourth);
  ASSERT_EQ(list.size(), 1u);
  // The listed date is copied and one field changed, so the first cancel has the right number and
  // a wrong date. The second has the right date and a wrong number. Both must give 2 and leave the
  // entry, or the third could not succeed.
  nfDate otherDate = list[0].date;
  otherDate.sec = 1;
  EXPECT_EQ(cuCancelRestore(fourth, list[0].restoreNumber, &otherDate), 2);
  EXPECT_EQ(cuCancelRestore(fourth, list[0].restoreNumber + 1, &list[0].date), 2);
  EXPECT_EQ(cuCancelRestore(fourth, list[0].restoreNumber, &list[0].date), 0);
  EXPECT_TRUE(remembered(fourth).empty());
  // The two refused cancels reached the server as well, so the one that worked is the third, at
  // index 2.
  auto cancel = lines("in", "CancelRestore", 3, 4);
  ASSERT_EQ(cancel.size(), 3u);
  EXPECT_EQ(cancel[2].get("restore"), std::to_string(list[0].restoreNumber));
}

}  // namespace
