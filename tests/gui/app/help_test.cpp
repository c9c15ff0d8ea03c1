// The online help: the locale from LANG, the help volume's key and text
// files (good, damaged and missing), sections shown by resource name, the
// redirection, the remembered divider, and the BOOKS command started as
// its own words without a shell.
#include "windowfixture.h"

#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <string>
#include <vector>

#include "connectioninfo.h"
#include "filespacedeletedialog.h"
#include "filesystemtree.h"
#include "filterengine.h"
#include "finddialog.h"
#include "findresults.h"
#include "identity.h"
#include "help.h"
#include "logindialogs.h"
#include "motiflist.h"
#include "motifpanedform.h"
#include "objinformation.h"
#include "optobject.h"
#include "policyinfo.h"
#include "preferenceserror.h"
#include "setuser.h"

namespace {

// LANG as a test sets it, put back afterwards.
class Lang {
 public:
  explicit Lang(const char* value) {
    // The value is copied, because the pointer from getenv need not survive the setenv below. The
    // flag keeps an unset LANG apart from an empty one.
    if (const char* old = std::getenv("LANG")) saved = old, had = true;
    if (value) setenv("LANG", value, 1);
    else unsetenv("LANG");
  }
  ~Lang() {
    if (had) setenv("LANG", saved.c_str(), 1);
    else unsetenv("LANG");
  }

 private:
  std::string saved;
  bool had = false;
};

TEST(HelpLocale, FromLang) {
  // A known language alone gets its country ("pt" gives "pt_BR"), a suffix from the dot on is
  // dropped, and an unknown name such as "xx" stays. The locale becomes a directory in the
  // volume's path, so names with a slash or ".." fall back to "en_US".
  const struct {
    const char* lang;
    const char* locale;
  } cases[] = {{"de", "de_DE"},       {"de_DE.ISO8859-1", "de_DE"}, {"xx", "xx"},       {nullptr, "en_US"},
               {"pt", "pt_BR"},       {"C", "C"},                   {"../..", "en_US"}, {"a/b.UTF-8", "en_US"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang ? c.lang : "(unset)");
    // Declared before the help object, so LANG is set when that is built and put back only after
    // it is gone.
    Lang lang(c.lang);
    DUnxHelp h("%s/zqvhelp", nullptr);
    EXPECT_STREQ(h.locale(), c.locale);
  }
}

TEST(HelpKeyLine, ParsesTheThreeNumbersAndTheTitle) {
  // A key line holds the text line, RES with the section number, the level and the title.
  // "12:RES100:1: Backing up\n" gives 12, 100, 1 and "Backing up", without the leading blank and
  // the line end. An empty title is accepted; a level of zero is not.
  const struct {
    const char* line;
    bool ok;
    unsigned lineNo, res;
    int level;
    const char* title;
  } cases[] = {
      {"12:RES100:1: Backing up\n", true, 12, 100, 1, "Backing up"},
      {"3:RES30011:2:Getting started\r\n", true, 3, 30011, 2, "Getting started"},
      {"7:RES5:3: \n", true, 7, 5, 3, ""},
      {"12:RES100: missing level\n", false, 0, 0, 0, nullptr},
      {"x:RES1:1: no line\n", false, 0, 0, 0, nullptr},
      {"12:res100:1: lower case\n", false, 0, 0, 0, nullptr},
      {"-4:RES1:1: negative line\n", false, 0, 0, 0, nullptr},
      {"4:RES1:0: level zero\n", false, 0, 0, 0, nullptr},
      {"99999999999:RES1:1: too large\n", false, 0, 0, 0, nullptr},
      {"", false, 0, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    unsigned lineNo = 0, res = 0;
    int level = 0;
    const char* title = nullptr;
    size_t len = 0;
    // The title comes back as a pointer and a length. Only the length leaves out the line end, so
    // it must not be used as a plain C string.
    ASSERT_EQ(dcgParseHelpKeyLine(c.line, &lineNo, &res, &level, &title, &len), c.ok);
    // For a refused line only the return value counts; the outputs are not looked at.
    if (!c.ok) continue;
    EXPECT_EQ(lineNo, c.lineNo);
    EXPECT_EQ(res, c.res);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(std::string(title, len), c.title);
  }
}

// Points ZQV_DIR at the test's own directory, where volume() writes the files that the object from
// make() reads. The fixture owns that object and also enters it in gSoup, so TearDown has to undo
// both.
class Help : public wintest::WindowTest {
 protected:
  void SetUp() override {
    // Has to come first: the directory used below is the base fixture's.
    WindowTest::SetUp();
    savedOptions = optionObjectP;
    optionObjectP = nullptr;
    if (const char* d = std::getenv("ZQV_DIR")) savedDir = d, hadDir = true;
    setenv("ZQV_DIR", dir.c_str(), 1);
  }
  void TearDown() override {
    // The shared entry is cleared before the object is deleted, so nothing can reach it through
    // gSoup afterwards. The base fixture goes down last, while the help object is already gone.
    // Deleting is harmless if a test never called make().
    gSoup[SOUP_HELP] = nullptr;
    delete help;
    if (hadDir) setenv("ZQV_DIR", savedDir.c_str(), 1);
    else unsetenv("ZQV_DIR");
    optionObjectP = savedOptions;
    WindowTest::TearDown();
  }
  // A null text leaves the text file out altogether, which is a different case from an empty one.
  // Both streams are temporaries, so the files are closed before the function returns.
  void volume(const std::string& locale, const std::string& key, const std::string* text) {
    std::filesystem::create_directories(dir / locale);
    std::ofstream(dir / locale / "zqvhelp.key") << key;
    if (text) std::ofstream(dir / locale / "zqvhelp.text") << *text;
  }
  // Does not delete an earlier object; a test that calls it again must do so first.
  DNoCdeHelp* make() {
    help = new DNoCdeHelp("%s/zqvhelp", "");
    gSoup[SOUP_HELP] = help;
    return help;
  }
  std::vector<std::string> listed() {
    std::vector<std::string> items;
    int n = 0;
    XmStringTable t = nullptr;
    // The item table is the list widget's own and is not freed. The strings taken from its items
    // are allocated for the caller, so each one is.
    XtVaGetValues(help->list()->getListWidget(), XmNitemCount, &n, XmNitems, &t, nullptr);
    for (int i = 0; i < n; ++i) {
      char* s = nullptr;
      XmStringGetLtoR(t[i], XmFONTLIST_DEFAULT_TAG, &s);
      items.push_back(s ? s : "");
      XtFree(s);
    }
    return items;
  }
  // What box the call shows.
  std::string boxFrom(const std::function<void()>& call) {
    wintest::BoxSeen seen;
    // Armed before the call, so that a box shown during the call is answered too. It must be
    // stopped before returning, because it works on the local record. An empty result means that
    // no box came.
    wintest::pressNextBox(seen);
    call();
    zqgui::pumpFor(300);
    wintest::stopPressing(seen);
    return seen.shown ? seen.text : "";
  }

  DNoCdeHelp* help = nullptr;
  optionObject* savedOptions = nullptr;
  std::string savedDir;
  bool hadDir = false;
  // Thirteen lines, the last being the highest line number the key files written here refer to.
  std::string text = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\neleven\ntwelve\nthirteen\n";
};

TEST_F(Help, ReadsTheLocaleVolumeOrEnglishAndShowsSections) {
  Lang lang("de");
  // The German volume is missing: the English one is read.
  volume("en_US",
         "1:RES30011:1: Getting started\n"
         "not a key line\n"
         "12:RES100:1: Backing up\n"
         "13:RES101:3: Deep section\n",
         &text);
  make();
  help->cgDisplayHelpSection(const_cast<char*>("res100"));
  ASSERT_NE(help->window(), nullptr);
  // Four lines in the key file, three sections: the line that does not parse is skipped without
  // spoiling the rest.
  EXPECT_EQ(help->sections(), 3);
  // The level shows as an indent: none for level 1, eight blanks for level 3.
  EXPECT_EQ(listed(), (std::vector<std::string>{"Getting started", "Backing up", "        Deep section"}));
  EXPECT_EQ(help->shownLine(), 12u);
  // Counted from 1, as Motif counts list positions, so "Backing up" is 2 here and also in the
  // widget's selection.
  EXPECT_EQ(help->shownPosition(), 2);
  int* selected = nullptr;
  int count = 0;
  // Motif allocates the array of positions, and only when something is selected; hence the hard
  // check before it is read and the XtFree after.
  ASSERT_TRUE(XmListGetSelectedPos(help->list()->getListWidget(), &selected, &count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(selected[0], 2);
  XtFree(reinterpret_cast<char*>(selected));

  help->cgDisplayGettingStarted();
  EXPECT_EQ(help->shownLine(), 1u);
  // A section the key file does not list, and a name that is no section.
  EXPECT_EQ(boxFrom([&] { help->cgDisplayHelp(const_cast<char*>("res999")); }), "Invalid help section: res999");
  EXPECT_EQ(boxFrom([&] { help->cgDisplayHelp(const_cast<char*>("res1x")); }), "Invalid help section: res1x");
  // Neither refused name moved the text: it still stands at "Getting started".
  EXPECT_EQ(help->shownLine(), 1u);

  // Choosing a title in the list scrolls to its line.
  int position = 2;  // 0-based: the third title
  DNoCdeHelp::ListBoxCb(nullptr, help, &position);
  EXPECT_EQ(help->shownLine(), 13u);
}

TEST_F(Help, HelpOnAWidgetFollowsItsNamesAndTheRedirection) {
  volume("en_US", "5:RES20200:1: Progress\n9:RES22200:1: Detailed progress\n3:RES1:1: Contents\n", &text);
  make();
  // The shell is never popped up, as only the names matter. Neither the button's name nor the
  // form's empty one is a section, so the search climbs to "res20200" on the shell.
  Widget shell = XtVaCreatePopupShell("res20200", topLevelShellWidgetClass, app.topLevel, nullptr);
  Widget form = XtVaCreateManagedWidget("", xmFormWidgetClass, shell, nullptr);
  Widget button = XtVaCreateManagedWidget("okButton", xmPushButtonWidgetClass, form, nullptr);
  help->cgDisplayHelpOnItem(button);
  EXPECT_EQ(help->shownLine(), 5u);
  help->RedirectHook("res20200", "res22200");
  help->cgDisplayHelpOnItem(button);
  EXPECT_EQ(help->shownLine(), 9u);
  help->RedirectHook("res20200", "res20200");
  help->cgDisplayHelpOnItem(button);
  EXPECT_EQ(help->shownLine(), 5u);
  // A name that begins with "res" but names no section is passed over.
  Widget heading = XtVaCreateManagedWidget("restartwindow", xmPushButtonWidgetClass, form, nullptr);
  help->cgDisplayHelpOnItem(heading);
  EXPECT_EQ(help->shownLine(), 5u);
  XtDestroyWidget(shell);
}

TEST_F(Help, DamagedOrMissingVolumesSayHelpIsNotAvailable) {
  static const char kBinary[] = "\x01\x02:RES\xff\xfe\n\0\0\0garbage";
  // The length is given because the data contains null bytes; built from the pointer alone, the
  // string would end at the first one.
  const std::string binary(kBinary, sizeof kBinary - 1);
  const std::string longTitle(5000, 'x');
  const struct {
    const char* what;
    std::string key;
    bool withText;
  } cases[] = {
      {"no files", "", false},
      {"key without text", "12:RES100:1: Backing up\n", false},
      {"no valid line", binary, true},
      // The part of a line beyond the limit must not be read as a line.
      {"overlong line", "1:RES7:1: " + longTitle + "2:RES8:1: hidden\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir / "en_US");
    // Without key and text not even the locale's directory is made.
    if (c.key.size() || c.withText) volume("en_US", c.key, c.withText ? &text : nullptr);
    // A fresh object for each case, so that nothing read from the previous volume remains.
    delete help;
    make();
    // The only case here with a usable section: the help opens, and it is the hidden section that
    // must be unknown.
    if (std::string(c.what) == "overlong line") {
      help->cgDisplayHelp(static_cast<char*>(nullptr));
      EXPECT_EQ(help->sections(), 1);
      EXPECT_EQ(boxFrom([&] { help->cgDisplayHelp(const_cast<char*>("res8")); }), "Invalid help section: res8");
      continue;
    }
    EXPECT_EQ(boxFrom([&] { help->cgDisplayHelp(const_cast<char*>("res100")); }), "Help not available.");
    EXPECT_EQ(help->window(), nullptr);
    EXPECT_EQ(help->sections(), 0);
  }
}

// The sections that help on each widget under w (itself included) asks
// for: a name "res" and a number ("res2000_popup" too, as the reader takes
// the number alone).
void resourceNames(Widget w, std::set<std::string>* names) {
  if (!w) return;
  unsigned number = 0;
  // The name is rebuilt from the number, the same way the key file's sections are, so both sets
  // compare as plain strings. "restartwindow" has no digit after "res" and adds nothing.
  if (std::sscanf(XtName(w), "res%u", &number) == 1) names->insert("res" + std::to_string(number));
  // Only composites have children; a primitive widget or a gadget ends the descent. The child
  // array is the parent's own and is not freed.
  if (XtIsComposite(w)) {
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &n, nullptr);
    for (Cardinal i = 0; i < n; ++i) resourceNames(children[i], names);
  }
}

// The volume the build makes: every key line reads and points at its
// section's title in the text, and every help section the windows built so
// far name (their own and their fields' and buttons') is there.
TEST_F(Help, TheBuiltVolumeHasASectionForEveryWindowsName) {
  std::ifstream key(ZQ_BINARY_DIR "/en_US/zqvhelp.key"), textFile(ZQ_BINARY_DIR "/en_US/zqvhelp.text");
  ASSERT_TRUE(key && textFile);
  std::vector<std::string> textLines;
  for (std::string l; std::getline(textFile, l);) textLines.push_back(l);
  std::set<std::string> sections;
  for (std::string l; std::getline(key, l);) {
    unsigned lineNo = 0, res = 0;
    int level = 0;
    const char* title = nullptr;
    size_t len = 0;
    // Stricter than the help itself, which skips lines it cannot read: in the built volume a
    // single bad line fails the test. getline has removed the line end, so the parser must also do
    // without one.
    ASSERT_TRUE(dcgParseHelpKeyLine(l.c_str(), &lineNo, &res, &level, &title, &len)) << l;
    // Both bounds are hard checks, as the line number, counted from 1, is used as an index next.
    ASSERT_GE(lineNo, 1u);
    ASSERT_LE(lineNo, textLines.size());
    EXPECT_EQ(textLines[lineNo - 1], std::string(title, len)) << l;
    sections.insert("res" + std::to_string(res));
  }

  std::set<std::string> named = {
      // The main window (both views), its menus and the help menu.
      "res30000", "res30001", "res30002", "res30003", "res30004", "res30005", "res30006", "res30011", "res30503",
      "res1001", "res1006", "res1007", "res1008", "res1009", "res1010", "res1011", "res1012", "res1013", "res1014",
      "res1015", "res1044", "res1045", "res1046", "res1058", "res1050", "res1047", "res1052", "res1049", "res1048",
      "res1035"};
  std::vector<MotifDialogShell*> windows;
  windows.push_back(new DLoginWindow(&app));
  auto* password = new DPassword(&app);
  // The password, change and registration windows need their Create call after construction, so
  // that their widgets exist when the names are collected.
  password->CreatePassword();
  windows.push_back(password);
  auto* change = new DChangePassword(&app);
  change->CreateChangePassword();
  windows.push_back(change);
  auto* registration = new DOpenRegistration(&app);
  registration->CreateOpenRegistration();
  windows.push_back(registration);
  windows.push_back(new DSetUser(&app, &app));
  windows.push_back(new DConnectionInfo(&app, &app));
  windows.push_back(new DPreferencesError(&app));
  windows.push_back(new DFilespaceDeleteDialog(&app, "res2600", &app));
  windows.push_back(new DPolicyInfo(&app, &app));
  windows.push_back(new DObjInformation(&app, nullptr));
  // The find dialog of a restore tree with every row, and its results.
  struct Tree : DcgFileSystemTree {
    Tree() : DcgFileSystemTree(cliRestore) {}
    int cgGetNodeEntries(void*, unsigned char) override { return 0; }
  } tree;
  const uint32_t passwordUse = psGetExtP()->pswdAuthorized;
  // Set only while the find dialog is built, then put back, as the setting is shared by the whole
  // program.
  psGetExtP()->pswdAuthorized = 1;
  windows.push_back(new DFindDialog(&app, tree.cgGetFilterEngine()));
  psGetExtP()->pswdAuthorized = passwordUse;
  // Its list keeps its sort order in the program's store, not in this map.
  app.setBaseDataServer(nullptr);
  windows.push_back(new DFindResults(&app, &app, tree.cgGetFilterEngine()));
  for (MotifDialogShell* w : windows) {
    // The names are read from the live widgets, so this comes before the delete.
    resourceNames(w->shellWidget(), &named);
    delete w;
  }
  // Put back only after the windows are deleted, so what they save while closing stays out of the
  // map too.
  app.setBaseDataServer(&store);
  // Does not stop at the first failure, so one run reports all the missing sections.
  for (const std::string& name : named) EXPECT_TRUE(sections.count(name)) << name << " has no help section";

  // The program's help object reads it from the installation's directory.
  setenv("ZQV_DIR", ZQ_BINARY_DIR, 1);
  make();
  help->cgDisplayHelpSection(const_cast<char*>("res2000"));
  ASSERT_NE(help->window(), nullptr);
  ASSERT_LE(help->shownLine(), textLines.size());
  EXPECT_EQ(textLines[help->shownLine() - 1], "Signing on");
}

TEST_F(Help, TheDividerIsRememberedAcrossWindows) {
  volume("en_US", "1:RES1:1: Contents\n", &text);
  make();
  // A null name opens the window without asking for a particular section.
  help->cgDisplayHelp(static_cast<char*>(nullptr));
  ASSERT_TRUE(help->panes());
  // With nothing stored yet, the divider starts at its default of 30.
  EXPECT_EQ(help->panes()->getScaleValue(), 30);
  help->panes()->setScaleValue(60);
  // Called directly in place of a click. Closing removes the window but keeps the help object, and
  // the 60 must by then be in the store for the next window to pick up.
  DNoCdeHelp::CloseButtonCb(nullptr, help, nullptr);
  EXPECT_EQ(help->window(), nullptr);
  EXPECT_EQ(store["NoCDEHelp.Doubleview.Divider"], 60);
  zqgui::settle();
  help->cgDisplayHelp(static_cast<char*>(nullptr));
  ASSERT_TRUE(help->panes());
  EXPECT_EQ(help->panes()->getScaleValue(), 60);
  // A damaged stored value gives the default.
  DNoCdeHelp::CloseButtonCb(nullptr, help, nullptr);
  // Far outside the divider's range. The value must be refused as a whole, giving 30, and not be
  // cut to the nearest limit.
  store["NoCDEHelp.Doubleview.Divider"] = 5000;
  help->cgDisplayHelp(static_cast<char*>(nullptr));
  EXPECT_EQ(help->panes()->getScaleValue(), 30);
}

TEST(HelpBooks, SplitsTheCommandIntoWords) {
  // Quotes and backslashes group characters into words as a shell would, but nothing is expanded:
  // backquotes, "$(id)" and ";" stay ordinary text. Only an "&" at the end is dropped, so "&"
  // alone leaves no words and is refused, as is an open quote.
  const struct {
    const char* command;
    std::vector<std::string> words;  // empty: refused
  } cases[] = {
      {"xpdf /usr/tavo/books.pdf &", {"xpdf", "/usr/tavo/books.pdf"}},
      {"  viewer  'my books.pdf' \"a;b\" c\\ d", {"viewer", "my books.pdf", "a;b", "c d"}},
      {"viewer `id` $(id) ; rm x", {"viewer", "`id`", "$(id)", ";", "rm", "x"}},
      {"viewer 'open", {}},
      {"   ", {}},
      {"&", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    char** argv = nullptr;
    bool ok = dcgSplitCommand(c.command, &argv);
    ASSERT_EQ(ok, !c.words.empty());
    std::vector<std::string> got;
    // After a refused command the pointer may still be null, which the loop accepts as no words.
    for (char** a = argv; a && *a; ++a) got.push_back(*a);
    EXPECT_EQ(got, c.words);
    dcgFreeCommand(argv);
  }
}

TEST(HelpBooks, StartsTheProgramWithoutAShell) {
  // mkdtemp writes the final name into this array, so it cannot be a string literal.
  char tmpl[] = "/tmp/zqvbooksXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  // Words as they stand: nothing in them is shell syntax.
  std::string target = dir + "/a;b $(echo x) &";
  char** argv = nullptr;
  ASSERT_TRUE(dcgSplitCommand(("touch '" + target + "' &").c_str(), &argv));
  // Returns 0 once the program has started, otherwise the error number, as the missing program
  // below shows.
  EXPECT_EQ(dcgStartDetached(argv), 0);
  dcgFreeCommand(argv);
  struct stat st;
  // The program runs on its own and nothing waits for it, so the file is polled for: 200 tries of
  // 10 ms, about two seconds at most.
  for (int i = 0; i < 200 && stat(target.c_str(), &st) != 0; ++i) usleep(10000);
  EXPECT_EQ(stat(target.c_str(), &st), 0);
  // Exactly one entry shows that touch got the name whole; split into words, it would have left
  // other files or none.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

  char missing[] = "/nonexistent/zqv-books-viewer";
  // The argument list must end with a null pointer, as the one from dcgSplitCommand does.
  char* none[] = {missing, nullptr};
  EXPECT_EQ(dcgStartDetached(none), ENOENT);
  std::filesystem::remove_all(dir);
}

}  // namespace
