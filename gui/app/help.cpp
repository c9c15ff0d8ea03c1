/*
 * Turns a request from the help key, a Help button or a Help menu entry into a section shown in
 * the help window. A widget's resource name gives the section, cgDisplayHelp looks its number up
 * in the index, and show scrolls the text and selects the list row. Window and index are built on
 * the first request and again after a close, because closing drops the window pointer. The index,
 * the section count and the list rows must stay in step, since positions are computed from them.
 * The command functions split and start the user's books command.
 */
#include "help.h"

#include <Xm/List.h>
#include <Xm/Xm.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "aboutdialog.h"
#include "basewindow.h"
#include "heap.h"
#include "instdir.h"
#include "messagebox.h"
#include "motifapplication.h"
#include "motifdialogshell.h"
#include "motiflineform.h"
#include "motiflist.h"
#include "motifmenu.h"
#include "motifpanedform.h"
#include "motifstore.h"
#include "motiftext.h"
#include "msgrepo.h"
#include "nls.h"
#include "optobject.h"
#include "soup.h"
#include "trace.h"
#include "zqvapplication.h"

static const char trSrcFile[] = "help.cpp";

namespace {

constexpr char kDefaultLocale[] = "en_US";
constexpr char kDividerKey[] = "NoCDEHelp.Doubleview.Divider";
constexpr int kDividerDefault = 30;
constexpr char kGettingStarted[] = "res30011";
constexpr int kKeyLineLimit = 1024;  // 1023 characters and the terminator
constexpr int kIndent = 4;

enum : int {
  kMsgHelpMenu = 15218,
  kMsgContents = 15240,
  kMsgWindowHelp = 15241,
  kMsgGettingStarted = 15257,
  kMsgBooks = 15258,
  kMsgAbout = 15256,
  kMsgClose = 15377,
  kMsgBooksNotStarted = 15379,
};

// Full locale names for a two-letter LANG. Case matters: "Ja" gives "Ja_JP" while "ja" gives
// "ja_JP".
constexpr const char* kLocaleMap[][2] = {
    {"Ja", "Ja_JP"}, {"Zh", "Zh_CN"}, {"de", "de_DE"}, {"en", "en_US"}, {"es", "es_ES"},
    {"fr", "fr_FR"}, {"it", "it_IT"}, {"ja", "ja_JP"}, {"ko", "ko_KR"}, {"pt", "pt_BR"},
    {"sv", "sv_SE"}, {"zh", "zh_CN"},
};

// Cuts the text to size - 1 characters and always terminates it; a null source gives an empty
// string.
void copyText(char* out, std::size_t size, const char* s) { std::snprintf(out, size, "%s", s ? s : ""); }

clientOptions* options() { return optionObjectP ? optGetOptionP(optionObjectP) : nullptr; }

// The pattern with the locale put in for its last "%s". It is not used as
// a format: the installation directory in front may hold any character.
std::string fillLocale(const char* pattern, const char* locale) {
  std::string p(pattern);
  std::size_t at = p.rfind("%s");
  // A pattern without "%s" comes back unchanged, so every locale then leads to the same path.
  if (at != std::string::npos) p.replace(at, 2, locale);
  return p;
}

// stat follows symbolic links, so a link to a regular file counts as one, while a directory does
// not.
bool isFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A decimal number of at most int's range after optional blanks; false
// when there is none or it does not fit.
bool readNumber(const char*& p, long* out) {
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  long v = std::strtol(p, &end, 10);
  // Where long is wider than int, a value such as 3000000000 raises no ERANGE, hence the separate
  // test against int's range.
  if (end == start || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  // Moves the caller's pointer just past the digits, so that it can test the character that
  // follows.
  p = end;
  *out = v;
  return true;
}

// Hands msgAlertString a writable copy, which lets callers pass literals; text beyond 1099
// characters is cut.
void alertText(const char* text) {
  char buffer[1100];
  copyText(buffer, sizeof buffer, text);
  msgAlertString(buffer);
}

}  // namespace

bool dcgParseHelpKeyLine(const char* line, unsigned int* lineNo, unsigned int* resourceNumber, int* level,
                         const char** title, std::size_t* titleLength) {
  if (!line) return false;
  const char* p = line;
  long n = 0, res = 0, lev = 0;
  if (!readNumber(p, &n) || std::strncmp(p, ":RES", 4) != 0) return false;
  p += 4;
  if (!readNumber(p, &res) || *p++ != ':') return false;
  if (!readNumber(p, &lev) || *p++ != ':') return false;
  if (n < 1 || res < 0 || lev < 1) return false;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  // The title is not terminated at its end, because line is const; the length leaves out the line
  // break, and callers must use it.
  std::size_t len = std::strlen(p);
  while (len && (p[len - 1] == '\n' || p[len - 1] == '\r')) --len;
  *lineNo = static_cast<unsigned int>(n);
  *resourceNumber = static_cast<unsigned int>(res);
  *level = static_cast<int>(lev);
  *title = p;
  *titleLength = len;
  return true;
}

DcgHelp* soupHelp() { return static_cast<DcgHelp*>(gSoup[SOUP_HELP]); }

// ---------------------------------------------------------------- DcgHelp

DcgHelp::DcgHelp(const char* volumePattern, const char* second) {
  copyText(volumeName, sizeof volumeName, volumePattern);
  copyText(secondName, sizeof secondName, second);
  // During construction this runs DcgHelp's own version, even for a derived object, so an override
  // would not be called here.
  cgReInitialize();
}

// Takes the first non-empty directory of the options, the environment variable ZQV_DIR and the
// installation directory. The names are passed as arguments, not as formats, so a "%s" in them
// survives into the paths for LocateNLSVolume to fill.
void DcgHelp::cgReInitialize() {
  const char* dir = nullptr;
  if (clientOptions* o = options()) dir = o->zq_dir;
  if (!dir || !dir[0]) dir = std::getenv("ZQV_DIR");
  if (!dir || !dir[0]) dir = psGetInstallDir();
  // Adds a slash only where the directory lacks one: "/opt/x" and "/opt/x/" both give "/opt/x/"
  // before the name.
  const char* slash = dir[std::strlen(dir) - 1] == '/' ? "" : "/";
  std::snprintf(volumePath, sizeof volumePath, "%s%s%s", dir, slash, volumeName);
  std::snprintf(directoryPath, sizeof directoryPath, "%s%s%s", dir, slash, secondName);
}

// ---------------------------------------------------------------- DUnxHelp

DUnxHelp::DUnxHelp(const char* volumePattern, const char* second) : DcgHelp(volumePattern, second) {
  const char* lang = std::getenv("LANG");
  if (!lang) {
    copyText(localeName, sizeof localeName, kDefaultLocale);
    return;
  }
  std::string l(lang);
  std::size_t dot = l.find('.');
  if (dot != std::string::npos) {
    // Drops the codeset: "de_DE.UTF-8" becomes "de_DE". A bare "de" is looked up in the map
    // instead. Other names, such as "C", stay as they are and fall back to "en_US" later if no
    // volume exists for them.
    l.resize(dot);
  } else if (l.size() == 2) {
    for (const auto& m : kLocaleMap)
      if (l == m[0]) {
        l = m[1];
        break;
      }
  }
  // A locale name is one path component: anything else is not one.
  if (l.empty() || l.find('/') != std::string::npos || l == "..") l = kDefaultLocale;
  copyText(localeName, sizeof localeName, l.c_str());
}

char* DUnxHelp::LocateNLSVolume(const char* pattern) {
  // Callers must copy the result before the next call, which overwrites this array.
  static char located[1400];
  std::string path = fillLocale(pattern, localeName);
  // The fallback path is returned without a test, so the caller has to cope with a file that
  // cannot be opened.
  if (!isFile(path)) path = fillLocale(pattern, kDefaultLocale);
  copyText(located, sizeof located, path.c_str());
  return located;
}

// Null for either argument also removes the redirection. Names are kept to 11 characters, enough
// for "res" and eight digits.
void DUnxHelp::RedirectHook(const char* from, const char* to) {
  if (!from || !to || std::strcmp(from, to) == 0) {
    redirectFrom[0] = redirectTo[0] = '\0';
    return;
  }
  copyText(redirectFrom, sizeof redirectFrom, from);
  copyText(redirectTo, sizeof redirectTo, to);
}

void DUnxHelp::cgDisplayHelpOnItem(void* w) {
  char section[64] = "";
  // Walks from the widget towards the shell, so the innermost section name wins over that of an
  // enclosing form. A null widget skips the loop and leads to the contents.
  for (Widget x = static_cast<Widget>(w); x; x = XtParent(x)) {
    const char* name = XtName(x);
    if (!name || !name[0]) continue;
    if (std::strcmp(name, "help") == 0) {
      cgDisplayHelpOnHelp();
      return;
    }
    // A section is "res" and its number; other names that happen to begin
    // so (the connection window's heading "restartwindow") are passed over.
    if (std::strncmp(name, "res", 3) == 0 && std::isdigit(static_cast<unsigned char>(name[3]))) {
      copyText(section, sizeof section, name);
      break;
    }
  }
  // Nothing names a section: the contents are shown.
  if (!section[0]) {
    cgDisplayHelp(static_cast<char*>(nullptr));
    return;
  }
  // Applied once, after the search, so the target of a redirection is not itself redirected.
  if (redirectFrom[0] && std::strcmp(section, redirectFrom) == 0) copyText(section, sizeof section, redirectTo);
  cgDisplayHelpSection(section);
}

// The help key may be reported on a container, so the widget with the keyboard focus is preferred
// and w serves only when there is none.
void DUnxHelp::HelpCallback(Widget w, XtPointer, XtPointer) {
  Widget focus = XmGetFocusWidget(w);
  if (DcgHelp* h = soupHelp()) h->cgDisplayHelpOnItem(focus ? focus : w);
}

// Uses w itself rather than the focus widget, so a menu entry gives help on its own name.
void DUnxHelp::DirectHelpCallback(Widget w, XtPointer, XtPointer) {
  if (DcgHelp* h = soupHelp()) h->cgDisplayHelpOnItem(w);
}

void DUnxHelp::HelpButtonCb(Widget w, void*, void*) {
  if (DcgHelp* h = soupHelp()) h->cgDisplayHelpOnItem(w);
}

void DUnxHelp::InstallHelpCallback(Widget w) {
  if (w) XtAddCallback(w, XmNhelpCallback, HelpCallback, nullptr);
}

void DUnxHelp::InstallDirectHelpCallback(Widget w) {
  if (w) XtAddCallback(w, XmNhelpCallback, DirectHelpCallback, nullptr);
}

// The entries are built from a table in which a null name stands for a separator. ownEntryMsgNo
// selects both the label and the section name of the window's own entry: 15241 gives "res1047",
// any other number "res1052".
void DUnxHelp::CreateHelpMenu(MotifMenu* menu, int ownEntryMsgNo) {
  if (!menu) return;
  InstallDirectHelpCallback(menu->AddHelpMenuPulldown(kMsgHelpMenu, "res30503"));
  struct Entry {
    int msgNo;
    const char* name;
    int id;
  };
  const Entry entries[] = {
      {kMsgContents, "res1050", HELP_MENU_CONTENTS},
      {0, nullptr, 0},
      {ownEntryMsgNo, ownEntryMsgNo == kMsgWindowHelp ? "res1047" : "res1052", HELP_MENU_WINDOW},
      {kMsgGettingStarted, "res1049", HELP_MENU_GETTING_STARTED},
      {kMsgBooks, "res1048", HELP_MENU_BOOKS},
      {kMsgAbout, "res1035", HELP_MENU_ABOUT},
  };
  clientOptions* o = options();
  for (const Entry& e : entries) {
    if (!e.name) {
      menu->AddSeparator();
      continue;
    }
    MotifMenuEntry* entry = menu->AddMenuEntry(e.msgNo, e.id, nullptr, nullptr, e.name);
    if (!entry) continue;
    InstallDirectHelpCallback(entry->widget);
    // Without a configured command the entry stays visible but insensitive; HandleMenuEntry tests
    // the command again before starting it.
    if (e.id == HELP_MENU_BOOKS && (!o || !o->booksCmd[0])) entry->DisableItem();
  }
}

// Returns 0 except when the books command could not be started, which gives the errno value.
// Without a help object the help entries do nothing, while books and the about box still work.
int DUnxHelp::HandleMenuEntry(DBaseWindow* window, int identifier, const char* section) {
  DcgHelp* h = soupHelp();
  // cgDisplayHelp takes a non-const pointer, so it gets a copy of section; null becomes an empty
  // name.
  char own[64];
  copyText(own, sizeof own, section);
  switch (identifier) {
    case HELP_MENU_CONTENTS:
      if (h) h->cgDisplayHelp(static_cast<char*>(nullptr));
      return 0;
    case HELP_MENU_WINDOW:
      if (h) h->cgDisplayHelp(own);
      return 0;
    case HELP_MENU_PICK:
      if (h) h->cgDisplayHelpPickItem(window ? window->widget : nullptr);
      return 0;
    case HELP_MENU_ON_HELP:
      if (h) h->cgDisplayHelpOnHelp();
      return 0;
    case HELP_MENU_GETTING_STARTED:
      if (h) h->cgDisplayGettingStarted();
      return 0;
    case HELP_MENU_BOOKS: {
      clientOptions* o = options();
      if (!o || !o->booksCmd[0]) return 0;
      // The user's own command, started as its words without a shell, so
      // nothing in it is read as shell syntax.
      char** argv = nullptr;
      // A command that cannot be split counts as EINVAL. The argument vector can be freed right
      // after the start, since the forked processes have their own copy of the memory.
      int rc = dcgSplitCommand(o->booksCmd, &argv) ? dcgStartDetached(argv) : EINVAL;
      dcgFreeCommand(argv);
      if (rc != 0) {
        if (Trace[TR_GENERAL]) trPrintf(trSrcFile, __LINE__, "BOOKS command not started: errno %d\n", rc);
        char text[kNlsMsgBufSize];
        nlsnprintf(text, sizeof text, kMsgBooksNotStarted, o->booksCmd);
        msgAlertBoxString(text, MSG_STYLE_WARNING, nullptr);
      }
      return rc;
    }
    case HELP_MENU_ABOUT:
      DAboutDialog::ciDoAboutBox(1);
      return 0;
    default: return 0;
  }
}

// ---------------------------------------------------------------- commands

bool dcgSplitCommand(const char* command, char*** argvOut) {
  *argvOut = nullptr;
  if (!command) return false;
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word being empty, so that a quoted empty argument, '' or "", still counts as a
  // word.
  bool inWord = false;
  char quote = 0;
  for (const char* p = command; *p; ++p) {
    char c = *p;
    // Inside quotes everything up to the same quote character is taken literally, including
    // blanks, backslashes and the other kind of quote.
    if (quote) {
      if (c == quote) quote = 0;
      else word += c;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      // Quotes do not end a word: a"b c"d gives the single word "ab cd".
      inWord = true;
    } else if (c == '\\' && p[1]) {
      word += *++p;
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote) return false;
  if (inWord) words.push_back(word);
  // The process is started in the background anyway; left in, "&" would reach the program as an
  // argument. For example, viewer "my books" & gives the two words viewer and my books.
  if (!words.empty() && words.back() == "&") words.pop_back();
  if (words.empty()) return false;
  // One element more than there are words, for the null that ends the vector for execvp and
  // dcgFreeCommand.
  auto** argv = static_cast<char**>(zqvCalloc(static_cast<int>(words.size() + 1), sizeof(char*), trSrcFile, __LINE__));
  if (!argv) return false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    argv[i] = zqvStrdup(words[i].c_str(), trSrcFile, __LINE__);
    if (!argv[i]) {
      // The failed element is null, so dcgFreeCommand stops there and frees just the words copied
      // so far.
      dcgFreeCommand(argv);
      return false;
    }
  }
  *argvOut = argv;
  return true;
}

// Accepts null, so callers can free the vector whether or not the split succeeded.
void dcgFreeCommand(char** argv) {
  if (!argv) return;
  for (char** a = argv; *a; ++a) zqvFree(*a, trSrcFile, __LINE__);
  zqvFree(argv, trSrcFile, __LINE__);
}

// Forks twice: the child exits at once and is reaped here, while the grandchild runs the command
// and is inherited by another process, so it leaves no zombie to this program. The caller waits
// only until the exec has succeeded or failed, not for the command to end.
int dcgStartDetached(char* const* argv) {
  if (!argv || !argv[0]) return EINVAL;
  // The grandchild reports a failed exec through this pipe; a successful
  // exec closes it empty.
  int fds[2];
  // Both ends are closed by a successful exec, which is what gives the parent its end of file.
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  pid_t child = fork();
  if (child < 0) {
    int e = errno;
    close(fds[0]);
    close(fds[1]);
    return e;
  }
  if (child == 0) {
    close(fds[0]);
    // A new session detaches the command from the controlling terminal and its signals.
    setsid();
    pid_t grandchild = fork();
    if (grandchild == 0) {
      execvp(argv[0], argv);
      int e = errno;
      // The error number is far smaller than the pipe's buffer, so the write does not wait for the
      // parent, which reads only after waitpid.
      ssize_t w = write(fds[1], &e, sizeof e);
      (void)w;
      // Unlike exit, _exit runs no exit handlers and flushes no stdio buffers copied from the
      // parent.
      _exit(127);
    }
    if (grandchild < 0) {
      int e = errno;
      ssize_t w = write(fds[1], &e, sizeof e);
      (void)w;
    }
    _exit(0);
  }
  // The parent must give up its write end before reading, or read would never see end of file
  // after a successful exec.
  close(fds[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int e = 0;
  ssize_t got;
  while ((got = read(fds[0], &e, sizeof e)) < 0 && errno == EINTR) {
  }
  close(fds[0]);
  // A complete int is the errno of a failed fork or exec; end of file means the command was
  // started.
  return got == static_cast<ssize_t>(sizeof e) ? (e ? e : ECHILD) : 0;
}

// ---------------------------------------------------------------- DNoCdeHelp

DNoCdeHelp::DNoCdeHelp(const char* volumePattern, const char* second)
    : DUnxHelp(volumePattern, second), application(soupApplication()) {}

// The call resolves to this class's cgQuitHelp, as any further derived part is already gone.
DNoCdeHelp::~DNoCdeHelp() { cgQuitHelp(); }

void DNoCdeHelp::cgQuitHelp() {
  // The timer holds this object as its client data, so it must be removed before the object goes
  // away.
  if (closeTimer) XtRemoveTimeOut(closeTimer);
  closeTimer = 0;
  delete closedWindow;
  closedWindow = nullptr;
  if (helpWindow) {
    helpWindow->unmanage();
    delete helpWindow;
    helpWindow = nullptr;
    // These point to parts of the help window and are cleared with it, so that later calls do not
    // use them.
    textView = nullptr;
    listBox = nullptr;
    pane = nullptr;
  }
  releaseIndex();
}

// Frees the index and the text and sets the count to 0, which cgDisplayHelp takes as no help
// available. It can be called again at no cost.
void DNoCdeHelp::releaseIndex() {
  while (keys) {
    HelpKeyList* next = keys->next;
    zqvFree(keys->title, trSrcFile, __LINE__);
    zqvFree(keys, trSrcFile, __LINE__);
    keys = next;
  }
  if (textBuffer) zqvFree(textBuffer, trSrcFile, __LINE__);
  textBuffer = nullptr;
  sectionCount = 0;
}

// Replaces the index, then puts titles and text into the controls if they exist. It does not empty
// the controls first; cgDisplayHelp calls it just after creating them. On failure the index is
// left empty.
void DNoCdeHelp::ReadHelpFile() {
  releaseIndex();
  std::string keyPath = LocateNLSVolume((std::string(volumePath) + ".key").c_str());
  // The "e" sets close-on-exec, so a command started meanwhile does not inherit the file.
  FILE* f = std::fopen(keyPath.c_str(), "re");
  if (!f) {
    if (Trace[TR_GENERAL]) trPrintf(trSrcFile, __LINE__, "No help key file %s.\n", keyPath.c_str());
    return;
  }
  char line[kKeyLineLimit];
  bool continued = false;  // the rest of a line longer than the limit
  while (std::fgets(line, sizeof line, f)) {
    // A last line without a line break is whole as well. Of a longer line the first 1023
    // characters are parsed and the following pieces skipped, since they could otherwise be taken
    // for entries.
    bool whole = std::strchr(line, '\n') != nullptr || std::feof(f);
    bool skip = continued;
    continued = !whole;
    if (skip) continue;
    unsigned int lineNo = 0, res = 0;
    int level = 0;
    const char* title = nullptr;
    std::size_t titleLen = 0;
    if (!dcgParseHelpKeyLine(line, &lineNo, &res, &level, &title, &titleLen)) continue;
    // Four blanks for each level below the first: level 1 gives 0, level 3 gives 8, and level 20
    // is capped at 16 and gives 60.
    int indent = kIndent * ((level > kHelpMaxIndentLevel ? kHelpMaxIndentLevel : level) - 1);
    auto* entry = static_cast<HelpKeyList*>(zqvCalloc(1, sizeof(HelpKeyList), trSrcFile, __LINE__));
    char* shown = static_cast<char*>(zqvMalloc(static_cast<int>(indent + titleLen + 1), trSrcFile, __LINE__));
    if (!entry || !shown) {
      if (entry) zqvFree(entry, trSrcFile, __LINE__);
      if (shown) zqvFree(shown, trSrcFile, __LINE__);
      // Out of memory ends the reading but keeps the sections indexed so far.
      break;
    }
    std::memset(shown, ' ', static_cast<std::size_t>(indent));
    std::memcpy(shown + indent, title, titleLen);
    shown[indent + titleLen] = '\0';
    entry->line = lineNo;
    entry->resourceNumber = res;
    entry->title = shown;
    // Inserting at the head avoids a walk to the end for each line, at the price of reverse order,
    // which entryAt and the list filling undo.
    entry->next = keys;
    keys = entry;
    ++sectionCount;
  }
  std::fclose(f);
  if (!sectionCount) return;

  // Derived from the key file actually chosen, by replacing its four characters ".key", so both
  // files come from the same locale even after the fallback to "en_US".
  std::string textPath = keyPath.substr(0, keyPath.size() - 4) + ".text";
  FILE* t = std::fopen(textPath.c_str(), "re");
  struct stat st;
  // The size limit also keeps size + 1 within the int that zqvMalloc is given.
  bool ok = t && fstat(fileno(t), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kHelpMaxTextSize;
  if (ok) {
    auto size = static_cast<std::size_t>(st.st_size);
    textBuffer = static_cast<char*>(zqvMalloc(static_cast<int>(size + 1), trSrcFile, __LINE__));
    // A file cut short while being read gives what was there.
    std::size_t got = textBuffer ? std::fread(textBuffer, 1, size, t) : 0;
    if (textBuffer) textBuffer[got] = '\0';
    ok = textBuffer != nullptr && !std::ferror(t);
  }
  if (t) std::fclose(t);
  if (!ok) {
    if (Trace[TR_GENERAL]) trPrintf(trSrcFile, __LINE__, "Help text %s not usable.\n", textPath.c_str());
    // Titles without their text would lead nowhere, so the index is dropped as well.
    releaseIndex();
    return;
  }
  // The list shows the sections in file order; the index is newest first.
  if (listBox) {
    std::vector<const HelpKeyList*> order;
    for (const HelpKeyList* k = keys; k; k = k->next) order.push_back(k);
    for (auto it = order.rbegin(); it != order.rend(); ++it) listBox->addItem((*it)->title);
  }
  if (textView) textView->appendText(textBuffer);
}

const HelpKeyList* DNoCdeHelp::entryAt(int position) const {
  // Position p (from 1) in file order is entry count - p in the index.
  int fromHead = sectionCount - position;
  if (position < 1 || fromHead < 0) return nullptr;
  const HelpKeyList* k = keys;
  for (int i = 0; k && i < fromHead; ++i) k = k->next;
  return k;
}

// Builds the window with the list on the left and the text on the right, without showing or
// filling it; show manages it later. If the shell cannot be created, helpWindow stays null, and
// cgDisplayHelp tests for that.
void DNoCdeHelp::CreateHelpWindow() {
  MotifApplication* app = application ? application : ciSoupApplication();
  helpWindow = new ("DNoCdeHelp", "MotifDialogShell", "help window") MotifDialogShell(app, "HelpDialogShell", app, 'C');
  if (!helpWindow) return;
  MotifLineForm* work = helpWindow->getForm();
  pane = new ("DNoCdeHelp", "MotifPanedForm", "panes") MotifPanedForm(work, "HelpDialogPanedForm", 'R');
  if (pane) {
    *work += pane;
    MotifLineForm* left = pane->getForm(0);
    MotifLineForm* right = pane->getForm(1);
    if (left) {
      listBox = new ("DNoCdeHelp", "MotifList", "list") MotifList(left, "HelpDialogListbox");
      if (listBox) {
        *left += listBox;
        listBox->setCallback(ListBoxCb, this);
        listBox->setVisibleLines(20);
      }
      left->Arrange(-2);
    }
    if (right) {
      textView = new ("DNoCdeHelp", "MotifText", "text") MotifText(right, "HelpDialogText", 0);
      if (textView) *right += textView;
      right->Arrange(-2);
    }
    int divider = kDividerDefault;
    void* store = app ? app->getBaseDataServer() : nullptr;
    if (store && MotifStoreGetInt(store, kDividerKey, &divider)) {
      // A stored value outside 0 to 100 is replaced by the default of 30.
      if (divider < 0 || divider > 100) divider = kDividerDefault;
    }
    pane->setScaleValue(divider);
  }
  work->Arrange(-2);
  MotifDialogBoxActionArea* buttons = helpWindow->getActionArea();
  buttons->AddButton("HelpDialogCloseButton", kMsgClose, CloseButtonCb, this, 1);
  buttons->setDefaultButton(0);
  buttons->Arrange();
  helpWindow->setWMStyle(1, 1, 1, 1);
  // Closing through the window manager takes the same path as the Close button, so the divider is
  // saved and the pointers are cleared in both cases.
  helpWindow->setShellDeleteFunction(CloseButtonCb, this);
  helpWindow->setTitel("TAVO Online Help");
}

void DNoCdeHelp::show(const HelpKeyList* entry, int position) {
  if (!helpWindow->isManaged()) helpWindow->manage();
  Widget shell = helpWindow->shellWidget();
  // The X window exists only once the shell is realized, so raising comes after manage and is
  // tested. It brings up a help window hidden behind others.
  if (shell && XtWindow(shell)) XRaiseWindow(XtDisplay(shell), XtWindow(shell));
  unsigned int line = entry ? entry->line : 1;
  if (textView) textView->scrollToLine(static_cast<int>(line > INT_MAX ? INT_MAX : line));
  if (listBox && listBox->getListWidget()) {
    // False suppresses the list's selection callback, so the text, already scrolled above, is not
    // scrolled a second time.
    XmListSelectPos(listBox->getListWidget(), position, False);
    XmListSetPos(listBox->getListWidget(), position);
  }
  lastPosition = position;
  lastLine = line;
}

// Creates and fills the window if there is none, then shows the contents for null or the section
// named "res" and a number. An unknown name is reported in an alert and leaves an open window
// where it was.
void DNoCdeHelp::cgDisplayHelp(char* section) {
  if (!helpWindow) {
    CreateHelpWindow();
    if (!helpWindow) return;
    ReadHelpFile();
  }
  if (!sectionCount) {
    // Removing the window again makes the next request read the files anew, so help works once
    // they are in place.
    cgQuitHelp();
    alertText("Help not available.");
    return;
  }
  if (!section) {
    show(entryAt(1), 1);
    return;
  }
  const HelpKeyList* found = nullptr;
  int position = 0;
  const char* digits = std::strncmp(section, "res", 3) == 0 ? section + 3 : nullptr;
  long number = 0;
  // The number must reach the end of the name: "res1050" gives 1050, while "res1050x" is rejected.
  if (digits && readNumber(digits, &number) && *digits == '\0' && number >= 0) {
    int fromHead = 0;
    // The search starts at the newest entry, so of sections with the same number the last in the
    // file is found.
    for (const HelpKeyList* k = keys; k; k = k->next, ++fromHead)
      if (k->resourceNumber == static_cast<unsigned long>(number)) {
        found = k;
        // The inverse of entryAt: with 5 sections, an entry 3 steps from the head has position 2.
        position = sectionCount - fromHead;
        break;
      }
  }
  if (!found) {
    char text[200];
    std::snprintf(text, sizeof text, "Invalid help section: %.100s", section);
    alertText(text);
    return;
  }
  show(found, position);
}

void DNoCdeHelp::cgDisplayHelpSection(char* section) { cgDisplayHelp(section); }

void DNoCdeHelp::cgDisplayGettingStarted() {
  char section[] = "res30011";
  // cgDisplayHelp needs a writable array, so the name is repeated here; the assertion compares
  // only the lengths, and both strings have to be changed together.
  static_assert(sizeof section == sizeof kGettingStarted);
  cgDisplayHelp(section);
}

void DNoCdeHelp::ListBoxCb(Widget, void* clientData, void* callData) {
  auto* self = static_cast<DNoCdeHelp*>(clientData);
  if (!self || !callData) return;
  // callData points to a zero-based row, while entryAt and the Motif list functions count from 1.
  int position = *static_cast<int*>(callData) + 1;
  const HelpKeyList* entry = self->entryAt(position);
  if (!entry) return;
  if (self->textView) self->textView->scrollToLine(static_cast<int>(entry->line > INT_MAX ? INT_MAX : entry->line));
  self->lastPosition = position;
  self->lastLine = entry->line;
}

// Saves the divider, hides the window and leaves its deletion to a timer. The index stays in
// memory until the next request reads it again for a new window.
void DNoCdeHelp::CloseButtonCb(Widget, void* clientData, void*) {
  auto* self = static_cast<DNoCdeHelp*>(clientData);
  if (!self || !self->helpWindow) return;
  MotifApplication* app = self->application ? self->application : ciSoupApplication();
  void* store = app ? app->getBaseDataServer() : nullptr;
  if (store && self->pane) MotifStoreSetInt(store, kDividerKey, self->pane->getScaleValue());
  // The shell is deleted once the button's or the window manager's call
  // that got here has returned: both still hold it.
  self->helpWindow->unmanage();
  // Only one closed window is held at a time; one still waiting is deleted now, and a pending
  // timer then serves the new one.
  if (self->closedWindow) delete self->closedWindow;
  self->closedWindow = self->helpWindow;
  // A delay of 0 fires once control is back in the event loop. Without an application no timer is
  // set, and the window waits for the next close or cgQuitHelp.
  if (app && !self->closeTimer) self->closeTimer = XtAppAddTimeOut(app->appContext, 0, deleteClosed, self);
  self->helpWindow = nullptr;
  self->textView = nullptr;
  self->listBox = nullptr;
  self->pane = nullptr;
}

void DNoCdeHelp::deleteClosed(XtPointer clientData, XtIntervalId*) {
  auto* self = static_cast<DNoCdeHelp*>(clientData);
  // Xt has already dropped a timer that fired, so its identifier is cleared to keep cgQuitHelp
  // from removing it again.
  self->closeTimer = 0;
  delete self->closedWindow;
  self->closedWindow = nullptr;
}
