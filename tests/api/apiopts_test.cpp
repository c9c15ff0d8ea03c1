// The option string: the library's own keywords, quotes, yes/no words,
// lengths at and past their limits, unknown keywords, the error record,
// and the password masked wherever the string is shown.
#include <gtest/gtest.h>

#include <string>

#include "apiopts.h"
#include "clientoptions.h"
#include "heap.h"
#include "optfiles.h"
#include "optobject.h"

namespace {

class OptString : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(zqCoreInit(), 0);
    obj = new_optionObject(ctCLAPI, nullptr);
    ASSERT_NE(obj, nullptr);
    optionObjectP = obj;
    // As after the user options file, which the string follows.
    optSetValidMode(obj, VALID_USER);
    err = new_optError();
    ASSERT_NE(err, nullptr);
  }
  void TearDown() override {
    delete_optError(err);
    delete_optionObject(obj);
    optionObjectP = nullptr;
    zqCoreCleanUp();
  }
  clientOptions* o() { return obj->optP; }
  optionObject* obj = nullptr;
  optError* err = nullptr;
};

TEST_F(OptString, KeywordsValuesAndLimits) {
  const std::string n63(63, 'n'), n64(64, 'n');
  struct Case {
    std::string text;
    int rc;
    std::string fromNode, fromOwner;
    int fastQuery, wildcard, e2a;
    std::string token;  // of a refused string
  } cases[] = {
      {"-FROMNODE=nodeb -FASTQUERYBACKUP=yes", 0, "nodeb", "", 1, 2, 2, ""},
      {"-fromnode=nodeb", 0, "nodeb", "", 2, 2, 2, ""},
      {"   -FROMNODE=n1     -E2AOBJNAME=YES   ", 0, "n1", "", 2, 2, 1, ""},
      {"-ALLOWWILDCARDCH=YES -ALLOWWILDCARDCH=no", 0, "", "", 2, 2, 2, ""},
      {"-FROMOWNER='a b'", 0, "", "a b", 2, 2, 2, ""},
      {"-FROMOWNER=\"a b\" -FASTQUERYBACKUP=NO", 0, "", "a b", 2, 2, 2, ""},
      {"-FROMNODE=" + n63, 0, n63, "", 2, 2, 2, ""},
      {"", 0, "", "", 2, 2, 2, ""},
      {"-FASTQUERYBACKUP=Yes", OPT_RC_INVALID, "", "", 2, 2, 2, "FASTQUERYBACKUP"},
      {"-E2AOBJNAME", OPT_RC_INVALID, "", "", 2, 2, 2, "E2AOBJNAME"},
      {"FROMNODE=x", OPT_RC_INVALID, "", "", 2, 2, 2, "ROMNODE"},
      {"-FROMNODE=" + n64, OPT_RC_INVALID, "", "", 2, 2, 2, "FROMNODE"},
      {"-FROMOWNER='" + n63 + "'", 0, "", n63, 2, 2, 2, ""},
      {"-FROMOWNER=" + n64, OPT_RC_INVALID, "", "", 2, 2, 2, "FROMOWNER"},
      {"-FROMNODE=", OPT_RC_INVALID, "", "", 2, 2, 2, "FROMNODE"},
      // Without quotes the blank ends the value; "b" is read as a keyword.
      {"-FROMOWNER=a b", OPT_RC_INVALID, "", "a", 2, 2, 2, ""},
      {"-BOGUS=1", OPT_RC_INVALID, "", "", 2, 2, 2, "BOGUS"},
      // The string stops at its first bad option; those before it stay set.
      {"-FROMNODE=a -BOGUS=1 -FROMOWNER=b", OPT_RC_INVALID, "a", "", 2, 2, 2, "BOGUS"},
      {"-FROMOWNER='a b", 177, "", "", 2, 2, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    o()->fromNode[0] = o()->fromOwner[0] = '\0';
    o()->fastQueryBackup = o()->allowWildcardCh = o()->e2aObjName = 2;
    optErrorReset(err);
    EXPECT_EQ(ParseOptString(obj, c.text.c_str(), err), c.rc);
    EXPECT_EQ(o()->fromNode, c.fromNode);
    EXPECT_EQ(o()->fromOwner, c.fromOwner);
    EXPECT_EQ(o()->fastQueryBackup, c.fastQuery);
    EXPECT_EQ(o()->allowWildcardCh, c.wildcard);
    EXPECT_EQ(o()->e2aObjName, c.e2a);
    if (c.rc == OPT_RC_INVALID) {
      EXPECT_EQ(err->lineNumber, 1);
      EXPECT_EQ(std::string(err->line), c.text);
      EXPECT_EQ(std::string(err->token), c.token);
    } else {
      EXPECT_EQ(err->line[0], '\0') << "nothing recorded";
    }
  }
}

TEST_F(OptString, OtherKeywordsAreCheckedAsClientOptionsFileLines) {
  o()->compressal = 1;
  EXPECT_EQ(ParseOptString(obj, "-COMPRESSALWAYS=no -SERVERNAME=other", err), 0);
  EXPECT_EQ(o()->compressal, 0);
  EXPECT_STREQ(o()->serverName, "OTHER");
  EXPECT_EQ(ParseOptString(obj, "-COMPRESSALWAYS=maybe", err), OPT_RC_INVALID);
  EXPECT_STREQ(err->token, "COMPRESSALWAYS");
  // The system options file's own options are not taken here: that file,
  // read after the string, would set them again.
  EXPECT_EQ(ParseOptString(obj, "-TCPPORT=1600", err), OPT_RC_INVALID);
  EXPECT_STREQ(err->token, "TCPPORT");
}

TEST_F(OptString, PasswordValuesAreMasked) {
  struct Case {
    const char *text, *shown;
  } cases[] = {
      {"-PASSWORD=secret", "-PASSWORD=********"},
      {"  -pas=secret   -FROMNODE=x ", "  -pas=********   -FROMNODE=x "},
      {"-PASSWORD='two words' -X=1", "-PASSWORD=******** -X=1"},
      {"-PASSWORDACCESS=generate -FROMNODE=PASSWORD=x", "-PASSWORDACCESS=generate -FROMNODE=PASSWORD=x"},
      {"-PASSWORD", "-PASSWORD"},
      // The value written apart from its keyword, as in an options file.
      {"-PASSWORD secret -FROMNODE=x", "-PASSWORD ******** -FROMNODE=x"},
      {"-PASSWORD= secret", "-PASSWORD= ********"},
      {"-PASSWORD -PASSWORD -x", "-PASSWORD ******** -x"},
      {"-pas 'two words'", "-pas ********"},
      // A quote that ends the value ends the token too: what follows at once
      // is the next option, and stays so in the masked string.
      {"-pas=\"two words\"-FROMNODE=x", "-pas=\"********\"-FROMNODE=x"},
      // A quote opened before the '=' holds the rest of the token.
      {"'PASSWORD=se cret' -pas=x", "'PASSWORD=********' -pas=********"},
      {"'PASSWORD=se cret -pas=x", "'PASSWORD=********"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(apiMaskOptionString(c.text), c.shown) << c.text;
    EXPECT_EQ(apiMaskOptionString(c.shown), c.shown) << c.text;
  }

  // A value written apart is the token that fails: neither the line nor
  // the token shows it.
  for (const char* apart : {"-PASSWORD secret99", "-PASSWORD= secret99"}) {
    optErrorReset(err);
    EXPECT_EQ(ParseOptString(obj, apart, err), OPT_RC_INVALID) << apart;
    EXPECT_EQ(std::string(err->line).find("ecret"), std::string::npos) << err->line;
    EXPECT_STREQ(err->token, "********");
  }
  optErrorReset(err);
  // The error record shows the string as masked.
  EXPECT_EQ(ParseOptString(obj, "-PASSWORD=secret99 -BOGUS=1", err), OPT_RC_INVALID);
  EXPECT_STREQ(err->line, "-PASSWORD=******** -BOGUS=1");
}

}  // namespace
