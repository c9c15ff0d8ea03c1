// The terminal login callback answering each call type from a real
// pseudo-terminal, in the foreground and as a background job.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "heap.h"
#include "logincb.h"
#include "msgrepo.h"
#include "optobject.h"
#include "ptyharness.h"

namespace {

using zqpty::PtyChild;

// One call of the callback in the worker, reporting its answer and what
// it left in the record.
using Step = std::function<std::string()>;

// gated: after each report the worker waits for the test's go, so that
// what one step shows is not mixed with the next.
PtyChild::Body callbackSteps(std::vector<Step> steps, bool gated = false) {
  // The lambda copies the steps and the flag, because it is called after this function has
  // returned. A result other than 0 tells how far the worker got: 3 without an options object, 2
  // without a log directory or repository, 4 when the test's go did not come.
  return [steps, gated](const zqpty::Worker& w) {
    // In a program's order: the options exist before the repository is
    // opened, which asks them for the client type.
    zqCoreInit();
    optionObjectP = new_optionObject(0, nullptr);
    if (!optionObjectP) return 3;
    // The error log of this worker alone, removed when it ends: a log that
    // cannot be opened as named falls back to the current directory.
    struct LogDir {
      // mkdtemp writes the unique name over the six X in place, so this has to be a writable array
      // and not a pointer to a literal.
      char dir[32] = "/tmp/zqlogincbXXXXXX";
      std::string log;
      LogDir() {
        // When mkdtemp fails, log stays empty. The destructor then removes nothing, and the worker
        // ends with 2 before the repository is opened.
        if (mkdtemp(dir)) log = std::string(dir) + "/zqverror.log";
      }
      ~LogDir() {
        if (log.empty()) return;
        // The log goes first, since rmdir removes a directory only when it is empty.
        unlink(log.c_str());
        rmdir(dir);
      }
    } logDir;
    if (logDir.log.empty()) return 2;
    if (nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, logDir.log.c_str()) != 0) return 2;
    clientOptions* o = optGetOptionP(optionObjectP);
    std::snprintf(o->serverName, sizeof o->serverName, "ALPHA");
    // The expired-password step depends on this setting: its notice that the password is stored
    // for the server ALPHA is expected by a test below.
    o->passwordAccess = 1;  // GENERATE
    for (const Step& s : steps) {
      w.report(s());
      // The report goes out before the wait, so the test can read the answer, collect the step's
      // screen output and then release the next step.
      if (gated && !w.waitGo()) return 4;
    }
    return 0;
  };
}

// Each array has one byte more than the capacity told to the callback, which leaves room for the
// terminating null. All start empty, so a text reported later was either preset by the step or
// written by the callback.
struct Buffers {
  char node[LOGIN_TEXT_CAPACITY + 1] = "";
  char password[LOGIN_TEXT_CAPACITY + 1] = "";
  char newPassword[LOGIN_TEXT_CAPACITY + 1] = "";
  char contact[LOGIN_CONTACT_CAPACITY + 1] = "";
};

// Builds the line the tests compare whole, such as "rc=137 pw=", so a text left behind after a
// failure shows up as well as a wrong code.
std::string answer(int rc, const std::string& what = "") { return "rc=" + std::to_string(rc) + what; }

// The capture keeps the pointer and not the text, so preset must outlive the step; the tests pass
// string literals. A preset name is shown and accepted, while an empty one makes the callback ask.
Step login(const char* preset) {
  return [=] {
    Buffers b;
    std::snprintf(b.node, sizeof b.node, "%s", preset);
    loginStruct_t rec{};
    rec.login = {b.node, LOGIN_TEXT_CAPACITY, b.password, LOGIN_TEXT_CAPACITY, 1, nullptr};
    int rc = gsLoginCallback(LOGIN_TYPE_LOGIN, &rec);
    return answer(rc, " node=" + std::string(b.node));
  };
}

Step prompt() {
  return [] {
    Buffers b;
    loginStruct_t rec{};
    rec.prompt = {"ALPHANODE", b.password, LOGIN_TEXT_CAPACITY, nullptr};
    int rc = gsLoginCallback(LOGIN_TYPE_PASSWORD_PROMPT, &rec);
    return answer(rc, " pw=" + std::string(b.password));
  };
}

// Presets decide what is asked: with "OLD" and "" the callback asks for the new password alone,
// with "OLD" and "GIVEN" for nothing, and with two empty texts for both.
Step newPassword(const char* current, const char* wanted) {
  return [=] {
    Buffers b;
    std::snprintf(b.password, sizeof b.password, "%s", current);
    std::snprintf(b.newPassword, sizeof b.newPassword, "%s", wanted);
    loginStruct_t rec{};
    // One capacity serves both password buffers, so they must be of the same size.
    rec.newPassword = {"ALPHANODE", b.password, b.newPassword, LOGIN_TEXT_CAPACITY};
    int rc = gsLoginCallback(LOGIN_TYPE_NEW_PASSWORD, &rec);
    return answer(rc, " pw=" + std::string(b.password) + " new=" + b.newPassword);
  };
}

// Both buffers go in empty, so the old password and then the new one have to come from the
// terminal.
Step expired() {
  return [] {
    Buffers b;
    loginStruct_t rec{};
    rec.expired = {"ALPHANODE", b.password, b.newPassword, LOGIN_TEXT_CAPACITY};
    int rc = gsLoginCallback(LOGIN_TYPE_PASSWORD_EXPIRED, &rec);
    return answer(rc, " pw=" + std::string(b.password) + " new=" + b.newPassword);
  };
}

Step registration() {
  return [] {
    Buffers b;
    loginStruct_t rec{};
    // The contact text has a capacity of its own, unlike the two passwords of the other steps,
    // which share one.
    rec.registration = {"NEWNODE", b.password, LOGIN_TEXT_CAPACITY, b.contact, LOGIN_CONTACT_CAPACITY};
    int rc = gsLoginCallback(LOGIN_TYPE_REGISTRATION, &rec);
    return answer(rc, " pw=" + std::string(b.password) + " contact=" + b.contact);
  };
}

Step reason(uint16_t code) {
  return [=] {
    loginStruct_t rec{};
    // The password file's path goes along with each code, though the table of reasons expects to
    // see it for code 14.
    rec.reason = {"ALPHANODE", code, "/etc/tavo/ALPHA.PWD"};
    return answer(gsLoginCallback(LOGIN_TYPE_REASON, &rec));
  };
}

// Waits for the prompt and for echo to go off, then types the answer. (A
// prompt is shown once the read before it has ended.)
void answerHidden(PtyChild& c, const std::string& promptText, const std::string& typed) {
  // A failed ASSERT leaves this helper but not the test that called it, which then goes on to its
  // next check.
  ASSERT_TRUE(c.expect(promptText)) << zqpty::visible(c.shown());
  // Typing before echo is off would let the terminal itself print the password, and the check that
  // it was never shown would fail.
  ASSERT_TRUE(c.waitEcho(false));
  c.type(typed);
}

TEST(LoginCallback, NodeNameAndPassword) {
  // The steps run one after the other in a single worker, so the reports must be read in this same
  // order.
  PtyChild c(callbackSteps({login("ALPHANODE"), login(""), login(""), prompt(), prompt(), prompt()}));
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.report(), "rc=0 node=ALPHANODE");
  EXPECT_TRUE(c.expect("Node name: ALPHANODE"));
  ASSERT_TRUE(c.expect("Please enter the node name:"));
  c.type("myNode\n");
  EXPECT_EQ(c.report(), "rc=0 node=MYNODE");  // typed in lower case, kept in upper case
  // A name longer than the buffer is cut; the rest of its line goes too.
  ASSERT_TRUE(c.expect("Please enter the node name:"));
  // Of the 70 letters 64 are kept. Were the other six left in the input, they would answer the
  // password prompt that follows.
  c.type(std::string(70, 'n') + "\n");
  EXPECT_EQ(c.report(), "rc=0 node=" + std::string(64, 'N'));
  answerHidden(c, "password for node ALPHANODE:", "secret\n");
  EXPECT_EQ(c.report(), "rc=0 pw=SECRET");
  answerHidden(c, "password for node ALPHANODE:", "\n");
  EXPECT_EQ(c.report(), "rc=137 pw=");  // an empty answer is none
  // Ctrl-D on an empty line makes the terminal report end of input, which gives 173 where an empty
  // line gave 137.
  answerHidden(c, "password for node ALPHANODE:", "\x04");
  EXPECT_EQ(c.report(), "rc=173 pw=");  // the input ended
  EXPECT_TRUE(c.expect("QRV1839E"));
  EXPECT_EQ(c.shown().find("secret"), std::string::npos);  // never shown
}

TEST(LoginCallback, NewPasswordIsConfirmed) {
  PtyChild c(callbackSteps({newPassword("", ""), newPassword("OLD", "GIVEN"), newPassword("OLD", "")}));
  ASSERT_TRUE(c.ok());
  // The current password is asked once. The differing pair and the empty pair each bring back the
  // two questions for the new one, and the third pair is taken.
  answerHidden(c, "password for node ALPHANODE:", "old\n");
  answerHidden(c, "Please enter the new password:", "one\n");
  answerHidden(c, "Please enter the new password again:", "two\n");
  ASSERT_TRUE(c.expect("QRV1311W"));  // they differ
  answerHidden(c, "Please enter the new password:", "\n");
  answerHidden(c, "Please enter the new password again:", "\n");
  ASSERT_TRUE(c.expect("QRV1051E"));  // both empty
  answerHidden(c, "Please enter the new password:", "fresh\n");
  answerHidden(c, "Please enter the new password again:", "fresh\n");
  EXPECT_EQ(c.report(), "rc=0 pw=OLD new=FRESH");
  // Both given: nothing to ask.
  EXPECT_EQ(c.report(), "rc=0 pw=OLD new=GIVEN");
  // The input ends at the confirmation: no endless asking.
  answerHidden(c, "Please enter the new password:", "fresh\n");
  answerHidden(c, "Please enter the new password again:", "\x04");
  // The new password typed before the input ended is not handed back, while the preset current one
  // stays.
  EXPECT_EQ(c.report(), "rc=173 pw=OLD new=");
}

TEST(LoginCallback, ExpiredPasswordAndRegistration) {
  PtyChild c(callbackSteps({expired(), registration()}));
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.expect("QRV1344W"));
  ASSERT_TRUE(c.expect("stored for the server ALPHA"));  // PASSWORDACCESS GENERATE
  answerHidden(c, "password for node ALPHANODE:", "old\n");
  answerHidden(c, "Please enter the new password:", "new\n");
  answerHidden(c, "Please enter the new password again:", "new\n");
  EXPECT_EQ(c.report(), "rc=0 pw=OLD new=NEW");
  ASSERT_TRUE(c.expect("The node NEWNODE is not registered"));
  answerHidden(c, "Please choose the password of the new node:", "mine\n");
  answerHidden(c, "Please enter the new password again:", "mine\n");
  ASSERT_TRUE(c.expect("contact information"));
  // No wait for echo here, as the contact text is typed in the open. It also keeps its case,
  // unlike the password, where "mine" becomes "MINE".
  c.type("Jo Smith 555\n");
  EXPECT_EQ(c.report(), "rc=0 pw=MINE contact=Jo Smith 555");
}

TEST(LoginCallback, ReasonNotices) {
  struct Case {
    uint16_t reason;
    std::vector<std::string> shown;
  };
  // Each row pairs a reason code with texts that must all appear. Code 7 has none, and for it no
  // message number may appear at all.
  const Case cases[] = {
      {1, {"QRV1801E", "QRV1507E"}},
      {2, {"QRV1801E"}},
      {4, {"QRV1312E"}},
      {5, {"QRV1313I"}},
      {6, {"QRV1144W"}},
      {10, {"QRV1051E"}},
      {11, {"QRV1502E"}},
      {12, {"QRV1503E", "ALPHA"}},
      {13, {"QRV1507E"}},
      {14, {"QRV1834E", "/etc/tavo/ALPHA.PWD"}},
      {7, {}},
  };
  std::vector<Step> steps;
  // The steps are made from the same table that is walked below, so report and row stay in step.
  for (const Case& k : cases) steps.push_back(reason(k.reason));
  PtyChild c(callbackSteps(steps, true));
  ASSERT_TRUE(c.ok());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.reason);
    EXPECT_EQ(c.report(), "rc=0");
    // The output is read before the go; the other way round the next reason's message could be
    // counted for this one.
    std::string out = c.rest(50);
    c.go();
    for (const std::string& s : k.shown) EXPECT_NE(out.find(s), std::string::npos) << zqpty::visible(out);
    if (k.shown.empty()) {
      EXPECT_EQ(out.find("QRV"), std::string::npos) << zqpty::visible(out);
    }
  }
}

TEST(LoginCallback, SignOnAndConnectionFacts) {
  Step success = [] {
    loginStruct_t rec{};
    // The first two bytes of each date are the year, high byte first: 0x07EA is 2026. Month and
    // day follow, giving the 12/24/2026 and 12/25/2026 expected below.
    rec.success = {1, "ALPHA", "Linux", 3, 1, 0, 2, 1, {0x07, 0xEA, 12, 24, 10, 30, 0}, {0x07, 0xEA, 12, 25, 8, 0, 0}};
    return answer(gsLoginCallback(LOGIN_TYPE_SUCCESS, &rec));
  };
  Step quiet = [] {
    loginStruct_t rec{};
    rec.success = {0, "ALPHA", "Linux", 3, 1, 0, 2, 2, {}, {}};
    return answer(gsLoginCallback(LOGIN_TYPE_SUCCESS, &rec));
  };
  Step info = [] {
    loginStruct_t rec{};
    rec.info = {"ALPHA", "Linux", "Level 3.1", "12/24/2026", "Yes", "No", "ALPHANODE", "", "", ""};
    return answer(gsLoginCallback(LOGIN_TYPE_CONNECTION_INFO, &rec));
  };
  // Type 99 is none of the types used by the other steps; the callback is expected to answer 0 for
  // it.
  Step unknown = [] {
    loginStruct_t rec{};
    return answer(gsLoginCallback(99, &rec));
  };
  PtyChild c(callbackSteps({success, quiet, info, unknown}, true));
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.report(), "rc=0");
  std::string shown = c.rest(50);
  c.go();
  for (const char* s : {"Server: ALPHA (Linux)", "version 3, release 1, level 0.2", "compression is on",
                        "Server date and time: 12/24/2026", "Last access: 12/25/2026"})
    EXPECT_NE(shown.find(s), std::string::npos) << s << "\n" << zqpty::visible(shown);
  EXPECT_EQ(c.report(), "rc=0");
  EXPECT_EQ(c.rest(50).find("Server:"), std::string::npos);  // not shown
  c.go();
  EXPECT_EQ(c.report(), "rc=0");
  shown = c.rest(50);
  c.go();
  for (const char* s : {"Server name:      ALPHA", "Delete archives:  No", "Node name:        ALPHANODE",
                        "User name:        root"})
    EXPECT_NE(shown.find(s), std::string::npos) << s << "\n" << zqpty::visible(shown);
  EXPECT_EQ(c.report(), "rc=0");
  // A gated worker waits after its last report too, so this go is needed for it to leave the loop
  // and return 0.
  c.go();
}

TEST(LoginCallback, InTheBackgroundNothingIsAsked) {
  PtyChild c(callbackSteps({prompt(), newPassword("OLD", ""), registration(), reason(10), expired()}),
             zqpty::Options().background());
  ASSERT_TRUE(c.ok());
  // The background answers 137, the same code as an empty answer in the foreground, and does so
  // without anything being typed.
  EXPECT_EQ(c.report(), "rc=137 pw=");
  EXPECT_EQ(c.report(), "rc=137 pw=OLD new=");
  EXPECT_EQ(c.report(), "rc=137 pw= contact=");
  // The notice for code 10 still answers 0, but its QRV1051E, which the foreground test requires,
  // must be missing from the output.
  EXPECT_EQ(c.report(), "rc=0");
  EXPECT_EQ(c.report(), "rc=137 pw= new=");
  std::string shown = c.rest(50);
  for (const char* never : {"password for node", "Please enter the new password", "QRV1051E"})
    EXPECT_EQ(shown.find(never), std::string::npos) << never << "\n" << zqpty::visible(shown);
  // Echo still on shows that none of the calls left the terminal switched for a hidden answer.
  EXPECT_TRUE(c.echoOn());
}

}  // namespace
