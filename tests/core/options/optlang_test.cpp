/*
 * Checks the word lookups of the language table directly, then the LANGUAGE option built on them.
 * The first two tests pass writable buffers to the lookup functions and read the results back
 * through out parameters. The fixture test sets b->zq_dir first, because the stored repository
 * path starts with it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "optfixture.h"
#include "optlang.h"

namespace {

TEST(Languages, WordsTranslateToAbbreviations) {
  const struct {
    const char* word;
    int allowUnknown;
    int rc;
    const char* abbrev;
  } cases[] = {
      {"french", 0, 0, "fra"},
      {"GERMAN", 0, 0, "deu"},
      {"bportuguese", 0, 0, "ptb"},
      {"ameng", 0, 0, "ameng"},
      {"fra", 0, OPT_RC_INVALID, ""},
      {"klingon", 1, 0, "ameng"},
      {"", 0, OPT_RC_INVALID, ""},
  };
  for (const auto& c : cases) {
    char word[64], abbrev[26];
    strcpy(word, c.word);
    // Filling the buffer with x proves that a refused word such as "fra" still writes an empty
    // string.
    memset(abbrev, 'x', sizeof(abbrev));
    EXPECT_EQ(optLangToken2Abbrev(word, abbrev, c.allowUnknown), c.rc) << c.word;
    EXPECT_STREQ(abbrev, c.abbrev) << c.word;
  }
  char abbrev[26];
  EXPECT_EQ(optLangToken2Abbrev(nullptr, abbrev, 0), RC_BAD_ARG);
}

TEST(Languages, AbbreviationsSelectALanguageId) {
  char a[27];
  int id = -1;
  strcpy(a, "JAPAN");
  EXPECT_EQ(optLangAbbrev2Radio(a, &id, 0), 0);
  EXPECT_EQ(id, 6);
  strcpy(a, "japanese");
  EXPECT_EQ(optLangAbbrev2Radio(a, &id, 0), OPT_RC_INVALID);
  // The id was 6 from JAPAN, so a refusal resets it to 0 instead of leaving it.
  EXPECT_EQ(id, 0);
  strcpy(a, "xx");
  EXPECT_EQ(optLangAbbrev2Radio(a, &id, 1), 0);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(optLangAbbrev2Radio(nullptr, &id, 1), RC_BAD_ARG);
}

using LanguageOption = OptionTest;

TEST_F(LanguageOption, StoresAbbreviationAndRepositoryPath) {
  strcpy(b->zq_dir, "/opt/x");
  EXPECT_EQ(inMode(VALID_USER, "LANGUAGE French"), 0);
  EXPECT_STREQ(b->langAbbrev, "fra");
  EXPECT_STREQ(b->language, "/opt/x/zqcfra.txt");
  EXPECT_EQ(sourceOf(242), SRC_FILE);
  EXPECT_EQ(inMode(VALID_USER, "LANGUAGE fra"), OPT_RC_INVALID);
  EXPECT_EQ(inMode(VALID_USER, "LANGUAGE 'german"), OPT_RC_BAD_QUOTES);
  EXPECT_EQ(inMode(VALID_SYSTEM, "LANGUAGE german"), OPT_RC_INVALID);
  EXPECT_STREQ(b->language, "/opt/x/zqcfra.txt");
  // With an empty directory the path is the bare file name, without a leading slash.
  b->zq_dir[0] = '\0';
  EXPECT_EQ(inMode(VALID_USER, "LANG \"spanish\""), 0);
  EXPECT_STREQ(b->language, "zqcesp.txt");
}

}  // namespace
