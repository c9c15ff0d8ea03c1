// The library's login callback: the handle's password copy where the
// sign-on asks for one, and a refusal wherever a person would be asked.
#include <gtest/gtest.h>

#include <cstring>

#include "anchorfixture.h"
#include "heap.h"
#include "login.h"
#include "logon.h"
#include "zqtypes.h"

namespace {

// Works on the anchor a from the base fixture. The callback finds the handle through the client
// pointer in the record, so each test decides what it sees by setting or clearing the password on
// a.
class LoginCallback : public AnchorTest {
 protected:
  // Overwrites the pointer without freeing it, so call it only while the password is null. The
  // extra byte is for the terminator.
  void givePassword(const char* text) {
    a->info->password = static_cast<char*>(zqvCalloc(1, ZQV_PASSWORD_MAX + 1, __FILE__, __LINE__));
    std::strcpy(a->info->password, text);
  }
};

TEST_F(LoginCallback, GivesTheHandlesPasswordAndNeverPrompts) {
  struct Case {
    unsigned type;
    bool withCopy;
    int rc;
    const char* password;  // what the record's buffer holds afterwards
  } cases[] = {
      {LOGIN_TYPE_LOGIN, true, 0, "Given1"},
      {LOGIN_TYPE_LOGIN, false, 0, "option"},  // the options' password stays
      {LOGIN_TYPE_PASSWORD_PROMPT, true, 0, "Given1"},
      {LOGIN_TYPE_PASSWORD_PROMPT, false, RC_AUTH_FAILED, "option"},
      {LOGIN_TYPE_PASSWORD_EXPIRED, true, RC_SIGNON_EXPIRED, "option"},
      {LOGIN_TYPE_REGISTRATION, true, RC_SIGNON_NODE_UNKNOWN, "option"},
      {LOGIN_TYPE_NEW_PASSWORD, true, 0, "option"},
      {LOGIN_TYPE_REASON, true, 0, "option"},
      {LOGIN_TYPE_SUCCESS, true, 0, "option"},
      {LOGIN_TYPE_CONNECTION_INFO, true, 0, "option"},
      {99, true, 0, "option"},
  };
  // The handle carries over from case to case; the copy is made or freed only when a case differs
  // from the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << (c.withCopy ? " with" : " without") << " a copy");
    if (c.withCopy && !a->info->password) givePassword("Given1");
    if (!c.withCopy && a->info->password) {
      zqvFree(a->info->password, __FILE__, __LINE__);
      a->info->password = nullptr;
    }
    // Starts with a known text, so a case that expects "option" proves the callback left the
    // buffer alone.
    char buffer[LOGIN_TEXT_CAPACITY + 1] = "option";
    char fresh[LOGIN_TEXT_CAPACITY + 1] = "";
    loginStruct_t rec{};
    switch (c.type) {
      case LOGIN_TYPE_LOGIN:
        rec.login = {nullptr, LOGIN_TEXT_CAPACITY, buffer, LOGIN_TEXT_CAPACITY, 1, a};
        break;
      case LOGIN_TYPE_PASSWORD_PROMPT:
        rec.prompt = {"NODE1", buffer, LOGIN_TEXT_CAPACITY, a};
        break;
      case LOGIN_TYPE_PASSWORD_EXPIRED:
      case LOGIN_TYPE_NEW_PASSWORD:
        rec.expired = {"NODE1", buffer, fresh, LOGIN_TEXT_CAPACITY};
        break;
      // The remaining types, 99 among them, pass a zeroed record.
      default: break;
    }
    EXPECT_EQ(gsLoginCallback(c.type, &rec), c.rc);
    EXPECT_STREQ(buffer, c.password);
    EXPECT_STREQ(fresh, "");
  }
  // A record whose client pointer is no live handle gets nothing.
  char buffer[LOGIN_TEXT_CAPACITY + 1] = "";
  loginStruct_t rec{};
  // The handle still holds a copy after the last case, so the refusal comes from the pointer and
  // not from a missing password.
  rec.prompt = {"NODE1", buffer, LOGIN_TEXT_CAPACITY, &rec};
  EXPECT_EQ(gsLoginCallback(LOGIN_TYPE_PASSWORD_PROMPT, &rec), RC_AUTH_FAILED);
  EXPECT_EQ(gsLoginCallback(LOGIN_TYPE_LOGIN, nullptr), 0);
}

}  // namespace
