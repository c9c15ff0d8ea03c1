// The command parser as tables: every command and sub-command keyword with
// its abbreviations, operand limits, the options each command takes and
// refuses, PRESERVEPATH, the dates and names, macros to their nesting
// limit, the rebuilt argument vector and the options each command changes
// for itself only.
#include <gtest/gtest.h>

#include <stdio_ext.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "clcfixture.h"
#include "clcparse.h"
#include "clientoptions.h"
#include "cmdtable.h"
#include "optfiles.h"
#include "optobject.h"
#include "optsharedtable.h"
#include "strutil.h"
#include "zqcdriver.h"
#include "browse.h"
#include "zqeditor.h"

namespace {

using clctest::Capture;

// The core with the program's option object and repository, the options
// files read as at start-up (the command line then validates as it does
// in the program), and a fresh control block.
class Parser : public clctest::RepoTest {
 protected:
  // The options file is read before the control block is reset, so nothing that pass leaves in
  // zqvcCB reaches a test. A failed ASSERT here ends SetUp, and gtest then skips the test body but
  // still runs TearDown.
  void SetUp() override {
    RepoTest::SetUp();
    optionObjectP = new_optionObject(ctCLBackup, nullptr);
    ASSERT_NE(optionObjectP, nullptr);
    optEnvVarInit(optionObjectP);
    std::string opt = (dir / "zqv.opt").string();
    std::ofstream(opt) << "* empty\n";
    // The call is handed a writable array, while c_str() would give const characters.
    char path[optPathSize];
    std::snprintf(path, sizeof path, "%s", opt.c_str());
    optError* e = new_optError();
    ASSERT_EQ(optProcessOptions(optionObjectP, OPT_FILE_USER, path, SRC_FILE_LINE, e), 0);
    delete_optError(e);
    // Zeroing also clears the input stream and the verbose flag, so both are set again afterwards.
    // The echo of macro lines depends on verbose being 1.
    zqvcCB = zqvcCB_t{};
    zqvcCB.input = stdin;
    zqvcCB.verbose = 1;
    // The parser has state outside zqvcCB, which the assignment above does not reach; without this
    // reset it would carry over from the previous test.
    clcResetParser();
  }
  // Everything the control block points to is released before the block is zeroed, since zeroing
  // loses the pointers. Macro files are closed from the innermost outwards: at depth 2 the
  // decrement comes first, so entry 1 is closed and then entry 0.
  void TearDown() override {
    while (zqvcCB.macroDepth > 0) std::fclose(zqvcCB.macroFiles[--zqvcCB.macroDepth]);
    EndEditor(zqvcCB.editor);
    // The operand array stays allocated after a parse, which is what lets operand() read it; the
    // one from the last parse is freed here.
    if (zqvcCB.operands) zqvFree(zqvcCB.operands, "test", 0);
    zqvcCB = zqvcCB_t{};
    delete_optionObject(optionObjectP);
    optionObjectP = nullptr;
    clcResetParser();
    RepoTest::TearDown();
  }
  clientOptions* opts() { return optGetOptionP(optionObjectP); }

  // Parses the words as the program's arguments; out gets what was shown.
  int parse(std::vector<std::string> words, std::string* out = nullptr) {
    // Callers leave out the program's name, so it is put in as argv[0]. The vector is taken by
    // value because the parser may overwrite its arguments, as it does with passwords, and the
    // caller's table of cases has to stay intact.
    words.insert(words.begin(), "zqvc");
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so words must not grow or change after this
    // loop.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Text from an earlier parse is cleared, so a later look at commandLine sees what this parse
    // put there.
    zqvcCB.commandLine[0] = '\0';
    Capture o(stdout), e(stderr);
    int rc = clcParseCmdLine(static_cast<int>(words.size()), argv.data(), nullptr);
    // Standard output comes first and standard error after it, whatever order they were written
    // in. Tests therefore search for a message and do not compare positions.
    if (out) *out = o.text() + e.text();
    return rc;
  }
  // The next loop line, read from standard input.
  int parseLoopLine(const std::string& input, std::string* out = nullptr) {
    // The editor is started once and kept for the following lines; TearDown ends it. An argument
    // count of 0 with a null vector is what makes clcParseCmdLine read a line from zqvcCB.input.
    if (!zqvcCB.editor) StartEditor(&zqvcCB.editor, 1);
    zqvcCB.loopMode = 1;
    // Input still buffered in stdin from an earlier call would be read ahead of this text, so it
    // is dropped both before and after. A test may pass two lines where one call takes just the
    // first; the second must not turn up in the next call.
    __fpurge(stdin);
    Capture in(stdin, input), o(stdout), e(stderr);
    int rc = clcParseCmdLine(0, nullptr, nullptr);
    __fpurge(stdin);
    if (out) *out = o.text() + e.text();
    return rc;
  }
  // An index at or past the count gives a marker text, so a missing operand shows up as a failed
  // comparison and not as a read outside the array.
  std::string operand(int i) { return i < zqvcCB.operandCount ? zqvcCB.operands[i] : "<none>"; }
};

// Pins the shortest form of each listed keyword and who wins when several share a beginning. "s"
// is SELECTIVE although SET and SCHEDULE start with it too, "re" is refused, "res" and "rest" are
// RESTORE, and "resta" is the first form that means RESTART. Letter case does not matter, a word
// longer than its keyword is refused, and an escape character counts whatever follows it.
TEST(CommandTable, KeywordsAndAbbreviations) {
  struct Case {
    const char* word;
    int code;
  } cases[] = {
      {"i", ZQC_CMD_INCREMENTAL},  {"Incremental", ZQC_CMD_INCREMENTAL}, {"incrementals", 0},
      {"s", ZQC_CMD_SELECTIVE},    {"se", ZQC_CMD_SELECTIVE},            {"set", ZQC_CMD_SET},
      {"res", ZQC_CMD_RESTORE},    {"rest", ZQC_CMD_RESTORE},            {"resta", ZQC_CMD_RESTART},
      {"restart", ZQC_CMD_RESTART}, {"re", 0},                           {"a", ZQC_CMD_ARCHIVE},
      {"ret", ZQC_CMD_RETRIEVE},   {"h", ZQC_CMD_HELP},                  {"?", ZQC_CMD_HELP},
      {"q", ZQC_CMD_QUERY},        {"qu", ZQC_CMD_QUERY},                {"qui", ZQC_CMD_QUIT},
      {"ma", ZQC_CMD_MACRO},       {"m", 0},                             {"loo", 0},
      {"loop", ZQC_CMD_LOOP},      {"d", ZQC_CMD_DELETE},                {"sch", ZQC_CMD_SCHEDULE},
      {"sc", 0}, {"can", ZQC_CMD_CANCEL},   {"ca", 0},
      {"\x1b", ZQC_CMD_ESCAPE},    {"\x1bq", ZQC_CMD_ESCAPE},            {"", 0},
  };
  for (const Case& c : cases) {
    // Starts at a value that is neither -1 nor reset by the test, so finding -1 after a refusal
    // proves that ParseCommand wrote it.
    int index = 7;
    EXPECT_EQ(ParseCommand(c.word, &index, 0), c.code) << c.word;
    if (c.code == 0) {
      EXPECT_EQ(index, -1) << c.word;
    }
  }
  // A macro or scheduled action cannot start the scheduler.
  int index;
  // The third argument is what shuts SCHEDULE out: with 0, as in the loop above, even "sch" is
  // accepted.
  EXPECT_EQ(ParseCommand("schedule", &index, 1), 0);
}

// The meaning of a word depends on the command before it: "b" is BACKUP after QUERY and nothing
// after DELETE. A longer word is not necessarily a better match: after QUERY, "t" is TRACESTATUS,
// "ts" is refused and "tsa" is TSA. Several words lead to FILESPACE, among them "d", "v" and
// "filesy".
TEST(CommandTable, SubCommands) {
  struct Case {
    int command;
    const char* word;
    int code;
  } cases[] = {
      {ZQC_CMD_QUERY, "s", 0},           {ZQC_CMD_QUERY, "sc", ZQC_SUB_SCHEDULE}, {ZQC_CMD_QUERY, "se", ZQC_SUB_SESSION},
      {ZQC_CMD_QUERY, "a", 0},           {ZQC_CMD_QUERY, "ac", ZQC_SUB_ACCESS},   {ZQC_CMD_QUERY, "ar", ZQC_SUB_ARCHIVE},
      {ZQC_CMD_QUERY, "b", ZQC_SUB_BACKUP}, {ZQC_CMD_QUERY, "f", ZQC_SUB_FILESPACE},
      {ZQC_CMD_QUERY, "filesy", ZQC_SUB_FILESPACE}, {ZQC_CMD_QUERY, "d", ZQC_SUB_FILESPACE},
      {ZQC_CMD_QUERY, "developer", 0},   {ZQC_CMD_QUERY, "developers", ZQC_SUB_DEVELOPERS},
      {ZQC_CMD_QUERY, "inclexc", 0},     {ZQC_CMD_QUERY, "inclexcl", ZQC_SUB_INCLEXCL},
      {ZQC_CMD_QUERY, "v", ZQC_SUB_FILESPACE}, {ZQC_CMD_QUERY, "m", ZQC_SUB_MGMTCLASS},
      {ZQC_CMD_QUERY, "o", ZQC_SUB_OPTIONS}, {ZQC_CMD_QUERY, "r", ZQC_SUB_RESTORE},
      {ZQC_CMD_QUERY, "ts", 0},          {ZQC_CMD_QUERY, "tsa", ZQC_SUB_TSA},     {ZQC_CMD_QUERY, "t", ZQC_SUB_TRACESTATUS},
      {ZQC_CMD_DELETE, "ac", ZQC_SUB_ACCESS}, {ZQC_CMD_DELETE, "ar", ZQC_SUB_ARCHIVE}, {ZQC_CMD_DELETE, "a", 0},
      {ZQC_CMD_DELETE, "f", ZQC_SUB_FILESPACE}, {ZQC_CMD_DELETE, "b", 0},
      {ZQC_CMD_SET, "a", ZQC_SUB_ACCESS}, {ZQC_CMD_SET, "p", ZQC_SUB_PASSWORD},
      {ZQC_CMD_CANCEL, "r", ZQC_SUB_RESTORE}, {ZQC_CMD_RESTART, "restore", ZQC_SUB_RESTORE},
      {ZQC_CMD_RESTART, "restores", 0},
  };
  for (const Case& c : cases) {
    // The rows and their count come from the command's own table, so a command given the wrong
    // table fails here as well.
    subCmdTable_t t = cmdSubTable(c.command);
    int index;
    EXPECT_EQ(ParseSubCommand(c.word, t.rows, t.count, &index), c.code) << c.command << " " << c.word;
  }
}

// The identifiers the tables name are those of the option keyword table.
TEST(CommandTable, OptionListsNameTheKeywordTablesIdentifiers) {
  // The size of the common list is fixed on purpose: adding or removing a common option means
  // changing this number too.
  EXPECT_EQ(cmdOptCount(commonOpts), 83);
  const std::vector<const uint16_t*> lists = {commonOpts,        incrementalOpts,  selectiveOpts,   archiveOpts,
                                              restoreOpts,       retrieveOpts,     deleteArchiveOpts, queryArchiveOpts,
                                              queryBackupOpts,   queryFilespaceOpts, queryMgmtclassOpts,
                                              queryTracestatusOpts, regrestOpts};
  // The inner loop relies on a closing 0 in each list; a list without one would be read past its
  // end.
  for (const uint16_t* list : lists)
    for (const uint16_t* id = list; *id; ++id) {
      // Looks through the whole keyword table for the identifier, so an option named in a list but
      // absent from the table is reported by its number.
      bool found = false;
      for (const optSharedTableEntry& row : optSharedOptionTable) found = found || row.id == *id;
      EXPECT_TRUE(found) << *id;
    }
  // The lists hold numbers, so these four lookups by name check that the constants and the keyword
  // table agree on which option is which.
  EXPECT_EQ(optGetOptionId("SUBDIR"), OID_SUBDIR);
  EXPECT_EQ(optGetOptionId("PRESERVEPATH"), OID_PRESERVEPATH);
  EXPECT_EQ(optGetOptionId("PASSWORD"), OID_PASSWORD);
  EXPECT_EQ(optGetOptionId("NODENAME"), OID_NODENAME);
}

TEST_F(Parser, CommandsOperandsAndLimits) {
  std::vector<std::string> twenty{"i"}, twentyOne{"i"};
  // Adds /f0 to /f19, which is exactly the limit of 20 operands after the command word. The second
  // list is a copy with /f20 added, one too many.
  for (int k = 0; k < 20; ++k) twenty.push_back("/f" + std::to_string(k));
  twentyOne = twenty;
  twentyOne.push_back("/f20");
  struct Case {
    std::vector<std::string> words;
    int rc, command, sub, operands;
    const char* shown;
  } cases[] = {
      {{"quit"}, 0, ZQC_CMD_QUIT, 0, 0, ""},
      {twenty, 0, ZQC_CMD_INCREMENTAL, 0, 20, ""},
      {twentyOne, -1, ZQC_CMD_INCREMENTAL, 0, 20, "QRV1102E"},
      {{"rest", "/a", "/b"}, 0, ZQC_CMD_RESTORE, 0, 2, ""},
      {{"ret", "/a", "/b", "/c"}, -1, ZQC_CMD_RETRIEVE, 0, 2, "QRV1133E"},
      {{"help", "x"}, -1, ZQC_CMD_HELP, 0, 0, "QRV1820E The command takes no operands: x"},
      {{"loop", "x"}, -1, ZQC_CMD_LOOP, 0, 0, "QRV1038E"},
      {{"macro", "a", "b"}, -1, ZQC_CMD_MACRO, 0, 1, "QRV1102E"},
      {{"sched", "timerfile"}, 0, ZQC_CMD_SCHEDULE, 0, 1, ""},
      {{"query", "s"}, -1, ZQC_CMD_QUERY, 0, 1, "QRV1139E S is not a sub-command of QUERY."},
      {{"query", "sc"}, 0, ZQC_CMD_QUERY, ZQC_SUB_SCHEDULE, 1, ""},
      {{"query", "se"}, 0, ZQC_CMD_QUERY, ZQC_SUB_SESSION, 1, ""},
      {{"query", "archive", "/a/*"}, 0, ZQC_CMD_QUERY, ZQC_SUB_ARCHIVE, 2, ""},
      {{"query", "archive", "/a/*", "/b/*"}, -1, ZQC_CMD_QUERY, ZQC_SUB_ARCHIVE, 2, "QRV1133E"},
      {{"query", "access", "/a"}, -1, ZQC_CMD_QUERY, ZQC_SUB_ACCESS, 1, "QRV1820E"},
      {{"query"}, -1, ZQC_CMD_QUERY, 0, 1, "QRV1139E"},
      {{"query", "-detail"}, -1, ZQC_CMD_QUERY, 0, 0, "QRV1138E The QUERY command needs a sub-command."},
      {{"query", "\"backup\""}, -1, ZQC_CMD_QUERY, 0, 0, "QRV1138E"},
      {{"delete", "archive", "/a"}, 0, ZQC_CMD_DELETE, ZQC_SUB_ARCHIVE, 2, ""},
      {{"delete", "filespace", "/a"}, -1, ZQC_CMD_DELETE, ZQC_SUB_FILESPACE, 1, "QRV1820E"},
      {{"set", "access", "b", "/a/*", "n", "u", "x"}, 0, ZQC_CMD_SET, ZQC_SUB_ACCESS, 6, ""},
      {{"set", "access", "b", "/a/*", "n", "u", "x", "y"}, -1, ZQC_CMD_SET, ZQC_SUB_ACCESS, 6, "QRV1102E"},
      {{"set", "password", "old", "new"}, 0, ZQC_CMD_SET, ZQC_SUB_PASSWORD, 3, ""},
      {{"cancel", "restore", "x"}, -1, ZQC_CMD_CANCEL, ZQC_SUB_RESTORE, 1, "QRV1820E"},
      {{"restart", "restore"}, 0, ZQC_CMD_RESTART, ZQC_SUB_RESTORE, 1, ""},
      {{"\x1b", "anything", "-nosuch"}, 0, ZQC_CMD_ESCAPE, 0, 0, ""},
      {{"sel", "/a b/c d", "/e f"}, 0, ZQC_CMD_SELECTIVE, 0, 2, ""},
      // Not a command: the default command (LOOP) takes the whole line.
      {{"frobnicate"}, -1, ZQC_CMD_LOOP, 0, 0, "QRV1820E The command takes no operands: frobnicate"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(parse(c.words, &out), c.rc) << c.words[0] << " " << out;
    EXPECT_EQ(zqvcCB.command, c.command) << c.words[0];
    // A 0 in the table means that the sub-command is not compared, not that it must be 0.
    if (c.sub) {
      EXPECT_EQ(zqvcCB.subCommand, c.sub) << c.words[0];
    }
    EXPECT_EQ(zqvcCB.operandCount, c.operands) << c.words[0] << " " << out;
    if (*c.shown) {
      EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    }
    // An empty expected text is a demand of its own: the parse must show nothing at all.
    if (!*c.shown) {
      EXPECT_EQ(out, "") << c.words[0];
    }
  }
  // The table checks counts alone, so two lines are parsed again to look at the operands. Blanks
  // inside a word survive the trip through the rebuilt line, and the sub-command is stored as its
  // keyword in capitals, not as typed.
  parse({"sel", "/a b/c d", "/e f"});
  EXPECT_EQ(operand(0), "/a b/c d");
  EXPECT_EQ(operand(1), "/e f");
  parse({"query", "archive", "/a/*"});
  EXPECT_EQ(operand(0), "ARCHIVE");
  EXPECT_EQ(operand(1), "/a/*");
}

// The return code tells apart kinds of refusal that may share a message. QUERY ARCHIVE refuses
// -inactive with -1 and QUERY ACCESS refuses it with 400, both with QRV1108E. Options that are
// valid one by one but clash, such as -dirsonly with -filesonly, give 1, and a stray quote gives
// UT_RC_QUOTE.
TEST_F(Parser, OptionsEachCommandTakesAndRefuses) {
  struct Case {
    std::vector<std::string> words;
    int rc;
    const char* shown;
  } cases[] = {
      {{"i", "-subdir=yes", "-incrbydate", "-dirsonly"}, 0, ""},
      {{"i", "-latest"}, -1, "QRV1108E The option -latest is not allowed with the INCREMENTAL command."},
      {{"sel", "-volinformation", "-filesonly"}, 0, ""},
      {{"sel", "-incrbydate"}, -1, "QRV1108E"},
      {{"a", "-archmc=long", "-deletefiles", "-description=a b"}, 0, ""},
      {{"a", "-archmc="}, -1, "QRV1107E"},
      {{"rest", "-latest", "-inactive", "-pick", "/a"}, 1, "QRV1117E"},
      {{"rest", "-dirsonly", "-filesonly"}, 1, "QRV1143E"},
      {{"ret", "-inactive"}, -1, "QRV1108E"},
      {{"query", "backup", "-inactive", "-pitdate=12/31/2025"}, 0, ""},
      {{"query", "archive", "-inactive"}, -1, "QRV1108E"},
      {{"query", "access", "-inactive"}, 400, "QRV1108E"},
      {{"query", "tracestatus", "-on"}, 0, ""},
      {{"query", "mgmtclass", "-detail", "-fromnode=beta"}, 0, ""},
      {{"delete", "archive", "-noprompt", "/a"}, 0, ""},
      {{"delete", "access", "-noprompt"}, 400, "QRV1108E"},
      {{"help", "-subdir=yes"}, 400, "QRV1108E"},
      {{"quit", "-nosuch"}, 400, "QRV1107E The option -nosuch is not valid here."},
      {{"quit", "-"}, 400, "QRV1107E"},
      {{"quit", "-language=x"}, 400, "QRV1107E"},
      {{"quit", "-quiet", "-numberformat=2"}, 0, ""},
      {{"quit", "-numberformat=99"}, 400, "QRV1107E The option -numberformat=99 is not valid here."},
      // Read before the option files and taken then; the later pass lets
      // them be.
      {{"quit", "-nodename=beta", "-optfile=/nowhere", "-preschedulecmd=x"}, 0, ""},
      {{"quit", "-password=secret"}, 0, ""},
      {{"quit", "-description=x\"y"}, UT_RC_QUOTE, "QRV1125E"},
  };
  for (const Case& c : cases) {
    std::string out;
    // The trace names the option by words[1], so a new case needs at least two words.
    EXPECT_EQ(parse(c.words, &out), c.rc) << c.words[1] << " " << out;
    if (*c.shown) {
      EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    }
    if (!*c.shown) {
      EXPECT_EQ(out, "") << c.words[1];
    }
  }
  // The flag is switched off and on again, so that neither result can come from the value SetUp
  // left.
  parse({"quit", "-quiet"});
  EXPECT_EQ(zqvcCB.verbose, 0);
  parse({"quit", "-verbose"});
  EXPECT_EQ(zqvcCB.verbose, 1);
  parse({"query", "tracestatus", "-off"});
  EXPECT_EQ(zqvcCB.traceStatusMode, 'f');
  // Without -on or -off the mode is 'g', which also shows that the 'f' of the parse before did not
  // linger.
  parse({"query", "tracestatus"});
  EXPECT_EQ(zqvcCB.traceStatusMode, 'g');
  // The class name is stored in capitals, and a description of 300 characters is cut to 254
  // without an error.
  parse({"a", "-archmc=long", "-description=" + std::string(300, 'd'), "/x"});
  ASSERT_NE(opts()->archMC.mcName, nullptr);
  EXPECT_STREQ(opts()->archMC.mcName, "LONG");
  EXPECT_EQ(std::strlen(zqvcCB.description), 254u);
  parse({"a", "/x"});
  EXPECT_EQ(opts()->archMC.mcName, nullptr) << "each command starts without a class";
  parse({"quit", "-password=secret"});
  EXPECT_STREQ(opts()->curVerifier, "SECRET");
  // The string is built from the full size of the array and not up to its first zero byte, so a
  // remnant of the password behind the end of the text would be found too.
  EXPECT_EQ(std::string(zqvcCB.commandLine, sizeof zqvcCB.commandLine).find("secret"), std::string::npos)
      << "the line keeps no password once it is taken";
}

// Each value has its own shortest form. "c" is enough for COMPLETE, but "al", "su", "fla" and
// "nob" show that ALL, SUB, FLAT and NOBASE must be written out. "no" means NONE although NOBASE
// starts with it as well. An empty value and a word longer than its keyword are refused.
TEST_F(Parser, PreservePath) {
  struct Case {
    const char* value;
    int rc, pp;
  } cases[] = {
      {"complete", 0, ZQC_PP_COMPLETE}, {"c", 0, ZQC_PP_COMPLETE}, {"all", 0, ZQC_PP_COMPLETE},
      {"al", 400, 0},                   {"partial", 0, ZQC_PP_SUBTREE}, {"sub", 0, ZQC_PP_SUBTREE},
      {"su", 400, 0},                   {"none", 0, ZQC_PP_NONE},       {"no", 0, ZQC_PP_NONE},
      {"flat", 0, ZQC_PP_NONE},         {"fla", 400, 0},                {"nobase", 0, ZQC_PP_NOBASE},
      {"nob", 400, 0},                  {"", 400, 0},                   {"completely", 400, 0},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(parse({"rest", std::string("-preservepath=") + c.value}, &out), c.rc) << c.value;
    // For a refused value the last column is a filler, so the stored setting is compared after a
    // success alone.
    if (c.rc == 0) {
      EXPECT_EQ(zqvcCB.preservePath, c.pp) << c.value;
    }
    if (c.rc != 0) {
      EXPECT_NE(out.find("QRV1038E"), std::string::npos) << out;
    }
  }
  parse({"rest"});
  EXPECT_EQ(zqvcCB.preservePath, ZQC_PP_SUBTREE) << "each parse starts from the default";
  // INCREMENTAL does not take the option and answers -1, unlike the 400 for a bad value where the
  // option is allowed.
  EXPECT_EQ(parse({"i", "-preservepath=all"}), -1);
}

// Dates and times are separate options that fill one record, and a missing time gets a default
// that suits the bound: hour 0 for a lower bound, hour 23 for an upper one.
TEST_F(Parser, DatesTimesAndNames) {
  ASSERT_EQ(parse({"rest", "-fromdate=12/01/2025", "-fromtime=10:20:30", "-todate=12/24/2025", "-pittime=08:00:00"}),
            0);
  EXPECT_EQ(zqvcCB.fromDateGiven, 1);
  EXPECT_EQ(zqvcCB.toDateGiven, 1);
  // A time without its date is stored but does not count as a date given: pitDate has hour 8 here
  // while its flag stays 0.
  EXPECT_EQ(zqvcCB.pitDateGiven, 0);
  EXPECT_EQ(zqvcCB.fromDate.day, 1);
  EXPECT_EQ(zqvcCB.fromDate.hour, 10);
  EXPECT_EQ(zqvcCB.fromDate.sec, 30);
  EXPECT_EQ(zqvcCB.toDate.day, 24);
  EXPECT_EQ(zqvcCB.toDate.hour, 23) << "an upper date bound ends with its day";
  EXPECT_EQ(zqvcCB.pitDate.hour, 8);
  // A bare RESTORE follows to show that flags, dates and hours go back to their defaults and are
  // not inherited from the parse before.
  ASSERT_EQ(parse({"rest"}), 0);
  EXPECT_EQ(zqvcCB.fromDateGiven, 0);
  EXPECT_EQ(zqvcCB.fromDate.hour, 0);
  EXPECT_EQ(zqvcCB.pitDate.hour, 23);

  std::string out;
  // Month 13 and day 45 are both out of range, as is hour 25 below; such values are refused and
  // not adjusted.
  EXPECT_EQ(parse({"rest", "-fromdate=13/45/2025"}, &out), -1);
  EXPECT_NE(out.find("QRV1107E The option -fromdate=13/45/2025"), std::string::npos) << out;
  EXPECT_EQ(parse({"rest", "-totime=25:00:00"}), -1);
  // 64 characters is the longest node name taken. One more is refused, where a description would
  // be cut, and an empty owner is refused too.
  EXPECT_EQ(parse({"rest", "-fromnode=" + std::string(64, 'n'), "-fromowner=joe"}), 0);
  EXPECT_EQ(std::strlen(zqvcCB.fromNode), 64u);
  EXPECT_STREQ(zqvcCB.fromOwner, "joe");
  EXPECT_EQ(parse({"rest", "-fromnode=" + std::string(65, 'n')}, &out), -1);
  EXPECT_NE(out.find("QRV1107E"), std::string::npos);
  EXPECT_EQ(parse({"rest", "-fromowner="}), -1);
  // Clears the names of the earlier parses; without that, a restore would go on asking for another
  // node's files.
  parse({"rest"});
  EXPECT_STREQ(zqvcCB.fromNode, "");
}

// A call with only an option and a quoted file name that holds a
// blank runs the default command with both.
TEST_F(Parser, TheDefaultCommandTakesTheWholeLine) {
  std::snprintf(opts()->zqvcDefaultCommand, sizeof opts()->zqvcDefaultCommand, "INCREMENTAL");
  // Set to 0 first, so that the 1 found at the end must come from the -subdir=yes on the line.
  opts()->subdir = 0;
  ASSERT_EQ(parse({"-subdir=yes", "/home/a b/*"}), 0);
  EXPECT_EQ(zqvcCB.command, ZQC_CMD_INCREMENTAL);
  ASSERT_EQ(zqvcCB.operandCount, 1);
  EXPECT_EQ(operand(0), "/home/a b/*");
  EXPECT_EQ(opts()->subdir, 1);
  // When the default is itself no command, the message names the default and not the word that was
  // typed.
  std::snprintf(opts()->zqvcDefaultCommand, sizeof opts()->zqvcDefaultCommand, "NOSUCH");
  std::string out;
  EXPECT_EQ(parse({"frobnicate"}, &out), -1);
  EXPECT_NE(out.find("QRV1141E NOSUCH is not a command."), std::string::npos) << out;
}

// LOOP keeps the options as they stand when it starts, and each line works on top of that saved
// state. With subdir 2 before the loop, the first line sees 1 from its own option and the next
// line sees 2 again; ScrollLines likewise goes from 5 back to 20.
TEST_F(Parser, EachLoopCommandStartsFromTheSavedOptions) {
  opts()->subdir = 2;
  std::string out;
  ASSERT_EQ(parse({"loop"}), 0);
  ASSERT_EQ(parseLoopLine("sel -subdir=yes -scrolllines=5 /a\n", &out), 0) << out;
  EXPECT_EQ(opts()->subdir, 1);
  EXPECT_EQ(opts()->ScrollLines, 5);
  ASSERT_EQ(parseLoopLine("sel /a\n"), 0);
  EXPECT_EQ(opts()->subdir, 2);
  EXPECT_EQ(opts()->ScrollLines, 20);

  // Lines of the loop: empty, unknown, session options, escape.
  EXPECT_EQ(parseLoopLine("   \n"), 1);
  // Inside the loop an unknown word is refused by name, whereas on the program's command line it
  // is passed to the default command.
  EXPECT_EQ(parseLoopLine("frobnicate\n", &out), -1);
  EXPECT_NE(out.find("QRV1141E frobnicate is not a command."), std::string::npos) << out;
  // These options concern the session, which the loop already has, so they are refused here;
  // -nodename is accepted for the same QUIT command on the program's command line.
  for (const char* opt : {"-tcpport=1600", "-servername=x", "-nodename=x", "-commmethod=tcpip"}) {
    EXPECT_EQ(parseLoopLine(std::string("quit ") + opt + "\n", &out), 400) << opt;
    EXPECT_NE(out.find("QRV1808E"), std::string::npos) << out;
  }
  EXPECT_EQ(parseLoopLine("\x1b\n"), 0);
  EXPECT_EQ(zqvcCB.command, ZQC_CMD_ESCAPE);
  // Single and double quotes both hold a blank together, and a quote left open makes the whole
  // line an error.
  ASSERT_EQ(parseLoopLine("sel '/a b' \"c d\" e\n"), 0);
  EXPECT_EQ(operand(0), "/a b");
  EXPECT_EQ(operand(1), "c d");
  EXPECT_EQ(operand(2), "e");
  EXPECT_EQ(parseLoopLine("sel \"/a b\n", &out), UT_RC_QUOTE);
  EXPECT_NE(out.find("QRV1125E"), std::string::npos) << out;
  // Blanks around the command and a carriage return before the line end are ignored, so files with
  // either kind of line end work.
  EXPECT_EQ(parseLoopLine("   quit   \r\n"), 0);
  EXPECT_EQ(zqvcCB.command, ZQC_CMD_QUIT);
}

// A line that does not fit is dropped and not cut, since a shortened operand would name a
// different file. As an argument it gives -1; as a line of the loop it gives 1, the same code as
// an empty line.
TEST_F(Parser, LongLinesAreRefusedWhole) {
  std::string out;
  EXPECT_EQ(parse({"sel", std::string(ZQC_LINE_SIZE, 'x')}, &out), -1);
  EXPECT_NE(out.find("QRV1147E"), std::string::npos) << out;
  ASSERT_EQ(parse({"loop"}), 0);
  // The rest of an over-long line never becomes a command of its own.
  EXPECT_EQ(parseLoopLine("sel " + std::string(3000, 'y') + " quit\nquit\n", &out), 1);
  EXPECT_NE(out.find("QRV1822E"), std::string::npos) << out;
}

// Writes m1 to m11, where each file selects /in with its own number and then calls the next one.
// Ten files can be open at once, so m1 to m10 run their selections and the call of m11 is refused.
// The last file's line, which names an m12 that does not exist, is therefore not reached.
TEST_F(Parser, MacrosNestToTheLimit) {
  for (int k = 1; k <= 11; ++k) {
    std::string body = "sel /in" + std::to_string(k) + "\n";
    body += "macro " + (dir / ("m" + std::to_string(k + 1))).string() + "\n";
    std::ofstream(dir / ("m" + std::to_string(k))) << body;
  }
  Capture o(stdout), e(stderr);
  ASSERT_EQ(parse({"macro", (dir / "m1").string()}), 0);
  std::vector<std::string> ran;
  int lastMacroRc = 0;
  // Plays the program's loop by hand: macros are really opened by DoFunc, while selections are
  // just noted, so no server is needed. The expected run has 21 commands, the first macro and two
  // lines from each of ten files, so 40 rounds leave room and still stop a run whose depth does
  // not return to 0.
  for (int guard = 0; guard < 40; ++guard) {
    if (zqvcCB.command == ZQC_CMD_MACRO) lastMacroRc = DoFunc(&zqvcCB);
    if (zqvcCB.command == ZQC_CMD_SELECTIVE) ran.push_back(operand(0));
    if (zqvcCB.macroDepth == 0) break;
    LoopCleanUp();
    // A non-zero code means that the line gave no command to run, so the next one is read at once.
    while (clcParseCmdLine(0, nullptr, nullptr) != 0) {
    }
  }
  std::string err = e.text();
  EXPECT_EQ(ran.size(), 10u);
  EXPECT_EQ(ran.back(), "/in10");
  // The refused call does not end the macros around it: the depth still has to come back to 0 by
  // reading each file to its end.
  EXPECT_EQ(lastMacroRc, -1);
  EXPECT_NE(err.find("QRV1145E"), std::string::npos) << err;
  EXPECT_EQ(zqvcCB.macroDepth, 0) << "every file closed at its end";
  EXPECT_EQ(zqvcCB.input, stdin);
}

// The parser accepts MACRO without a file name; the error comes when the command is run. Both
// failures must leave the depth at 0, because an entry without an open file would be read as the
// next input.
TEST_F(Parser, MacroFailures) {
  std::string out;
  ASSERT_EQ(parse({"macro"}), 0);
  Capture o(stdout);
  EXPECT_EQ(ZqcMacro(), -1);
  ASSERT_EQ(parse({"macro", (dir / "none").string()}), 0);
  EXPECT_EQ(ZqcMacro(), -1);
  out = o.text();
  EXPECT_NE(out.find("QRV1079E"), std::string::npos) << out;
  EXPECT_NE(out.find("QRV1146E"), std::string::npos) << out;
  // Neither failure may count as an open macro, or the next line would be read from a file that
  // was not opened.
  EXPECT_EQ(zqvcCB.macroDepth, 0);
}

// SCHEDULE is a valid command on the program's command line; it is refused here because the line
// comes from a macro.
TEST_F(Parser, AMacroCannotStartTheScheduler) {
  std::ofstream(dir / "m") << "schedule\n";
  ASSERT_EQ(parse({"macro", (dir / "m").string()}), 0);
  ASSERT_EQ(ZqcMacro(), 0);
  Capture o(stdout);
  EXPECT_EQ(clcParseCmdLine(0, nullptr, nullptr), -1);
  EXPECT_NE(o.text().find("QRV1141E schedule is not a command."), std::string::npos);
}

// A macro line is echoed when verbose, without a password's value.
TEST_F(Parser, MacroLinesAreEchoedWithoutPasswords) {
  std::ofstream(dir / "m") << "quit -password=topsecret\n";
  ASSERT_EQ(parse({"macro", (dir / "m").string()}), 0);
  ASSERT_EQ(ZqcMacro(), 0);
  // The capture starts after the macro is opened, so it holds what reading the line shows. The 0
  // returned by the parse means the real password was still taken and the stars are for display.
  Capture o(stdout);
  EXPECT_EQ(clcParseCmdLine(0, nullptr, nullptr), 0);
  std::string out = o.text();
  EXPECT_NE(out.find("quit -password=********"), std::string::npos) << out;
  EXPECT_EQ(out.find("topsecret"), std::string::npos) << out;
}

// The dispatcher's own rows, and commands refused before they need a server.
TEST_F(Parser, Dispatch) {
  // The table gives the loop flag before and after the command. The escape command asks first, so
  // "n" leaves the flag at 1 and "y" sets it to 0. RETRIEVE and RESTORE without a file are parsed
  // without complaint and refused by the dispatcher.
  struct Case {
    std::vector<std::string> words;
    std::string answer;
    int loopBefore, rc, loopAfter;
    const char* shown;
  } cases[] = {
      {{"loop"}, "", 0, 0, 1, ""},
      {{"quit"}, "", 1, 0, 0, ""},
      {{"\x1b"}, "n\n", 1, 0, 1, "Do you want to leave the LOOP command?"},
      {{"\x1b"}, "y\n", 1, 0, 0, "Do you want to leave the LOOP command?"},
      {{"ret"}, "", 0, -1, 0, "QRV1079E"},
      {{"rest", "-todate=12/24/2025"}, "", 0, -1, 0, "QRV1079E"},
  };
  for (const Case& c : cases) {
    // The flag is 0 while parsing, so the words are treated as the program's arguments; the value
    // under test is set just before the command runs.
    zqvcCB.loopMode = 0;
    ASSERT_EQ(parse(c.words), 0) << c.words[0];
    zqvcCB.loopMode = c.loopBefore;
    __fpurge(stdin);
    Capture in(stdin, c.answer), o(stdout), e(stderr);
    EXPECT_EQ(DoFunc(&zqvcCB), c.rc) << c.words[0];
    __fpurge(stdin);
    EXPECT_EQ(zqvcCB.loopMode, c.loopAfter) << c.words[0];
    EXPECT_EQ(zqvcCB.inCommand, 0);
    std::string out = o.text() + e.text();
    // An empty text is found in whatever was shown, so the rows without a message check just the
    // code and the flags.
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
  }
  // The last row is a restore with -todate that fails early, so the pointer has to be cleared on
  // the error path too.
  EXPECT_EQ(toDateptr, nullptr) << "the upper browse date holds for the restore alone";
}

// The arguments become one line that the parser can split again: the program's name is left out,
// words with blanks get quotes, and a blank follows each word, the last one included. For an
// option the quotes go around the value and not the whole word. Passwords stay in the line, which
// the parser still needs, but are wiped from the arguments.
TEST(RemakeCmdLine, QuotesBlanksAndWipesPasswords) {
  std::vector<std::string> words = {"zqvc", "sel", "/a b", "-description=two words", "-pas=Secret1", "-password",
                                    "-passwordaccess=generate", "-subdir=yes"};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  char line[ZQC_LINE_SIZE];
  ASSERT_EQ(remakeCmdLine(static_cast<int>(argv.size()), argv.data(), line), 0);
  EXPECT_STREQ(line, "sel \"/a b\" -description=\"two words\" -pas=Secret1 -password -passwordaccess=generate "
                     "-subdir=yes ");
  // Read as a C string the argument ends behind the equals sign. The 12 bytes compared next are
  // the 5 of "-pas=" and 7 zeros for "Secret1"; the length is given because the literal contains
  // zero bytes.
  EXPECT_STREQ(argv[4], "-pas=");
  EXPECT_EQ(words[4], std::string("-pas=\0\0\0\0\0\0\0", 12)) << "no byte of the value is left";
  // The name begins like -password but is a different option, so its value must survive.
  EXPECT_STREQ(argv[6], "-passwordaccess=generate");
  EXPECT_STREQ(argv[3], "-description=two words");

  // The operands of SET PASSWORD are passwords too; its options are not.
  std::vector<std::string> pw = {"zqvc", "set", "passw", "old1", "new2", "-verbose"};
  std::vector<char*> pwv;
  for (auto& w : pw) pwv.push_back(w.data());
  ASSERT_EQ(remakeCmdLine(static_cast<int>(pwv.size()), pwv.data(), line), 0);
  EXPECT_STREQ(line, "set passw old1 new2 -verbose ");
  // The string keeps its length of 4, so this compares the bytes themselves and not just an empty
  // C string.
  EXPECT_EQ(pw[3], std::string(4, '\0'));
  EXPECT_EQ(pw[4], std::string(4, '\0'));
  EXPECT_EQ(pw[5], "-verbose");

  std::vector<std::string> big = {"zqvc", std::string(ZQC_LINE_SIZE, 'x')};
  std::vector<char*> bigv = {big[0].data(), big[1].data()};
  EXPECT_EQ(remakeCmdLine(2, bigv.data(), line), -1);
  // On failure the output is emptied, so a caller does not find part of a command in it.
  EXPECT_STREQ(line, "");

  char masked[ZQC_LINE_SIZE];
  // A quoted value is covered up to its closing quote, and one-letter and three-letter values both
  // give eight stars, so the length does not show. A word that merely contains "-password=" behind
  // other characters is left alone.
  clcMaskPasswords("quit -pass=\"a b\" -password=x -passwordaccess=generate x-password=y", masked, sizeof masked);
  EXPECT_STREQ(masked, "quit -pass=******** -password=******** -passwordaccess=generate x-password=y");
}

// With a page of 3 lines, a count of 2 goes on without a question and keeps its value, while 3 or
// more asks and sets the count back to 0. Enter goes on, "q" returns RC_ABORT_BY_USER, and "c"
// turns paging off both in the caller's flag and in zqvcCB.
TEST_F(Parser, PagingPrompt) {
  opts()->PromptOnScroll = 1;
  opts()->ScrollLines = 3;
  struct Case {
    int lines;
    const char* answer;
    int rc, linesAfter, noMore;
  } cases[] = {
      {2, "", 0, 2, 0},       // fewer lines than a page: no prompt
      {3, "\n", 0, 0, 0},     // Enter: the next page
      {3, "q\n", RC_ABORT_BY_USER, 0, 0},
      {4, "c\n", 0, 0, 1},
  };
  for (const Case& c : cases) {
    // Cleared for each case, since a "c" answered earlier would suppress the prompt under test.
    zqvcCB.noMorePaging = 0;
    // The answer starts at 7, so the 0 expected after a prompt must have been written by
    // CheckPrompt. Without a prompt it is not looked at.
    int lines = c.lines, answer = 7, noMore = 0;
    __fpurge(stdin);
    Capture in(stdin, c.answer), o(stdout);
    EXPECT_EQ(CheckPrompt(&lines, &answer, &noMore, 0), c.rc) << c.answer;
    __fpurge(stdin);
    EXPECT_EQ(lines, c.linesAfter) << c.answer;
    EXPECT_EQ(noMore, c.noMore);
    EXPECT_EQ(zqvcCB.noMorePaging, c.noMore);
    if (c.lines >= 3) {
      EXPECT_EQ(answer, 0);
    }
  }
  // Once the user chose to go on, no more prompts.
  int lines = 10, answer = 0, noMore = 0;
  // The last case answered "c", so noMorePaging is still 1: ten lines are more than three pages,
  // yet nothing is asked and the count is untouched.
  EXPECT_EQ(CheckPrompt(&lines, &answer, &noMore, 0), 0);
  EXPECT_EQ(lines, 10);
  opts()->PromptOnScroll = 0;
  // The flag is cleared so that PromptOnScroll being 0 is the one reason left for not asking.
  zqvcCB.noMorePaging = 0;
  EXPECT_EQ(CheckPrompt(&lines, &answer, &noMore, 0), 0);
}

}  // namespace
