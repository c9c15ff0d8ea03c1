// The policy object: reading the server's record, the lookups, the classes
// that options and include statements name, and replacing a set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "heap.h"
#include "optinclexcl.h"
#include "policyfixture.h"

using namespace polrec;

namespace {

// Follows the next pointers from mcList, so the names come out in the order in which the set holds
// its classes, which need not be the sorted order of psqGetMCList.
std::vector<std::string> listNames(const PolicySet* set) {
  std::vector<std::string> out;
  for (const pmMgmtClass* mc = set->mcList; mc; mc = mc->next) out.push_back(mc->name);
  return out;
}

TEST_F(PolicyTest, TheRecordBecomesTheSet) {
  ASSERT_EQ(query(standardSet()), 0);
  EXPECT_EQ(server().askedNodes, std::vector<std::string>{"NODE1"});
  const PolicySet* set = po->psqGetPolHdr(po, 0);
  ASSERT_NE(set, nullptr);
  EXPECT_STREQ(set->domainName, "STANDARD");
  EXPECT_STREQ(set->policySetName, "ACTIVE");
  EXPECT_EQ(set->activationDate.mon, 3);
  EXPECT_EQ(set->defaultMCNumber, 1u);
  // None of the four classes is numbered 99. The number is kept so that the lookups further down
  // can answer "<Grace Period>" for it.
  EXPECT_EQ(set->graceMCNumber, 99u);
  EXPECT_EQ(set->value2070, 1);
  EXPECT_EQ(set->value2080, 2);
  EXPECT_EQ(set->mcCount, 4);
  // The greatest length covers the placeholder name too: "<Grace Period>" has 14 characters, while
  // STANDARD and ARCHONLY, the longest class names here, have 8.
  EXPECT_EQ(set->maxMCNameLength, std::strlen("<Grace Period>"));
  EXPECT_TRUE(set->hasBackupCG && set->hasArchiveCG);
  // Classes are held latest first; the name list is sorted.
  EXPECT_EQ(listNames(set), (std::vector<std::string>{"ARCHONLY", "LONGDIR", "MCA", "STANDARD"}));
  // The result is an array closed by a null pointer, and the caller has to free it. The names are
  // copied into strings first, since the array must not be read after zqvFree. In this record the
  // latest-first order is also the alphabetical one, so both expected lists read the same.
  char** names = po->psqGetMCList(po, 0);
  ASSERT_NE(names, nullptr);
  std::vector<std::string> sorted;
  for (char** n = names; *n; ++n) sorted.push_back(*n);
  zqvFree(names, "test", 0);
  EXPECT_EQ(sorted, (std::vector<std::string>{"ARCHONLY", "LONGDIR", "MCA", "STANDARD"}));

  const pmMgmtClass* mca = po->psqGetMC(po, "MCA", 0);
  ASSERT_NE(mca, nullptr);
  EXPECT_EQ(mca->number, 2u);
  EXPECT_STREQ(mca->description, "MCA class");
  EXPECT_EQ(mca->spaceMgmtTechnique, 3);
  EXPECT_EQ(mca->value3050, 7);
  EXPECT_TRUE(mca->flag3060);
  ASSERT_NE(mca->backupCG, nullptr);
  EXPECT_EQ(mca->backupCG->number, 21u);
  EXPECT_EQ(mca->backupCG->frequency, 1);
  EXPECT_EQ(mca->backupCG->value4060, 10000);
  EXPECT_EQ(mca->backupCG->value4070, 45);
  EXPECT_STREQ(mca->backupCG->destination, "BACKUPPOOL");
  ASSERT_NE(mca->archiveCG, nullptr);
  EXPECT_EQ(mca->archiveCG->value4080, 730);
  EXPECT_EQ(mca->archiveCG->serialization, 2);
  // A class without a copy group of one kind holds a null pointer there, so callers must test
  // backupCG and archiveCG before using them.
  EXPECT_EQ(po->psqGetMC(po, "ARCHONLY", 0)->backupCG, nullptr);
  EXPECT_EQ(po->psqGetMC(po, "mca", 0), nullptr);   // names are compared exactly

  // The DEFAULT record is a copy of the default class under its own name.
  const pmMgmtClass* def = po->psqGetMC(po, nullptr, 0);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def, po->psqGetMC(po, "", 0));
  EXPECT_EQ(def, po->psqGetMC(po, "DEFAULT", 0));
  EXPECT_STREQ(def->name, "DEFAULT");
  EXPECT_EQ(def->number, 1u);
  // The copy stands outside the list: a walk along mcList does not meet it, and mcCount stays 4.
  EXPECT_EQ(def->next, nullptr);
  // The copy is shallow. It shares its backup copy group with STANDARD, so code that frees the set
  // must release that group once, not once for each of the two records.
  EXPECT_EQ(def->backupCG, po->psqGetMC(po, "STANDARD", 0)->backupCG);

  // Number 1 belongs to both STANDARD and its DEFAULT copy; the search by number answers with the
  // copy.
  EXPECT_EQ(po->psqGetMC_N(po, 1, 0), def);
  EXPECT_EQ(po->psqGetMC_N(po, 3, 0), po->psqGetMC(po, "LONGDIR", 0));
  EXPECT_STREQ(po->psqGetMC_N(po, 99, 0)->name, "<Grace Period>");
  // A number that fits no class gives a placeholder record instead of null, so the name can be
  // read without a test. An empty set behaves differently, as AFailedExchangeLeavesAnEmptySet
  // shows.
  EXPECT_STREQ(po->psqGetMC_N(po, 12345, 0)->name, "<Unknown>");
  EXPECT_STREQ(po->psqGetMCName(po, 99, 0), "<Grace Period>");
  EXPECT_STREQ(po->psqGetMCName(po, 4, 0), "ARCHONLY");
  EXPECT_STREQ(po->psqGetMCName(po, 7, 0), "<Unknown>");
}

TEST_F(PolicyTest, ItemsOfUnknownCodesAreSteppedOverAndTextsConverted) {
  // A second copy of the record's head at the class level and a code of no
  // meaning anywhere change nothing.
  Bytes record = cat({header("STANDARD", 1, 2), u16(7777, 1),
                      mgmtClass("STANDARD", 1, {backupCG("STANDARD", 11, 0, 30), str(2010, "IGNORED")})});
  ASSERT_EQ(query(record), 0);
  // A code counts at its own level: 2010 inside the class leaves domainName at STANDARD, and the
  // class that follows the unknown 7777 is still read, hence the count of 1.
  EXPECT_STREQ(po->psqGetPolHdr(po, 0)->domainName, "STANDARD");
  EXPECT_EQ(po->psqGetPolHdr(po, 0)->mcCount, 1);
}

// The expected codes fall into groups: 136 for a record whose form is broken, 181 and 182 for a
// second copy group of one kind, and 183 when the default class cannot be found.
TEST_F(PolicyTest, MalformedRecordsAreRefusedWhole) {
  Bytes good = standardSet();
  Bytes classOverrun = cat({header("STANDARD", 1, 2), mgmtClass("STANDARD", 1, {})});
  // The class item starts right after the header with a two-byte length, high byte first, so
  // offset size() + 1 is the low byte of that length.
  classOverrun[header("STANDARD", 1, 2).size() + 1] += 1;   // the class claims a byte more than there is
  Bytes groupOverrun = cat({header("STANDARD", 1, 2), mgmtClass("STANDARD", 1, {backupCG("B", 1, 0, 0)})});
  // The copy group's length claims more than its class holds.
  size_t cg = header("STANDARD", 1, 2).size() + 4 + mgmtClass("STANDARD", 1, {}).size() - 4;
  // cg is where the copy group starts: after the header, the 4-byte head of the class and the
  // class's own fields, whose size is that of a class without groups less its head. Raising the
  // low length byte by 2 carries the group past the end of its class, while the class length
  // itself stays right.
  groupOverrun[cg + 1] += 2;
  // An item is a two-byte length that counts its own 4-byte head, a two-byte code, and the data.
  // In {0x00, 0x09, 0x07, 0xDA, 'a'} the length says 9 and the code is 2010, but 5 bytes are
  // there. A length of 3 could not even hold the head.
  struct Case {
    const char* what;
    Bytes record;
    int rc;
  } cases[] = {
      {"trailing bytes shorter than a head", cat({good, {0x00, 0x04, 0x07}}), 136},
      {"an item shorter than its head", cat({{0x00, 0x03, 0x07, 0xDA}, good}), 136},
      {"an item longer than the record", cat({good, {0x00, 0x09, 0x07, 0xDA, 'a'}}), 136},
      {"a class longer than the record", classOverrun, 136},
      {"a copy group longer than its class", groupOverrun, 136},
      {"a u32 of three bytes", cat({good, item(2050, {0, 0, 1})}), 136},
      {"a u16 of one byte", cat({good, item(2070, {1})}), 136},
      {"a date of six bytes", cat({good, item(2030, {7, 0xE8, 1, 1, 0, 0})}), 136},
      {"a text holding a 0 byte", cat({good, item(2010, {'a', 0, 'b'})}), 136},
      {"two backup copy groups",
       cat({header("STANDARD", 1, 2),
            mgmtClass("STANDARD", 1, {backupCG("A", 1, 0, 0), backupCG("B", 2, 0, 0)})}),
       181},
      {"two archive copy groups",
       cat({header("STANDARD", 1, 2), mgmtClass("STANDARD", 1, {archiveCG("A", 1, 0), archiveCG("B", 2, 0)})}),
       182},
      {"no class of the default name", cat({header("NONE", 1, 2), mgmtClass("STANDARD", 1, {})}), 183},
      {"an empty record", {}, 183},
  };
  // These two options give the block pointers into the set, dirMC.mcP and the include's
  // mcInfo.mcP, which a refused record has to clear.
  ASSERT_EQ(sys("DIRMC MCA"), 0);
  ASSERT_EQ(sys("INCLUDE /a/* MCA"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Loading the good record in each round binds both pointers again. Without it the null checks
    // from the second case on would pass on what the first case left.
    ASSERT_EQ(query(good), 0);
    ASSERT_NE(b->dirMC.mcP, nullptr);
    EXPECT_EQ(query(c.record), c.rc);
    // The set is gone and nothing points into it any more.
    EXPECT_EQ(po->psqGetPolHdr(po, 0), nullptr);
    EXPECT_EQ(po->psqGetMC(po, "", 0), nullptr);
    EXPECT_EQ(b->dirMC.mcP, nullptr);
    EXPECT_EQ(b->fileInExList->mcInfo.mcP, nullptr);
  }
}

// A failed exchange and a refused record leave different states. Here psqGetPolHdr still gives a
// set, with no classes in it, while after a refused record it gives null. Code that reads the
// header has to cope with both.
TEST_F(PolicyTest, AFailedExchangeLeavesAnEmptySet) {
  ASSERT_EQ(query(standardSet()), 0);
  server().psRespRc = 188;
  EXPECT_EQ(query(standardSet()), 188);
  const PolicySet* set = po->psqGetPolHdr(po, 0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->mcCount, 0);
  EXPECT_EQ(po->psqGetMC(po, "", 0), nullptr);
  // In an empty set the search by number returns null, not the "<Unknown>" record.
  EXPECT_EQ(po->psqGetMC_N(po, 1, 0), nullptr);
  char** names = po->psqGetMCList(po, 0);
  ASSERT_NE(names, nullptr);
  // An empty list is still an allocated array that holds just the closing null, and it still has
  // to be freed.
  EXPECT_EQ(names[0], nullptr);
  zqvFree(names, "test", 0);
}

TEST_F(PolicyTest, DirectoryClassFromDirmcOrByRetention) {
  auto set = [](std::initializer_list<Bytes> classes) {
    Bytes r = header("STANDARD", 1, 99);
    for (const Bytes& c : classes) r.insert(r.end(), c.begin(), c.end());
    return r;
  };
  // ABS keeps its data longer, 60 against 30, but its group is absolute, marked by the last
  // argument 2, so without DIRMC the choice falls on STANDARD.
  Bytes withStd = set({mgmtClass("STANDARD", 1, {backupCG("S", 11, 0, 30)}),
                       mgmtClass("ABS", 2, {backupCG("S", 21, 0, 60, 2)}),
                       mgmtClass("NOBACKUP", 3, {archiveCG("S", 31, 0)})});
  Bytes onlyAbs = set({mgmtClass("STANDARD", 1, {backupCG("S", 11, 0, 30, 2)}),
                       mgmtClass("ABS", 2, {backupCG("S", 21, 0, 10, 2)})});
  // The two failures differ in what they bind: a class without a backup copy group gives 190 and
  // is bound all the same, whereas a name that is not in the set gives 189 and leaves the pointer
  // null.
  struct Case {
    const char* dirmc;   // nullptr: no DIRMC
    Bytes record;
    int rc;
    const char* chosen;  // the class's name, nullptr for none
  } cases[] = {
      {"default", withStd, 0, "DEFAULT"},
      {"DeFault", withStd, 0, "DEFAULT"},
      {"abs", withStd, 0, "ABS"},
      {"nobackup", withStd, 190, "NOBACKUP"},
      {"missing", withStd, 189, nullptr},
      // A longer retention in absolute mode only stands in when nothing else qualifies.
      {nullptr, withStd, 0, "STANDARD"},
      // Only absolute ones: the last in list order, the first to arrive.
      {nullptr, onlyAbs, 0, "STANDARD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dirmc ? c.dirmc : "(none)");
    // The name is a heap string held by the block. It is freed and cleared so that the rows with
    // no DIRMC really run without a name.
    if (b->dirMC.mcName) zqvFree(b->dirMC.mcName, "test", 0);
    b->dirMC.mcName = nullptr;
    if (c.dirmc) {
      ASSERT_EQ(sys(std::string("DIRMC ") + c.dirmc), 0);
    }
    EXPECT_EQ(query(c.record), c.rc);
    const pmMgmtClass* mc = b->dirMC.mcP;
    if (!c.chosen) {
      EXPECT_EQ(mc, nullptr);
    } else {
      ASSERT_NE(mc, nullptr);
      EXPECT_STREQ(mc->name, c.chosen);
    }
    // The lookup hands out the address of the block's own slot, not a copy of it.
    EXPECT_EQ(po->psqGetOverRideMC(po, PSQ_DIR_MC), &b->dirMC);
  }
}

TEST_F(PolicyTest, ArchiveDirectoryClass) {
  // 4080 values: STANDARD 365, MCA 730, ARCHONLY 30; LONGDIR has no archive group.
  struct Case {
    const char* archmc;
    // Goes to server().funcBits. With no archive class named, bit 9 changes the choice: without it
    // the longest retention wins, 730 over 365 and 30, and with it the default class is taken if
    // it has an archive group.
    std::vector<int> bits;
    int rc;
    const char* chosen;
  } cases[] = {
      {nullptr, {}, 0, "MCA"},         // the longest retention
      {nullptr, {9}, 0, "DEFAULT"},    // the default class has an archive group
      {"mca", {9}, 0, "MCA"},          // the archive class, upper-cased
      {"nosuch", {}, 187, nullptr},    // the query goes on and says so
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archmc ? c.archmc : "(none)");
    if (b->archMC.mcName) zqvFree(b->archMC.mcName, "test", 0);
    // The name is put straight into the block, as a heap copy because the next round releases it
    // with zqvFree.
    b->archMC.mcName = c.archmc ? zqvStrdup(c.archmc, "test", 0) : nullptr;
    server().funcBits = c.bits;
    EXPECT_EQ(query(standardSet()), c.rc);
    const pmMgmtClass* mc = b->dirArchMC.mcP;
    if (!c.chosen) {
      EXPECT_EQ(mc, nullptr);
    } else {
      ASSERT_NE(mc, nullptr);
      EXPECT_STREQ(mc->name, c.chosen);
    }
    EXPECT_EQ(b->archMC.mcP, c.archmc && c.rc == 0 ? po->psqGetMC(po, "MCA", 0) : nullptr);
    // 187 does not stop the rest: the directory class is still chosen.
    ASSERT_NE(b->dirMC.mcP, nullptr);
  }
  // With the bit, and a default class without an archive group, the
  // shortest retention among the others.
  Bytes noArchDefault = cat({header("STANDARD", 1, 99), mgmtClass("STANDARD", 1, {backupCG("S", 11, 0, 30)}),
                             mgmtClass("LONG", 2, {archiveCG("S", 21, 900)}),
                             mgmtClass("SHORT", 3, {archiveCG("S", 31, 20)})});
  // The last row left "nosuch" in the block. It has to go, or the query below would end in 187
  // again.
  zqvFree(b->archMC.mcName, "test", 0);
  b->archMC.mcName = nullptr;
  server().funcBits = {9};
  ASSERT_EQ(query(noArchDefault), 0);
  ASSERT_NE(b->dirArchMC.mcP, nullptr);
  EXPECT_STREQ(b->dirArchMC.mcP->name, "SHORT");
}

// An unknown class name is no failure for an include: the query returns 0 and the name goes to the
// error log, unlike DIRMC, which gives 189. The lower-case mca finds MCA although psqGetMC
// compares exactly.
TEST_F(PolicyTest, IncludeStatementsAreBoundToTheirClasses) {
  ASSERT_EQ(sys("EXCLUDE /tmp/*"), 0);
  ASSERT_EQ(sys("INCLUDE /a/* mca"), 0);
  ASSERT_EQ(sys("INCLUDE /b/*"), 0);
  ASSERT_EQ(sys("INCLUDE /c/* NOSUCH"), 0);
  ASSERT_EQ(query(standardSet()), 0);
  std::vector<std::string> bound;
  for (OptInclExcl* e = b->fileInExList; e; e = e->nextP)
    bound.push_back(e->mcInfo.mcP ? e->mcInfo.mcP->name : "-");
  // Newest first: NOSUCH falls back to the default class; excludes bind nothing.
  EXPECT_EQ(bound, (std::vector<std::string>{"DEFAULT", "DEFAULT", "MCA", "-"}));
  EXPECT_NE(errorLog().find("NOSUCH"), std::string::npos) << errorLog();
}

TEST_F(PolicyTest, AnotherNodesSetIsKeptBesideTheOwn) {
  ASSERT_EQ(sys("INCLUDE /a/* MCA"), 0);
  ASSERT_EQ(query(standardSet()), 0);
  // Both pointers are saved to show by address that fetching another node's set neither replaces
  // nor rebinds the own one.
  const pmMgmtClass* ownDir = b->dirMC.mcP;
  const pmMgmtClass* ownInclude = b->fileInExList->mcInfo.mcP;
  ASSERT_NE(ownDir, nullptr);
  // Until one is fetched, the other-node flag gives the own set.
  EXPECT_EQ(po->psqGetPolHdr(po, 1), po->psqGetPolHdr(po, 0));

  Bytes other = cat({header("OTHERDEF", 5, 6), mgmtClass("OTHERDEF", 5, {backupCG("O", 51, 0, 1)})});
  ASSERT_EQ(query(other, "OTHERNODE"), 0);
  EXPECT_EQ(server().askedNodes.back(), "OTHERNODE");
  EXPECT_STREQ(po->psqGetPolHdr(po, 1)->defaultMCName, "OTHERDEF");
  EXPECT_STREQ(po->psqGetPolHdr(po, 0)->defaultMCName, "STANDARD");
  // The other node's set is searched by itself: the own set has an MCA, but it does not stand in.
  EXPECT_EQ(po->psqGetMC(po, "MCA", 1), nullptr);
  EXPECT_EQ(po->psqGetMC(po, "", 1)->number, 5u);
  EXPECT_EQ(b->dirMC.mcP, ownDir);
  EXPECT_EQ(b->fileInExList->mcInfo.mcP, ownInclude);

  // The own node by its NODENAME is the own set again, and the other goes.
  std::snprintf(b->machineName, sizeof b->machineName, "MINE");
  ASSERT_EQ(query(standardSet(), "MINE"), 0);
  EXPECT_EQ(server().askedNodes.back(), "MINE");
  EXPECT_EQ(po->psqGetPolHdr(po, 1), po->psqGetPolHdr(po, 0));
}

TEST_F(PolicyTest, ADisabledQueryKeepsTheSet) {
  ASSERT_EQ(query(standardSet()), 0);
  const PolicySet* before = po->psqGetPolHdr(po, 0);
  po->psqDisableQuery(po);
  // An empty record would give 183 if it were read, as the last line confirms. The 0 and the
  // single asked node show that no exchange took place.
  EXPECT_EQ(query({}), 0);
  EXPECT_EQ(po->psqGetPolHdr(po, 0), before);
  EXPECT_EQ(server().askedNodes.size(), 1u);
  po->psqEnableQuery(po);
  EXPECT_EQ(query({}), 183);
}

TEST_F(PolicyTest, AnchorSlotsFollowTheBlock) {
  EXPECT_EQ(po->psqGetOverRideMC(po, PSQ_ARCH_MC), &b->archMC);
  EXPECT_EQ(po->psqGetOverRideMC(po, PSQ_DIR_ARCH_MC), &b->dirArchMC);
  EXPECT_EQ(po->psqGetOverRideMC(po, 5), nullptr);
  ASSERT_EQ(sys("EXCLUDE.DIR /x"), 0);
  ASSERT_EQ(sys("EXCLUDE.FS /y"), 0);
  ASSERT_EQ(sys("EXCLUDE /z"), 0);
  // The object sees the lists as the option object holds them now.
  EXPECT_EQ(po->psqGetOptInclExcl(po, PSQ_FILE_INEX), b->fileInExList);
  EXPECT_EQ(po->psqGetOptDirExcl(po, PSQ_DIR_EX), b->dirExList);
  EXPECT_EQ(po->psqGetOptDirExcl(po, PSQ_FS_EX), b->fsExList);
  // PSQ_DIR_EX names a directory list, so the getter for the include-exclude lists answers null
  // instead of a pointer of the wrong type.
  EXPECT_EQ(po->psqGetOptInclExcl(po, PSQ_DIR_EX), nullptr);
  OptInclExcl* none = nullptr;
  // The setter takes the address of a list head, not the head itself, so an empty list is passed
  // as the address of a null pointer.
  po->psqSetOptInclExcl(po, PSQ_FILE_INEX, &none);
  EXPECT_EQ(po->psqGetOptInclExcl(po, PSQ_FILE_INEX), nullptr);
  po->psqPolicyObjectUpdate(po, b);
  EXPECT_EQ(po->psqGetOptInclExcl(po, PSQ_FILE_INEX), b->fileInExList);
}

// Runs without the fixture, so it has to start and clean up the core itself.
TEST(PolicyClassRecords, HeapChainsAreFreedWhole) {
  ASSERT_EQ(zqCoreInit(), 0);
  pmMgmtClass* head = nullptr;
  for (int i = 0; i < 3; ++i) {
    // The memory comes zeroed, so archiveCG and description stay null, and the free routine has to
    // accept records with such members missing.
    auto* mc = static_cast<pmMgmtClass*>(zqvCalloc(1, sizeof(pmMgmtClass), "test", 0));
    mc->name = zqvStrdup("C", "test", 0);
    mc->backupCG = static_cast<pmBackupCopyGroup*>(zqvCalloc(1, sizeof(pmBackupCopyGroup), "test", 0));
    mc->backupCG->destination = zqvStrdup("POOL", "test", 0);
    mc->next = head;
    head = mc;
  }
  optFreePMMgmtClass(head);
  optFreePMMgmtClass(nullptr);
  zqCoreCleanUp();   // the leak check of the sanitizer build sees anything left
}

}  // namespace

namespace {

TEST_F(PolicyTest, ThePolicyTraceShowsTheWholeSet) {
  ASSERT_EQ(new_TraceObject(), 0);
  FILE* f = std::tmpfile();
  trSet(f);
  trStartTracing();
  Trace[TR_POLICY] = 1;
  // BARE has no items of its own, so the trace must manage a class without description or copy
  // groups: it is expected as "Class BARE (8)".
  ASSERT_EQ(query(cat({standardSet(), mgmtClass("BARE", 8, {})})), 0);
  std::fflush(f);
  // A stream that was written to must be repositioned before it can be read.
  std::rewind(f);
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  // The trace has to let go of the stream before fclose, or later trace output would go to a
  // closed file.
  trSet(nullptr);
  std::fclose(f);
  for (const char* want : {"NODE1", "Domain STANDARD, policy set ACTIVE, activated 2024-03-14 09:26:53",
                           "Class MCA (2): MCA class; space management None", "Class BARE (8)",
                           "Backup copy group STANDARD (31): frequency 0", "mode Absolute",
                           "Archive copy group STANDARD (42): values 0 30, serialization Shared Static",
                           "dirMC is class MCA"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

}  // namespace
