/*
 * Checks optionTable for consistency with itself, with clientOptions and with the keyword table,
 * then tests option objects. The object tests read values straight after creation, after a second
 * defaulting, and after option lines that must be stored, ignored or refused. Most work through
 * the shared fixture, where obj parses and b is read for the outcome; the test over client kinds
 * creates its own objects, between zqCoreInit and zqCoreCleanUp. A return code of 0 does not prove
 * that a value was stored, so the filter tests also look at the fields and their source.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "optfixture.h"

namespace {

// Collects the ids while walking the rows, because insert reports false in second for an id
// already there. The filled set then answers the questions after the loop about the total and
// about the keyword table.
TEST(OptionTable, OneRowPerIdAndEveryKeywordHasOne) {
  std::set<int> ids;
  for (const auto& row : optionTable) {
    EXPECT_TRUE(ids.insert(row.id).second) << "duplicate id " << row.id;
    EXPECT_TRUE((row.id >= 101 && row.id <= 440) || row.id == 999) << row.id;
    // A row marked optNoField has no place in clientOptions, so its offset and sizes are not
    // checked.
    if (row.fieldOffset != optNoField) {
      // A row reaching past the end of clientOptions would let a store through it overwrite
      // whatever follows the structure.
      EXPECT_LE(row.fieldOffset + row.fieldSize, sizeof(clientOptions)) << row.id;
      if (row.type == charType && row.arraySize > 0) {
        EXPECT_EQ(row.arraySize, row.fieldSize) << row.id;
      }
      // A text rule never allows more than the field holds with its terminator
      // (the two fields kept unterminated have rules of their own).
      if (row.type == charType && row.arraySize > 0 &&
          (row.rule == ruleStringLength || row.rule == ruleQuotedStringLength ||
           row.rule == ruleAbsolutePath) &&
          row.transform != transformQwsServerName) {
        // Strictly less, so that one byte stays for the terminator: an arraySize of 65 allows a
        // parm2 of 64 at most.
        EXPECT_LT(row.parm2, static_cast<int64_t>(row.arraySize)) << row.id;
      }
    }
  }
  // The total includes the sentinel 999, so it stands for 212 real options; adding or removing a
  // row means changing it here.
  EXPECT_EQ(ids.size(), 213u);
  for (const auto& kw : optSharedOptionTable)
    EXPECT_EQ(ids.count(kw.id), 1u) << kw.keyword;
  // The keyword loop cannot vouch for 422, whose row has no keyword, so it is looked up by number.
  EXPECT_EQ(ids.count(422), 1u);
  // The sentinel must stay the last row; a new option goes in before it.
  EXPECT_EQ(optionTable[optOptTableEntries - 1].id, 999);
  EXPECT_EQ(optionTable[optOptTableEntries - 1].rule, ruleLast);
}

using Defaults = OptionTest;

// Nothing is parsed before these reads, so a changed default in the table fails here and must be
// changed in both places.
TEST_F(Defaults, FirstDefaultingGivesTheListedValues) {
  EXPECT_EQ(b->commMethod, 1);
  EXPECT_EQ(b->compression, 0);
  EXPECT_EQ(b->compressal, 1);
  EXPECT_EQ(b->d3270CheckSum, 1);
  EXPECT_EQ(b->d3270LogTerm, 'A');
  EXPECT_EQ(strlen(b->d3270HostCmd), 16u);
  EXPECT_EQ(b->maxRetries, 4);
  EXPECT_EQ(b->comfirmFileSize, 2097152);
  EXPECT_EQ(b->dCPICBufSize, 31744);
  EXPECT_EQ(b->maxTxnByteLimit, 2097152u);
  EXPECT_EQ(b->tcpPortNum, 1500);
  EXPECT_EQ(b->tcpClientPortNum, 1501);
  EXPECT_EQ(b->shmPortNum, 1510);
  EXPECT_EQ(b->httpPort, 1581);
  EXPECT_EQ(b->tcpWindowSize, 32768);
  EXPECT_EQ(b->tcpBuffSize, 31744u);
  EXPECT_EQ(b->ipxBuffSize, 16384u);
  EXPECT_EQ(b->followsym, 2);
  EXPECT_EQ(b->subdir, 2);
  EXPECT_EQ(b->archSymLinkAsFile, 1);
  EXPECT_EQ(b->replace, 1);
  EXPECT_EQ(b->msgMode, 4);
  EXPECT_EQ(b->schedMode, 1);
  EXPECT_EQ(b->querySchedPeriod, 12);
  EXPECT_EQ(b->retryPeriod, 20);
  EXPECT_EQ(b->maxCmdRetries, 2);
  EXPECT_EQ(b->NFStimeout, 10);
  EXPECT_EQ(b->ScrollLines, 20);
  EXPECT_EQ(b->remoteAccessClasses, 0xFFFF);
  EXPECT_EQ(b->dteSpeed, 19200);          // a row of another platform keeps its default
  EXPECT_EQ(b->restoreMigState, 1);
  EXPECT_EQ(b->e2aObjName, 2);
  EXPECT_EQ(b->fastQueryBackup, 2);
  EXPECT_EQ(b->allowWildcardCh, 2);
  EXPECT_EQ(b->scheduledRuns, 10000);
  EXPECT_EQ(b->errorLogRetDays, 10000);
  EXPECT_EQ(b->schedLogRetDays, 10000);
  EXPECT_EQ(b->errorLogDisposition, 'D');
  EXPECT_EQ(b->schedLogDisposition, 'D');
  EXPECT_EQ(b->mfsDevFd, -1);
  EXPECT_EQ(b->stubNotify, -1);
  // Comparing the bytes singly fixes their order in storage, 0x85 then 0x22, whatever the byte
  // order of the host.
  EXPECT_EQ(b->ipxServerSock0[0], 0x85);
  EXPECT_EQ(b->ipxServerSock0[1], 0x22);
  EXPECT_STREQ(b->zqvcDefaultCommand, "LOOP");
  EXPECT_STREQ(b->schedLogName, "zqvsched.log");
  EXPECT_STREQ(b->netbiosName, "TAVO");
  EXPECT_STREQ(b->serverbiosName, "TAVOSERV1");
  EXPECT_STREQ(b->pipeName, "\\PIPE\\ZQVSERV");
  EXPECT_STREQ(b->servqueueName, "\\QUEUES\\TAVO\\ZQVSERV");
  EXPECT_STREQ(b->language, "zqcameng.txt");
  EXPECT_STREQ(b->curVerifier, "");
  EXPECT_EQ(b->passwordAccess, 0);
  EXPECT_EQ(b->domainList, nullptr);
  EXPECT_EQ(b->dirMC.mcName, nullptr);
  // The values point back to the option object that holds them, so the link must already be set
  // after creation.
  EXPECT_EQ(b->ownerObject, obj);
}

// Defaulting again resets parsed options, here the port from 2000 back to 1500, but spares the
// directory and the log and trace paths. The option file name is not spared and comes back empty.
TEST_F(Defaults, SecondDefaultingKeepsPathsAndPreparsedNodeName) {
  strcpy(b->zq_dir, "/opt/x");
  strcpy(b->error_log, "/var/log/zqverror.log");
  strcpy(b->traceFileName, "/tmp/t");
  strcpy(b->optFileName, "/etc/zqv.opt");
  strcpy(b->machineName, "NODE1");
  ASSERT_EQ(any("TCPPORT 2000"), 0);
  ASSERT_EQ(any("DIRMC classA"), 0);
  // Has to come before the defaulting: it is what lets NODE1 survive, as the next test shows by
  // leaving it out.
  ASSERT_EQ(obj->setPreparsedNodename(obj), 0);
  ASSERT_EQ(obj->setOptionDefaults(obj, 0), 0);
  EXPECT_STREQ(b->zq_dir, "/opt/x");
  EXPECT_STREQ(b->error_log, "/var/log/zqverror.log");
  EXPECT_STREQ(b->traceFileName, "/tmp/t");
  EXPECT_STREQ(b->optFileName, "");
  EXPECT_STREQ(b->machineName, "NODE1");
  EXPECT_EQ(b->tcpPortNum, 1500);
  EXPECT_EQ(b->dirMC.mcName, nullptr);   // freed, not leaked
}

// The counterpart of the test above: the same name without the setPreparsedNodename call is lost.
TEST_F(Defaults, MachineNameIsEmptiedWithoutPreparse) {
  strcpy(b->machineName, "NODE1");
  ASSERT_EQ(obj->setOptionDefaults(obj, 0), 0);
  EXPECT_STREQ(b->machineName, "");
}

// Walks the client kinds as consecutive numbers, expecting 1 for ctCLSpaceMGT and 0 for the
// others. Kinds outside the range, 9 and -1, must give a null pointer instead of an object.
TEST(DefaultsByKind, PasswordAccessGeneratesOnlyForSpaceManagement) {
  ASSERT_EQ(zqCoreInit(), 0);
  for (int kind = ctCLBackup; kind <= ctDIAGENT; ++kind) {
    optionObject* o = new_optionObject(kind, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->optP->passwordAccess, kind == ctCLSpaceMGT ? 1 : 0) << kind;
    delete_optionObject(o);
  }
  EXPECT_EQ(new_optionObject(9, nullptr), nullptr);
  EXPECT_EQ(new_optionObject(-1, nullptr), nullptr);
  zqCoreCleanUp();
}

// Filters: environment, valid mode and client type.
using Filters = OptionTest;

// Ignoring means returning 0 and leaving no trace. The value is not judged either: DTESPEED
// nonsense passes just as DTESPEED 9600 does.
TEST_F(Filters, OptionsOfOtherPlatformsAreAcceptedAndIgnored) {
  const struct {
    const char* text;
    int id;
  } cases[] = {
      {"ACTIVATEKEY yes", 438},   {"TCPNODELAY yes", 366},
      {"DTESPEED 9600", 170},     {"RESTOREMIGSTATE no", 335},
      {"CLUSTERNODE yes", 440},   {"NWWAITONERROR yes", 280},
      {"QWSSNAME abc", 221},      {"USEUNICODEFILENAMES yes", 428},
      {"DFSINCLEXCL /x", 164},    {"MATCHALLCHAR %", 254},
      {"VIEWERBUFFSIZE 12", 392}, {"DTESPEED nonsense", 170},
  };
  // A raw copy of the bytes, so the memcmp at the end notices a change in any field, including a
  // pointer set to newly allocated text.
  clientOptions before;
  memcpy(&before, b, sizeof(before));
  for (const auto& c : cases) {
    for (int mode : {VALID_COMBINED, VALID_SYSTEM, VALID_USER, VALID_INCLEXCL}) {
      EXPECT_EQ(inMode(mode, c.text), 0) << c.text << " mode " << mode;
      EXPECT_EQ(sourceOf(c.id), SRC_DEFAULT) << c.text;
    }
    EXPECT_EQ(any(c.text), 0) << c.text;
  }
  EXPECT_EQ(memcmp(&before, b, sizeof(before)), 0);
}

// An option in the wrong kind of file is an error, unlike an option of another platform, which
// returns 0. EXCLUDE, for instance, is refused in VALID_USER and taken in VALID_INCLEXCL, while
// COMPRESSION is refused in both.
TEST_F(Filters, ValidModesDecideWhereAnOptionMayStand) {
  const struct {
    int mode;
    const char* text;
    int rc;
  } cases[] = {
      {VALID_USER, "TCPSERVERADDRESS host.example", OPT_RC_INVALID},
      {VALID_SYSTEM, "TCPSERVERADDRESS host.example", 0},
      {VALID_USER, "SERVERNAME srv1", 0},
      {VALID_SYSTEM, "SERVERNAME srv1", OPT_RC_INVALID},
      {VALID_USER, "DOMAIN /home", 0},
      {VALID_SYSTEM, "DOMAIN /home", 0},
      {VALID_USER, "INCLEXCL /etc/ie", OPT_RC_INVALID},
      {VALID_SYSTEM, "INCLEXCL /etc/ie", 0},
      {VALID_COMBINED, "INCLEXCL /etc/ie", 0},
      {VALID_USER, "EXCLUDE /tmp/*", OPT_RC_INVALID},
      {VALID_INCLEXCL, "EXCLUDE /tmp/*", 0},
      {VALID_INCLEXCL, "COMPRESSION yes", OPT_RC_INVALID},
      {VALID_USER, "COMPRESSION yes", OPT_RC_INVALID},
      {VALID_SYSTEM, "COMPRESSION yes", 0},
      {VALID_USER, "FILESONLY", OPT_RC_INVALID},            // a command option: no file takes it
      {VALID_ANY, "FILESONLY", OPT_RC_INVALID},
      {VALID_USER, "DETAIL yes", OPT_RC_INVALID},           // valid everywhere, never stored
      {VALID_USER, "3270BUFFERSIZE 1024", OPT_RC_INVALID},  // only in a combined file
  };
  for (const auto& c : cases)
    EXPECT_EQ(inMode(c.mode, c.text), c.rc) << c.text << " mode " << c.mode;
}

// Both calls return 0, so only maxRetries tells them apart: it stays 4 when the admin client
// ignores the line and becomes 1 when any client is allowed.
TEST_F(Filters, OtherClientTypesAreIgnoredUnlessAnyIsAsked) {
  ASSERT_EQ(obj->setClientType(obj, ctCLAdmin), 0);
  EXPECT_EQ(inMode(VALID_SYSTEM, "CHANGINGRETRIES 1"), 0);   // bgsd only
  EXPECT_EQ(b->maxRetries, 4);
  EXPECT_EQ(sourceOf(141), SRC_DEFAULT);
  // Any-client validation takes it and puts kind and mode back.
  ASSERT_EQ(obj->setValidMode(obj, VALID_SYSTEM), 0);
  EXPECT_EQ(any("CHANGINGRETRIES 1"), 0);
  EXPECT_EQ(b->maxRetries, 1);
  // Starting from -1 makes a getter that writes nothing fail the comparisons below.
  int kind = -1, mode = -1;
  obj->getClientType(obj, &kind);
  obj->getValidMode(obj, &mode);
  EXPECT_EQ(kind, ctCLAdmin);
  EXPECT_EQ(mode, VALID_SYSTEM);
  // The private clientType is held apart from the kind that getClientType reports, so its
  // restoration is checked separately.
  EXPECT_EQ(obj->privateData->clientType, CLIENT_ADMIN);
}

}  // namespace
