/*
 * Exercises the option object through its function slots: creation and deletion, the record of
 * where each value came from, the setters and the dump routines. Most tests use the fixture's obj
 * and its option block b, and send option text through helpers that also take a source or a valid
 * mode. They then read back the field, the source or the captured output. Trace settings, the
 * captured stderr and the global optionObjectP are shared by the whole process, so the order of
 * the steps around them matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "optfixture.h"
#include "trace.h"

namespace {

using ObjectTest = OptionTest;

// What a dump routine writes to a stream.
std::string dumpOf(const std::function<void(FILE*)>& write) {
  // If no temporary file can be opened the result is an empty string, and a search for expected
  // text in it then fails. The rewind is needed because the same stream is written first and read
  // afterwards.
  FILE* f = tmpfile();
  if (!f) return "";
  write(f);
  rewind(f);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
  fclose(f);
  return text;
}

TEST_F(ObjectTest, CreationFillsSlotsAndPrivateData) {
  const optPrivateData* pd = obj->privateData;
  EXPECT_EQ(pd->clitype, ctCLBackup);
  EXPECT_EQ(pd->clientType, CLIENT_BACKUP);
  EXPECT_EQ(pd->validMode, VALID_COMBINED);
  EXPECT_EQ(pd->environment, 0x4000010u);
  EXPECT_EQ(pd->fileSource, 128);
  EXPECT_EQ(pd->tableEntries, 213);
  EXPECT_EQ(pd->optionsAllocated, 1);
  EXPECT_EQ(obj->unused12, nullptr);
  EXPECT_EQ(obj->getOptionP(obj), b);
  EXPECT_EQ(obj->getShTabP(obj), obj->sharedTable);
  EXPECT_EQ(pd->idTable[302]->fieldOffset, offsetof(clientOptions, curVerifier));
  EXPECT_EQ(pd->idTable[422]->id, 422);
  EXPECT_EQ(pd->idTable[500], nullptr);
  // Every slot between the block and the private data is filled.
  void* const* words = reinterpret_cast<void* const*>(obj);
  // Reads the object as an array of pointers, so a member added or moved within this range changes
  // what the indices mean. Slot 12 is unused12, checked to be null above, and is skipped for that
  // reason.
  for (int i = 2; i < 44; ++i) {
    if (i == 12) continue;
    EXPECT_NE(words[i], nullptr) << "slot " << i;
  }
}

TEST_F(ObjectTest, ACallersBlockIsUsedAndLeftToTheCaller) {
  auto* block = static_cast<clientOptions*>(malloc(sizeof(clientOptions)));
  memset(block, 0xAB, sizeof(*block));   // garbage must not be followed
  optionObject* o = new_optionObject(ctGUIBackup, block);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->optP, block);
  EXPECT_EQ(o->privateData->optionsAllocated, 0);
  EXPECT_EQ(block->tcpPortNum, 1500);
  EXPECT_EQ(block->domainList, nullptr);
  EXPECT_EQ(o->validateAnyOptionStr(o, "DIRMC x", 1, SRC_APPL), 0);
  // The pointer is saved before the object goes, so that the test can show deletion neither frees
  // nor clears it. The test then owns both pieces: the name goes back through zqvFree and the
  // block through free, matching malloc.
  char* name = block->dirMC.mcName;
  delete_optionObject(o);
  EXPECT_EQ(block->dirMC.mcName, name);   // the caller's block is untouched
  zqvFree(name, "test", __LINE__);
  free(block);
}

TEST_F(ObjectTest, SourceOfEveryValueIsRecordedAndAccumulates) {
  EXPECT_EQ(sourceOf(367), SRC_DEFAULT);
  EXPECT_EQ(inMode(VALID_SYSTEM, "TCPPORT 2000", 1, SRC_FILE_LINE), 0);
  EXPECT_EQ(sourceOf(367), SRC_FILE);   // the file-line marker counts as File
  EXPECT_EQ(inMode(VALID_USER, "COMPRESSA no", 1, SRC_APPL), 0);
  EXPECT_EQ(sourceOf(148), SRC_APPL);
  EXPECT_EQ(any("TCPPORT 2001", SRC_SERVER_FORCED), 0);
  // Sources add up as bits: the file set the port first and the server then forced it, so both
  // bits remain and the label becomes Multi.
  EXPECT_EQ(sourceOf(367), SRC_FILE | SRC_SERVER_FORCED);
  EXPECT_STREQ(optSourceLabel(sourceOf(367)), "Multi  ");
  EXPECT_STREQ(optSourceLabel(SRC_FILE), "File   ");
  EXPECT_STREQ(optSourceLabel(SRC_DEFAULT), "Default");
  EXPECT_STREQ(optSourceLabel(SRC_ANY), "Any    ");
  // A refused value records nothing.
  EXPECT_EQ(any("TCPBUFFSIZE 0", SRC_EDITOR), OPT_RC_INVALID);
  EXPECT_EQ(sourceOf(362), SRC_DEFAULT);
  int forced = -1;
  // The return code tells whether the id is known, and the answer itself comes back through
  // forced. It is 1 for 367, whose source holds the forced bit beside the file bit, and 0 for 148,
  // which came from the application.
  EXPECT_EQ(obj->isOptServerForced(obj, 367, &forced), 0);
  EXPECT_EQ(forced, 1);
  EXPECT_EQ(obj->isOptServerForced(obj, 148, &forced), 0);
  EXPECT_EQ(forced, 0);
  EXPECT_EQ(obj->isOptServerForced(obj, 999, &forced), OPT_RC_INVALID);
  uint8_t byte = 0;
  // Unlike isOptServerForced, this lookup answers an id outside the table, or a null object, with
  // plain 0 and no error code.
  EXPECT_EQ(obj->getSourceEntry(obj, 999, &byte), 0);
  EXPECT_EQ(obj->getSourceEntry(obj, -1, &byte), 0);
  EXPECT_EQ(optGetSourceEntry(nullptr, 367, &byte), 0);
}

TEST_F(ObjectTest, EntryPointCodes) {
  char kw[1024];
  strcpy(kw, "TCPPORT");
  // An empty keyword and an unknown one give different codes, so callers can tell them apart.
  // OPTFILE has a code of its own.
  EXPECT_EQ(obj->validateOption(obj, "2000", "", 1, 1, SRC_APPL), OPT_RC_INVALID);
  EXPECT_EQ(obj->validateOption(obj, "2000", "NOSUCHOPTION", 1, 1, SRC_APPL), RC_BAD_ARG);
  EXPECT_EQ(obj->validateOption(obj, "x", "OPTFILE", 1, 1, SRC_APPL), OPT_RC_OPTFILE);
  EXPECT_EQ(optValidateOption(nullptr, "2000", kw, 1, 1, SRC_APPL), RC_BAD_ARG);
  EXPECT_EQ(optValidateOption2(obj, "2000", kw, 1, 1, SRC_APPL, 999), RC_BAD_ARG);
  EXPECT_EQ(obj->validateOptionStr(obj, "   ", 1, SRC_APPL), OPT_RC_INVALID);
  // With no blank in it, the whole text of 2000 letters is one keyword. It is refused as a bad
  // argument and not cut to fit.
  EXPECT_EQ(obj->validateOptionStr(obj, std::string(2000, 'A').c_str(), 1, SRC_APPL), RC_BAD_ARG);
  EXPECT_EQ(inMode(VALID_SYSTEM, "tcpport 2002"), 0);   // keywords in any case
  EXPECT_EQ(b->tcpPortNum, 2002);
  // One letter beyond "password", which is row 302, already selects row 303. A keyword with a
  // letter too many, such as TCPPORTS, finds nothing.
  EXPECT_EQ(optGetOptionTableEntryP(obj, "passworda")->id, 303);
  EXPECT_EQ(optGetOptionTableEntryP(obj, "TCPPORTS"), nullptr);
}

TEST_F(ObjectTest, PreparsedNodeNamesSkipLaterLines) {
  ASSERT_EQ(obj->setPreparsedNodename(obj), 0);
  ASSERT_EQ(obj->setPreparsedClusterNode(obj), 0);
  // The line is accepted with 0 although it is skipped, so only the unchanged source shows that
  // nothing was stored.
  EXPECT_EQ(inMode(VALID_SYSTEM, "NODENAME other"), 0);
  EXPECT_EQ(inMode(VALID_USER, "CLUSTERNODE yes"), 0);
  EXPECT_EQ(sourceOf(276), SRC_DEFAULT);
  EXPECT_EQ(sourceOf(440), SRC_DEFAULT);
}

TEST_F(ObjectTest, ModeAndKindSetters) {
  EXPECT_EQ(obj->setValidMode(obj, 0x20), RC_BAD_ARG);
  EXPECT_EQ(obj->setValidMode(obj, 0), RC_BAD_ARG);
  EXPECT_EQ(obj->setValidMode(obj, VALID_ANY), 0);
  EXPECT_EQ(obj->setValidMode(obj, VALID_INCLEXCL), 0);
  EXPECT_EQ(obj->setClientType(obj, 9), RC_BAD_ARG);
  // The caller passes the kind of program, and the setter derives the broader clientType from it.
  // A number that is no known kind, such as 9, is refused.
  EXPECT_EQ(obj->setClientType(obj, ctCLAPI), 0);
  EXPECT_EQ(obj->privateData->clientType, CLIENT_API);
  EXPECT_EQ(obj->setClientType(obj, ctCLSpaceMGT), 0);
  EXPECT_EQ(obj->privateData->clientType, CLIENT_SPACEMGT);
  EXPECT_EQ(obj->setClientTypeAny(obj), 0);
  EXPECT_EQ(obj->privateData->clientType, CLIENT_ANY);
  uint32_t env = 0;
  EXPECT_EQ(obj->getEnvironmentType(obj, &env), 0);
  EXPECT_EQ(env, ENV_SVR4 | ENV_LARGEBUFFERS);
}

TEST_F(ObjectTest, VerifierAndNodeNameChecks) {
  char text[100];
  strcpy(text, "MySecret");
  // The text is folded to upper case in the caller's own buffer as well as in the block, so the
  // argument must be writable.
  EXPECT_EQ(obj->setVerifier(obj, text), 0);
  EXPECT_STREQ(text, "MYSECRET");
  EXPECT_STREQ(b->curVerifier, "MYSECRET");
  std::string longText(100, 'p');
  // A text of 100 characters is cut to 64 and still reported as success.
  EXPECT_EQ(obj->setVerifier(obj, longText.data()), 0);
  EXPECT_EQ(strlen(b->curVerifier), 64u);

  const struct {
    const char* name;
    // A value of 1 means the name is refused: blanks, control characters, * and # are, while
    // letters of either case, digits, dots, hyphens and underscores pass. An empty name also
    // passes.
    int bad;
  } names[] = {{"NODE1", 0}, {"node.a-b_c", 0}, {"", 0},     {"NO DE", 1},
               {"NODE*", 1}, {"NO#DE", 1},      {"A\tB", 1}, {"\x01", 1}};
  for (const auto& n : names) EXPECT_EQ(obj->checkNodeName(obj, n.name), n.bad) << n.name;
}

TEST_F(ObjectTest, DomainEntriesUpToTheLastExplicitName) {
  auto add = [&](const char* name) {
    // The zeroed allocation leaves next null, which ends the list. Entries are appended at the
    // tail because the test depends on their order relative to the marked one.
    auto* e = static_cast<DomainEntry*>(zqvCalloc(1, sizeof(DomainEntry), "t", 0));
    e->name = zqvStrdup(name, "t", 0);
    DomainEntry** tail = &b->domainList;
    while (*tail) tail = &(*tail)->next;
    *tail = e;
    return e;
  };
  add("/a");
  DomainEntry* last = add("/b");
  add("/local1");
  EXPECT_EQ(obj->fsNotAllLocal(obj, "/a"), 0);   // nothing marked yet
  // The marker points at the last explicitly named entry. Names from the head up to and including
  // it, here /a and /b, answer 1, while /local1 behind it answers 0. Names are compared with case,
  // so /A is not found.
  obj->privateData->LastNotAllLocal = last;
  EXPECT_EQ(obj->fsNotAllLocal(obj, "/a"), 1);
  EXPECT_EQ(obj->fsNotAllLocal(obj, "/b"), 1);
  EXPECT_EQ(obj->fsNotAllLocal(obj, "/local1"), 0);
  EXPECT_EQ(obj->fsNotAllLocal(obj, "/A"), 0);
  EXPECT_EQ(obj->refreshLocal(obj), 0);
}

TEST_F(ObjectTest, TheGlobalObjectServesAsTheThreadObject) {
  optionObjectP = obj;
  EXPECT_EQ(optGetThreadOptionObjectP(), obj);
  EXPECT_EQ(optGetThreadOptionP(), b);
  // Clearing the global checks the null case and also keeps it from pointing at this test's object
  // later on.
  optionObjectP = nullptr;
  EXPECT_EQ(optGetThreadOptionP(), nullptr);
}

// The password never leaves the object in clear.
TEST_F(ObjectTest, PasswordIsMaskedInEveryDump) {
  traceToStderr(false);
  Trace[TR_CONFIG] = 1;
  testing::internal::CaptureStderr();
  obj->display(obj);                      // starts the trace for itself ...
  EXPECT_EQ(trGetTraceState(), 0);        // ... and leaves it as it was
  std::string beforeStart = testing::internal::GetCapturedStderr();
  EXPECT_NE(beforeStart.find("##### GENERAL OPTIONS #####"), std::string::npos);
  trStartTracing();
  testing::internal::CaptureStderr();
  // The password is set while the trace runs, so whatever the option processing itself writes is
  // searched too, not just the dumps.
  ASSERT_EQ(any("PASSWORD Hunter2xyz"), 0);
  ASSERT_EQ(any("TCPPORT 2345"), 0);
  obj->display(obj);
  obj->printOptions(obj, nullptr);
  obj->printToScreen(obj, 302, b->curVerifier, 0);
  obj->printToScreen(obj, 302, b->curVerifier, 1);
  std::string out = testing::internal::GetCapturedStderr();
  Trace[TR_CONFIG] = 0;

  std::string dump = dumpOf([&](FILE* f) { obj->printOptions(obj, f); });

  // Both spellings are searched because the password is stored in upper case, while a trace of the
  // input could show it as typed. The masked form must appear as well, or a dump that left the
  // field out would pass.
  for (const std::string& text : {out, dump}) {
    EXPECT_EQ(text.find("HUNTER2XYZ"), std::string::npos);
    EXPECT_EQ(text.find("Hunter2xyz"), std::string::npos);
    EXPECT_NE(text.find("********"), std::string::npos);
  }
  EXPECT_NE(out.find("##### COMMUNICATIONS OPTIONS #####"), std::string::npos);
  EXPECT_NE(out.find("##### PRIVILEGE CLASSES ALLOWED REMOTE CLIENT ACCESS #####"),
            std::string::npos);
  EXPECT_NE(out.find("             tcpport 2345"), std::string::npos);
  EXPECT_NE(out.find("SrvCanOvrRde(No) Src(0x08=Appl   )             password ********"),
            std::string::npos);
  EXPECT_NE(dump.find("Client Options: "), std::string::npos);
  // LOOP is the default of zqvcDefaultCommand, and the dump puts text values between > and <.
  EXPECT_NE(dump.find(">LOOP<"), std::string::npos);
  EXPECT_NE(dump.find("tcpPortNum"), std::string::npos);
}

// A negative word prints as itself, not as its unsigned reading.
TEST_F(ObjectTest, DumpShowsNegativeFieldsSigned) {
  // Makes sure the field really holds -1, since the search below depends on it. The line breaks in
  // the searched text pin the whole line, so 4294967295 could not match.
  ASSERT_EQ(b->mfsDevFd, -1);
  std::string dump = dumpOf([&](FILE* f) { obj->printOptions(obj, f); });
  EXPECT_NE(dump.find("\nmfsDevFd                 -1\n"), std::string::npos) << dump;
}

TEST_F(ObjectTest, DumpsOfRowsAndPrivateData) {
  std::string dump = dumpOf([&](FILE* f) {
    obj->printPrivateData(obj, f);
    // Row 377 is TXNBYTELIMIT. Its printed limits, 300 and 2097152, are in kilobytes, because the
    // range applies before the transform to bytes.
    optPrintTableEntry(f, obj->privateData->idTable[377]);
  });
  EXPECT_NE(dump.find("tableEntries"), std::string::npos);
  EXPECT_NE(dump.find("ruleMinMax(300,2097152) transform transformKilobyteToByte"),
            std::string::npos);
  EXPECT_NE(dump.find("zqInt32Type"), std::string::npos);

  traceToStderr();
  testing::internal::CaptureStderr();
  obj->printToScreen(obj, 422, "x", 0);   // no keyword
  // The word BOGUS is printed where the keyword would stand, so a row without one can still be
  // shown.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("               BOGUS x"),
            std::string::npos);
}

}  // namespace
