// zqvadmc as a process against the stand-in: batch commands and their exit
// status, console and mount output, command scripts with continuation,
// macros, arguments and redirection, and a terminal session with its
// password prompt and confirmations.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <tuple>

#include <string>
#include <vector>

#include "admclient.h"
#include "ptyharness.h"

namespace {

using admtest::Client;
using admtest::occurrences;

class Zqvadmc : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stand-in closes by reset: an orderly close would cost the
    // client its transport's grace for an empty read.
    srv = admtest::startStandIn(port, {"--close-form", "rst"});
    // A fatal failure here keeps the test body from running, so tests may use srv and client
    // without checking them. The client comes last because it needs the port set by the start.
    ASSERT_TRUE(srv) << "no stand-in";
    client = std::make_unique<Client>(port);
  }
  // Takes the arguments by value, since the sign-on options are put in front of them, ahead of the
  // command words. The result is the exit status.
  int batch(std::vector<std::string> args) {
    args.insert(args.begin(), {"-id=admin", "-password=secret"});
    return client->run(args);
  }
  // The commands the stand-in received, as its log shows them.
  std::vector<std::string> commands() {
    // Each entry is the command and its commit flag, such as "query node alpha|1", in the order of
    // the log. What the client handles itself, such as quit or macro, makes no entry.
    std::vector<std::string> out;
    for (const auto& l : srv->log())
      if (l.is("in", "AdmCmd")) out.push_back(l.get("command") + "|" + l.get("commit"));
    return out;
  }
  int port = 0;
  // Declared before client, so it is destroyed after it.
  std::unique_ptr<zqtest::StandIn> srv;
  std::unique_ptr<Client> client;
};

TEST_F(Zqvadmc, BatchCommandsEndWithTheirReturnCode) {
  struct Case {
    std::vector<std::string> args;
    int rc;
    const char* shown;
  } cases[] = {
      {{"query", "node"}, 0, "ALPHA            setup"},
      {{"query", "node", "nosuch"}, 11, "QRE2034E (Session: 2034, Origin: QUERY) QUERY NODE: no match was found."},
      {{"frobnicate"}, 3, "QRV8001E The command ended with return code 3."},
      // Two text records without a line break between them make one line.
      {{"echo", "Hello", "World"}, 0, "\nHello World\n"},
      {{"-displaymode=list", "query", "admin"}, 0, "Administrator Name: ADMIN\n  Password Expired: No\n"},
      {{"-commadelimited", "query", "admin"}, 0, "\nADMIN,No\n"},
      {{"register", "node", "beta", "pw2"}, 0, "QRV8003I 1 objects were affected."},
      {{"query", "status"}, 0, "Status of the server"},
  };
  // The cases share one server, so a node registered by one case is still there for those after
  // it.
  for (const Case& c : cases) {
    EXPECT_EQ(batch(c.args), c.rc) << c.args.back();
    std::string out = client->output();
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    // The summary line must name the same code as the exit status, for example 11 for the query
    // without a match.
    EXPECT_NE(out.find("QRV8002I The highest return code was " + std::to_string(c.rc)), std::string::npos) << out;
  }
  // The answers ran over verbs of 50 bytes.
  EXPECT_GT(zqtest::count(srv->log(), "out", "AdmCmdResp"), zqtest::count(srv->log(), "in", "AdmCmd"));
}

TEST_F(Zqvadmc, CommandLineMistakes) {
  struct Case {
    std::vector<std::string> args;
    int rc;
    const char* shown;
  } cases[] = {
      {{"-password=secret", "query", "node"}, 11, "QRV8019E"},
      {{"-id=admin", "-nosuchoption", "query", "node"}, 9, "QRV8017E Argument 2 is not an option"},
      {{"-id=admin", "-consolemode", "query", "node"}, 10, "QRV8018E"},
      // Refused passwords and help requests say so, each on a line of its own.
      {{"-id=admin", "-password=wrong", "query", "node"},
       137,
       "\nQRV1025E The password was not accepted: authentication failed.\nQRV8023E"},
      {{"--help"}, 9, "QRV8017E Argument 1 is not an option this client takes: --help\nQRV1163I zqvadmc sends HELP"},
  };
  for (const Case& c : cases) {
    // Called directly rather than through batch, because the cases leave out or spoil the sign-on
    // options themselves.
    EXPECT_EQ(client->run(c.args), c.rc);
    EXPECT_NE(client->output().find(c.shown), std::string::npos) << client->output();
  }
  // Counted over all the cases: neither the option mistakes nor the refused password let a command
  // reach the server.
  EXPECT_EQ(zqtest::count(srv->log(), "in", "AdmCmd"), 0u);
}

// Nothing listens at the port: the program names the server, its address
// and port and the system's reason once, on a line of its own.
TEST(ZqvadmcAlone, AServerThatCannotBeReachedIsNamedWithTheReason) {
  int port = zqtest::unusedPort();
  ASSERT_GT(port, 0);
  Client client(port);
  // The minus binds before the mask, so this is the low byte of -50: 256 - 50 = 206, all that an
  // exit status can carry.
  EXPECT_EQ(client.run({"-id=admin", "-password=secret", "query", "node"}), -50 & 0xFF);
  std::string out = client.output();
  std::string line = "QRV1017E The connection to the server STANDIN at 127.0.0.1 port " + std::to_string(port) +
                     " failed: Connection refused.\n";
  EXPECT_EQ(occurrences(out, line), 1u) << out;
  // The line ends in its own line break, so this finds QRV8023E only at the start of the very next
  // line.
  EXPECT_NE(out.find(line + "QRV8023E"), std::string::npos) << out;
}

TEST_F(Zqvadmc, ConsoleAndMountModesShowTheServersOutputUntilItEnds) {
  for (auto [mode, type, first] : {std::tuple{"-consolemode", "6", "QRE0405I (Session: 1, Origin: CONSOLE) Console started."},
                                   std::tuple{"-mountmode", "10", "QRE8300I (Session: 1, Origin: MOUNT) Mount VOL001"}}) {
    int rc = client->run({"-id=admin", "-password=secret", mode});
    std::string out = client->output();
    EXPECT_NE(out.find(first), std::string::npos) << out;
    // A message without an identifier has blanks in its place.
    EXPECT_NE(out.find("         (Session: 2, Origin: CONSOLE) The stand-in has no more to say."), std::string::npos);
    // The stand-in closed the session: the program ends with that code.
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("QRV8064E"), std::string::npos) << out;
    // The second mode finds the first mode's SignOn still in the log, so the search is for any
    // SignOn of the wanted type, not for the first one.
    bool signedOn = false;
    for (const auto& l : srv->log())
      if (l.is("in", "SignOn") && l.get("type") == type) signedOn = true;
    EXPECT_TRUE(signedOn) << mode;
  }
}

TEST_F(Zqvadmc, ScriptsJoinLinesAndRedirectOutput) {
  std::string out1 = client->file("out1.txt").string();
  // A hyphen at the end of a line continues the command on the next. The C++ escapes leave one
  // backslash before the > in the last echo, which makes it text instead of a redirection.
  std::string script =
      "query -\n"
      "   node -\n"
      "   alpha\n"
      "echo \"quoted text \" -\n"
      "\"joined\"\n"
      "query node > " + out1 + "\n"
      "query admin >> " + out1 + "\n"
      "echo a \\> b\n"
      "quit\n";
  EXPECT_EQ(client->run({"-id=admin", "-password=secret"}, script), 0);
  std::string out = client->output();
  auto sent = commands();
  // Five commands come from nine script lines: the first three lines join to one, the next two to
  // another, and quit is not sent.
  ASSERT_EQ(sent.size(), 5u) << out;
  EXPECT_EQ(sent[0], "query node alpha|1");
  // The blank before "joined" is the one inside the first pair of quotes; the blanks and the line
  // break between the two quoted pieces are dropped.
  EXPECT_EQ(sent[1], "echo quoted text joined|1");
  EXPECT_EQ(sent[4], "echo a > b|1");
  EXPECT_NE(out.find("quoted text joined"), std::string::npos);
  EXPECT_NE(out.find("a > b"), std::string::npos);
  // Both names must be in the file: had >> replaced the contents instead of adding to them, ALPHA
  // would be gone.
  std::string file = admtest::slurp(out1);
  EXPECT_NE(file.find("ALPHA"), std::string::npos) << file;
  EXPECT_NE(file.find("ADMIN"), std::string::npos) << file;
  EXPECT_EQ(occurrences(out, "QRV8002I"), 1u);
  // The same position from both ends means the text does not occur twice, so the redirected query
  // left no copy on the screen.
  EXPECT_EQ(out.find("ALPHA            setup"), out.rfind("ALPHA            setup")) << "only the first query on the screen";
  EXPECT_FALSE(std::filesystem::exists(client->file("b")));
}

TEST_F(Zqvadmc, MacrosNestToTheLimitAndTakeArguments) {
  // Each macro ends by calling the next, and m11 names an m12 that is never written. m1 shows the
  // arguments and m10 shows that the tenth level still runs.
  for (int k = 1; k <= 11; k++) {
    std::string body = k == 1 ? "echo %1 and %2\n" : "";
    if (k == 10) body += "echo deep /* a comment */\n";
    body += "macro " + client->file("m" + std::to_string(k + 1) + ".mac").string() + "\n";
    admtest::spit(client->file("m" + std::to_string(k) + ".mac"), body);
  }
  std::string script = "macro " + client->file("m1.mac").string() + " first\nquery admin\nquit\n";
  // The query after the failed macro succeeds, yet the exit status stays at 16, the highest code
  // of the session.
  EXPECT_EQ(client->run({"-id=admin", "-password=secret"}, script), 16);
  std::string out = client->output();
  EXPECT_NE(out.find("first and\n"), std::string::npos) << out;
  EXPECT_NE(out.find("deep\n"), std::string::npos) << out;
  EXPECT_NE(out.find("QRV1145E"), std::string::npos) << out;
  EXPECT_NE(out.find("QRV8029W"), std::string::npos) << out;
  auto sent = commands();
  // The echoes, the rollback after the failure, and the query read from
  // standard input again.
  ASSERT_EQ(sent.size(), 4u) << out;
  // Only one argument was given, so %2 becomes nothing. The commit flag is 0 inside a macro, while
  // the query from standard input below carries 1.
  EXPECT_EQ(sent[0], "echo first and|0");
  EXPECT_EQ(sent[1], "echo deep|0");
  // One rollback serves the whole nest, not one for each level left.
  EXPECT_EQ(sent[2], "ROLLBACK|0");
  EXPECT_EQ(sent[3], "query admin|1");
}

TEST_F(Zqvadmc, AMacroCommitsItsWorkUnlessItFails) {
  admtest::spit(client->file("good.mac"), "register node gamma pw3\n");
  admtest::spit(client->file("bad.mac"), "register node delta pw4\nfrobnicate\n");
  // There is no quit here, so the session ends at the end of the input.
  std::string script = "macro " + client->file("good.mac").string() + "\nmacro " + client->file("bad.mac").string() +
                       "\nquery node gamma\nquery node delta\n";
  // The unknown command gives 3 and the query for delta gives 11; the higher one is the exit
  // status.
  EXPECT_EQ(client->run({"-id=admin", "-password=secret"}, script), 11);
  auto sent = commands();
  ASSERT_EQ(sent.size(), 8u) << client->output();
  EXPECT_EQ(sent[0], "register node gamma ********|0");
  EXPECT_EQ(sent[1], "COMMIT|1");
  EXPECT_EQ(sent[2], "register node delta ********|0");
  EXPECT_EQ(sent[4], "ROLLBACK|0");
  // Sent at the end of input without quit, after the two queries; the scripts that end in quit
  // send no such rollback.
  EXPECT_EQ(sent[7], "ROLLBACK|1");
  std::string out = client->output();
  EXPECT_NE(out.find("GAMMA"), std::string::npos);
  EXPECT_NE(out.find("QRE2034E"), std::string::npos) << "delta was rolled back";
}

TEST_F(Zqvadmc, PasswordsAreMaskedInEchoAndTrace) {
  std::string trace = client->file("trace.out").string();
  EXPECT_EQ(batch({"-echoall", "-traceflags=verbadmin", "-tracefile=" + trace, "update", "admin", "admin", "newsecret"}),
            0);
  std::string out = client->output(), traced = admtest::slurp(trace);
  EXPECT_NE(out.find("update admin admin ********"), std::string::npos) << out;
  EXPECT_NE(traced.find("cuAdmCmd:  update admin admin ********"), std::string::npos) << traced;
  // The whole of both texts is searched, so the password may not turn up in any other line either.
  for (const std::string& s : {out, traced}) EXPECT_EQ(s.find("newsecret"), std::string::npos) << s;
}

// On a terminal: the password asked for without echo, a confirmation
// answered no and then yes, the password overwritten in the arguments.
TEST_F(Zqvadmc, TerminalSessionAsksAndConfirms) {
  std::string dir = client->dir.string();
  // This body runs in the child, so the environment set here does not touch the test process.
  // execv returns only when it fails, and 127 then becomes the result.
  zqpty::PtyChild term([&](const zqpty::Worker&) {
    setenv("ZQV_DIR", dir.c_str(), 1);
    setenv("ZQV_CONFIG", (dir + "/zqv.opt").c_str(), 1);
    std::string prog = ZQVADMC;
    char a0[] = "zqvadmc", a1[] = "-id=admin";
    char* argv[] = {a0, a1, nullptr};
    execv(prog.c_str(), argv);
    return 127;
  });
  ASSERT_TRUE(term.ok());
  ASSERT_TRUE(term.expect("Enter your password:")) << term.rest();
  // The prompt may show before echo is off. Typing earlier could put the password on the screen.
  ASSERT_TRUE(term.waitEcho(false));
  term.type("secret\n");
  ASSERT_TRUE(term.expect("zqvadmc> ")) << term.rest();
  term.type("remove node alpha\n");
  ASSERT_TRUE(term.expect("Do you want to go on?")) << term.rest();
  term.type("n\n");
  ASSERT_TRUE(term.expect("zqvadmc> ")) << term.rest();
  // The node must still be listed, which shows that the answer n removed nothing.
  term.type("query node alpha\n");
  ASSERT_TRUE(term.expect("ALPHA")) << term.rest();
  term.type("remove node alpha\n");
  ASSERT_TRUE(term.expect("Do you want to go on?")) << term.rest();
  term.type("y\n");
  ASSERT_TRUE(term.expect("was removed")) << term.rest();
  ASSERT_TRUE(term.expect("zqvadmc> ")) << term.rest();
  term.type("quit\n");
  EXPECT_EQ(term.wait(10000), 0) << term.rest();
  std::vector<std::string> confirms;
  for (const auto& l : srv->log())
    if (l.is("in", "AdmCmd") && l.get("command").rfind("remove", 0) == 0) confirms.push_back(l.get("confirm"));
  // Each remove first goes out with confirm 1, which brings the question. The answer n sends
  // nothing more; y sends the command again with 0. Two removals thus make three verbs.
  EXPECT_EQ(confirms, (std::vector<std::string>{"1", "1", "0"}));
}

TEST_F(Zqvadmc, PasswordArgumentIsOverwritten) {
  // A pipe as standard input keeps the client waiting for a command, so its arguments can be read
  // while it runs.
  std::string fifo = client->file("in").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  pid_t pid = client->start({"-id=admin", "-password=secret"}, fifo);
  // This open blocks until the pipe has a reader.
  int w = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(w, 0);
  // By the time the verdict is out the client has used its password, so the arguments are looked
  // at only after the sign-on.
  ASSERT_TRUE(srv->waitFor([](const auto& log) { return zqtest::count(log, "out", "AuthResult") == 1; }, 10000));
  std::string cmdline = admtest::slurp("/proc/" + std::to_string(pid) + "/cmdline");
  EXPECT_EQ(cmdline.find("secret"), std::string::npos);
  // The six asterisks match the six letters of the password, so the argument keeps its length.
  EXPECT_NE(cmdline.find("-password=******"), std::string::npos) << cmdline;
  ASSERT_EQ(write(w, "quit\n", 5), 5);
  close(w);
  EXPECT_EQ(Client::finish(pid), 0);
}

}  // namespace
