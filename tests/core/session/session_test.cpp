// The session object: what a new one holds, its pool, and the typed
// accessors with their bounds.
#include "session.h"

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <string>

#include "commmethod.h"
#include "password.h"
#include "pool.h"
#include "sessfixture.h"
#include "verbframe.h"

namespace {

// No server is started: make() only builds the object over the fixture's options, so each value
// checked here comes from new_SessionObject.
TEST_F(SessTest, ANewSessionHoldsItsDefaults) {
  Sess_o* s = make();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->sessIsUninit(s));
  EXPECT_EQ(s->sessGetUint8(s, sfSessType), SESS_TYPE_BACKUP);
  EXPECT_EQ(s->sessGetUint8(s, sfClientKind), SESS_CLIENT_NODE);
  EXPECT_STREQ(s->sessGetString(s, sfPlatformName), "TORVALE");
  EXPECT_FALSE(s->sessGetBool(s, sfEndAfterSignOn));
  EXPECT_FALSE(s->sessGetBool(s, sfNoPasswordRetry));
  EXPECT_EQ(s->sessGetOptions(s), options());
  // Capabilities 0, 1, 3, 4, 5, 7, 8, 9 and 11.
  const auto* map = reinterpret_cast<const unsigned char*>(s->sessGetString(s, sfClientFuncMap));
  // Capability n is bit 0x80 >> (n % 8) of byte n / 8, so numbering starts at the high end. 0, 1,
  // 3, 4, 5 and 7 give 0x80 + 0x40 + 0x10 + 0x08 + 0x04 + 0x01 = 0xDD; 8, 9 and 11 give 0x80 +
  // 0x40 + 0x10 = 0xD0 in the next byte.
  EXPECT_EQ(map[0], 0xDD);
  EXPECT_EQ(map[1], 0xD0);
  for (int i = 2; i < 16; ++i) EXPECT_EQ(map[i], 0) << i;
  EXPECT_EQ(s->scb->verbBufferSize, VERB_BUFFER_SIZE);
  EXPECT_NE(s->sessGetBufferP(s), nullptr);
  EXPECT_NE(s->sessGetCommt(s), nullptr);
  EXPECT_EQ(s->sessGetpswdFIp(s), nullptr);  // PASSWORDACCESS prompt
  EXPECT_EQ(s->reopenHandler, nullptr);
  EXPECT_EQ(s->newTcaObj, nullptr);
  EXPECT_EQ(s->feedback, nullptr);
}

TEST_F(SessTest, LargeBuffersGetTheLargeVerbBuffer) {
  // Set before make(), because the buffer size is settled while the session is being built.
  options()->useExtendedDataVerb = 1;
  Sess_o* s = make();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->scb->verbBufferSize, VERB_LARGE_BUFFER_SIZE);
  // The whole buffer is the pool's: the last byte can be written.
  s->sessGetBufferP(s)[VERB_LARGE_BUFFER_SIZE - 1] = 1;
}

TEST_F(SessTest, AGeneratedPasswordWithoutFileAccessPutsTheSessionInSharedMemory) {
  options()->passwordAccess = 1;
  std::snprintf(options()->zq_pw, sizeof options()->zq_pw, "%s/", dir.c_str());
  Sess_o* s = make();
  ASSERT_NE(s, nullptr);
  // Kept in a local, since the control block cannot be read once the session is deleted.
  int id = s->scb->shmId;
  ASSERT_GE(id, 0);
  struct shmid_ds ds;
  // Proves that the segment exists and supplies shm_segsz, the upper bound for the offsets below.
  ASSERT_EQ(shmctl(id, IPC_STAT, &ds), 0);
  EXPECT_EQ(s->poolBase, mpGetShmPoolAddr(s->scb->poolHandle));
  // Every reference is an offset into the segment.
  for (sessRef_t r : {s->scb->verbBuffer, s->scb->commObj, s->scb->pswdFI, s->scb->nodeName}) {
    // Strictly positive, so a reference that was never filled in fails here too.
    EXPECT_GT(r, 0);
    EXPECT_LT(static_cast<size_t>(r), ds.shm_segsz);
  }
  // The session must leave the fixture's list before it is deleted by hand, or TearDown would use
  // and delete it a second time.
  sessions.clear();
  delete_SessionObject(s);
  EXPECT_NE(shmctl(id, IPC_STAT, &ds), 0);  // removed with the session
}

TEST_F(SessTest, EachAccessorTakesItsFieldsAndGivesANeutralValueForOthers) {
  Sess_o* s = make();
  ASSERT_NE(s, nullptr);
  // The loops go by field number, so renumbering sessFieldId_t means revisiting these lists.
  for (int id : {10, 16, 18, 19, 22, 23, 31, 51}) {
    s->sessSetUint8(s, static_cast<sessFieldId_t>(id), 7);
    EXPECT_EQ(s->sessGetUint8(s, static_cast<sessFieldId_t>(id)), 7) << id;
  }
  for (int id : {17, 36, 37, 40, 43, 45, 50, 52}) {
    s->sessSetBool(s, static_cast<sessFieldId_t>(id), 1);
    EXPECT_TRUE(s->sessGetBool(s, static_cast<sessFieldId_t>(id))) << id;
  }
  s->sessSetUint16(s, sfCommMethod, 1);
  // Two different bytes, so that a swapped or truncated store would show.
  s->sessSetUint16(s, sfAdminSignOnValue, 0x1234);
  EXPECT_EQ(s->sessGetUint16(s, sfAdminSignOnValue), 0x1234);
  s->sessSetUint32(s, sfReconnectCount, 9);
  EXPECT_EQ(s->sessGetUint32(s, sfReconnectCount), 9u);
  // The year is two bytes, high one first: 0x07E8 is 2024, a leap year, so 29 February is a real
  // date.
  nfDate d = {{0x07, 0xE8}, 2, 29, 23, 59, 58};
  s->sessSetDate(s, sfAuthResultDate, &d);
  EXPECT_EQ(std::memcmp(&d, &s->scb->authResultDate, sizeof d), 0);
  int marker = 0;
  s->sessSetVoid(s, sfSchedObj, &marker);
  EXPECT_EQ(s->sessGetVoid(s, sfSchedObj), &marker);
  s->sessSetUint8(s, sfState, sSignedOn);
  EXPECT_TRUE(s->sessIsSignedOn(s));
  // Put back because no connection exists: in the signed-on state TearDown would call sessClose on
  // this session.
  s->sessSetUint8(s, sfState, sUninit);

  // Fields an accessor does not take: logged, neutral, nothing written.
  EXPECT_EQ(s->sessGetUint8(s, sfMaxObjPerTxn), 0xFF);
  // The neutral value of the integer getters is all ones in their own width; flags give false,
  // characters 0 and pointers null.
  EXPECT_EQ(s->sessGetUint16(s, sfState), 0xFFFF);
  EXPECT_EQ(s->sessGetUint32(s, sfNodeName), 0xFFFFFFFFu);
  EXPECT_FALSE(s->sessGetBool(s, sfServerKind));
  EXPECT_EQ(s->sessGetChar(s, sfCharBuffer), 0);
  EXPECT_EQ(s->sessGetString(s, sfState), nullptr);
  EXPECT_EQ(s->sessGetCharP(s, sfNodeName), nullptr);
  s->sessSetUint8(s, sfCompression, 9);  // readable, not writable
  EXPECT_EQ(s->sessGetUint8(s, sfCompression), 0);
  s->sessSetBool(s, sfUseTca, 1);        // read only
  EXPECT_FALSE(s->sessGetBool(s, sfUseTca));
  s->sessSetUint16(s, sfMaxObjPerTxn, 5);
  // Zero and not 0xFFFF: this getter does take the field, so the value shows that the refused
  // setter stored nothing.
  EXPECT_EQ(s->sessGetUint16(s, sfMaxObjPerTxn), 0);
  EXPECT_EQ(s->sessSetString(s, sfServerFuncMap, "x"), RC_UNEXPECTED);
  // The only field refused by sessGetUint8 above is sfMaxObjPerTxn, so 25 is its number. The log
  // line names both the accessor and the field.
  EXPECT_NE(errorLog().find("sessGetUint8(): assertion failed: bFalse (field 25)"), std::string::npos) << errorLog();
  // The two quiet ones.
  nfDate zero{};
  nfDate got = s->sessGetDate(s, sfNodeName);
  EXPECT_EQ(std::memcmp(&got, &zero, sizeof got), 0);
  EXPECT_EQ(s->sessGetVoid(s, sfOwner), nullptr);
  EXPECT_EQ(errorLog().find("sessGetDate"), std::string::npos);
}

TEST_F(SessTest, TextsAreBoundedByTheirFieldsAndNeverCut) {
  Sess_o* s = make();
  ASSERT_NE(s, nullptr);
  const std::string fits(64, 'o'), tooLong(65, 'o');
  struct Case {
    sessFieldId_t id;
    size_t capacity;  // characters
  } cases[] = {{sfOwner, 64}, {sfServerName, 64}, {sfQueryNode, 64}, {sfQueryOwner, 64},
               {sfServerType, 32}, {sfSignOnRespText, 16}};
  // The order matters: the longest text that fits goes in first, so the last read shows that the
  // refused longer one neither replaced nor shortened it.
  for (const Case& c : cases) {
    std::string ok(c.capacity, 'a'), over(c.capacity + 1, 'b');
    EXPECT_EQ(s->sessSetString(s, c.id, ok.c_str()), 0) << c.id;
    EXPECT_EQ(s->sessSetString(s, c.id, over.c_str()), RC_VERB_TOO_LONG) << c.id;
    EXPECT_EQ(s->sessGetString(s, c.id), ok) << c.id;
  }
  // The node name is a pool copy, but its partner, the query node, is not:
  // both change or neither.
  ASSERT_EQ(s->sessSetString(s, sfNodeName, "alpha"), 0);
  EXPECT_STREQ(s->sessGetString(s, sfQueryNode), "alpha");
  // 65 characters would suit a pool copy, but the query node holds 64, so its bound decides for
  // the pair.
  EXPECT_EQ(s->sessSetString(s, sfNodeName, tooLong.c_str()), RC_VERB_TOO_LONG);
  EXPECT_STREQ(s->sessGetString(s, sfNodeName), "alpha");
  ASSERT_EQ(s->sessSetString(s, sfOwner, "root"), 0);
  EXPECT_STREQ(s->sessGetString(s, sfQueryOwner), "root");
  // Setting the partner alone leaves the first.
  ASSERT_EQ(s->sessSetString(s, sfQueryOwner, "other"), 0);
  EXPECT_STREQ(s->sessGetString(s, sfOwner), "root");
  // Pool copies take any length the pool has room for; an equal or shorter
  // value reuses the copy.
  std::string lang(1000, 'l');
  ASSERT_EQ(s->sessSetString(s, sfLanguage, lang.c_str()), 0);
  // The address is kept to compare after the second set: five characters fit in the copy made for
  // 1000, so the pointer must stay the same and now show the new text.
  char* first = s->sessGetString(s, sfLanguage);
  ASSERT_EQ(s->sessSetString(s, sfLanguage, "AMENG"), 0);
  EXPECT_EQ(s->sessGetString(s, sfLanguage), first);
  EXPECT_STREQ(first, "AMENG");
}

TEST_F(SessTest, PasswordsAreUpperCasedBoundedAndCleared) {
  Sess_o* s = make();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->sessSetPassword(s, "secret99"), 0);
  EXPECT_STREQ(s->sessGetPasswordAddr(s), "SECRET99");
  // 64 characters is the limit. A refused password leaves the earlier one in force, as the next
  // line checks.
  EXPECT_EQ(s->sessSetPassword(s, std::string(65, 'p').c_str()), RC_VERB_TOO_LONG);
  EXPECT_STREQ(s->sessGetPasswordAddr(s), "SECRET99");
  ASSERT_EQ(s->sessSetPassword(s, std::string(64, 'p').c_str()), 0);
  EXPECT_EQ(std::string(s->sessGetPasswordAddr(s)), std::string(64, 'P'));
  s->sessSetBool(s, sfPasswordFromFile, 1);
  s->sessClearPassword(s);
  EXPECT_FALSE(s->sessGetBool(s, sfPasswordFromFile));
  // Every byte is checked, because a string comparison would stop at the first zero and miss
  // password characters left behind it.
  for (int i = 0; i < SESS_PASSWORD_SIZE; ++i) ASSERT_EQ(s->sessGetPasswordAddr(s)[i], 0);
  // The session's end takes the password with it.
  ASSERT_EQ(s->sessSetPassword(s, "again"), 0);
  // The start-up fields were not filled from the options, which makeInit() would do before calling
  // sessInit.
  ASSERT_EQ(s->sessInit(s), RC_COMM_NOT_AVAILABLE);  // no method yet: still state 0
  EXPECT_EQ(s->sessTerminate(s), 0);
  EXPECT_STREQ(s->sessGetPasswordAddr(s), "");
}

TEST_F(SessTest, EventVectorAndFunctionMaps) {
  Sess_o* s = make();
  ASSERT_NE(s, nullptr);
  // 125 bytes are 1000 bits, one for each event from 14000 to 14999, high bit first. Event 14009
  // is offset 9, so byte 1, bit 0x40; 14999 is offset 999 = 124 * 8 + 7, so the last byte, bit
  // 0x01.
  unsigned char vector[125] = {};
  vector[0] = 0x80;   // 14000
  vector[124] = 0x01; // 14999
  vector[1] = 0x40;   // 14009
  s->sessSetEventVector(s, vector, 125);
  for (int n : {14000, 14009, 14999}) EXPECT_EQ(s->sessTestEventVector(s, n), 1) << n;
  // The numbers just outside either end must read as not set instead of indexing beyond the
  // vector; 14001 is a clear neighbour of a set bit.
  for (int n : {13999, 14001, 15000, -1}) EXPECT_EQ(s->sessTestEventVector(s, n), 0) << n;
  s->sessSetEventVector(s, vector, 124);  // a size that disagrees clears it
  EXPECT_EQ(s->sessTestEventVector(s, 14000), 0);

  unsigned char map[16] = {0x04};  // bit 5 only
  s->sessCopyFuncMap(s, map);
  EXPECT_EQ(s->sessTestFuncMap(s, 5), 1);
  // 128 is the first number past the 16 bytes, and -1 lies before them; both answer 0.
  for (int n : {0, 4, 6, 7, 127, 128, -1}) EXPECT_EQ(s->sessTestFuncMap(s, n), 0) << n;
  s->sessResetClientFuncMap(s, 0);
  s->sessResetClientFuncMap(s, 11);
  const auto* client = reinterpret_cast<const unsigned char*>(s->sessGetString(s, sfClientFuncMap));
  // Resetting 0 takes 0x80 from 0xDD, and resetting 11 takes 0x10 from 0xD0. The remaining default
  // bits also show that sessCopyFuncMap left the client's map alone.
  EXPECT_EQ(client[0], 0x5D);
  EXPECT_EQ(client[1], 0xC0);
}

TEST_F(SessTest, TheVerbNameSlotCanBeReplaced) {
  Sess_o* s = make();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->SessVerbType(VB_SignOn), "SignOn");
  s->SessSetVBXlate(s, [](int) { return "mine"; });
  EXPECT_STREQ(s->SessVerbType(VB_SignOn), "mine");
  // Null brings back the built-in translation, so the slot stays callable afterwards.
  s->SessSetVBXlate(s, nullptr);
  EXPECT_STREQ(s->SessVerbType(VB_SignOn), "SignOn");
}

}  // namespace
