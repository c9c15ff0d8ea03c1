// The graphical client's online help: one help object for the program
// (gSoup[4]), a window with the list of section titles beside the help
// text, read from the two files of a help volume (".key" and ".text") in
// the installation directory, one volume per language. Windows name their
// help sections through the X resource names of their widgets ("res" and a
// number); the help key, the Help buttons and the Help menu all end here.
#pragma once

#include <X11/Intrinsic.h>

#include <cstddef>

class DBaseWindow;
class MotifDialogShell;
class MotifList;
class MotifMenu;
class MotifPanedForm;
class MotifText;
class DZqvApplication;

// One section of a volume's index.
struct HelpKeyList {
  unsigned int line;         // where the section begins in the text file
  unsigned int resourceNumber;
  char* title;               // as shown in the list, own copy
  HelpKeyList* next;
};

// One line of a ".key" file: the line number, ":RES", the resource number,
// ":", the level, ":", blanks and the title to the end of the line. False
// for a line that does not give all three numbers, or gives a line or
// level below 1 or a negative resource number; title points into line.
bool dcgParseHelpKeyLine(const char* line, unsigned int* lineNo, unsigned int* resourceNumber, int* level,
                         const char** title, std::size_t* titleLength);
// Levels deeper than this are indented as this one: a damaged file must not
// make a title of any length.
constexpr int kHelpMaxIndentLevel = 16;

// The help text is read whole; a file larger than this is not help.
constexpr long kHelpMaxTextSize = 64L * 1024 * 1024;

// Entries of the Help menu.
enum : int {
  HELP_MENU_CONTENTS = 512,
  HELP_MENU_WINDOW = 513,
  HELP_MENU_PICK = 514,
  HELP_MENU_ON_HELP = 515,
  HELP_MENU_GETTING_STARTED = 516,
  HELP_MENU_BOOKS = 517,
  HELP_MENU_ABOUT = 518,
};

class DcgHelp {
 public:
  DcgHelp(const char* volumePattern, const char* secondName);
  virtual ~DcgHelp() = default;
  DcgHelp(const DcgHelp&) = delete;
  DcgHelp& operator=(const DcgHelp&) = delete;

  virtual void cgDisplayHelpSection(char* section) { (void)section; }
  virtual void cgDisplayHelpSection(unsigned short section) { (void)section; }
  virtual void cgDisplayHelp(char* section) { (void)section; }
  virtual void cgDisplayHelp(unsigned short section) { (void)section; }
  virtual void cgDisplayHelpOnHelp() {}
  virtual void cgDisplayHelpOnItem(void* widget) { (void)widget; }
  virtual void cgDisplayHelpPickItem(void* widget) { (void)widget; }
  // Recomputes the paths from the installation directory.
  virtual void cgReInitialize();
  virtual void cgQuitHelp() {}
  virtual void cgDisplayGettingStarted() {}

  const char* volumePathPattern() const { return volumePath; }

 protected:
  char volumeName[257] = {};
  char secondName[257] = {};
  char volumePath[1280] = {};
  char directoryPath[1282] = {};
};

class DUnxHelp : public DcgHelp {
 public:
  DUnxHelp(const char* volumePattern, const char* secondName);

  using DcgHelp::cgDisplayHelp;
  using DcgHelp::cgDisplayHelpSection;
  // Help on the section named by the widget or its nearest ancestor whose
  // name begins with "res"; a widget named "help" asks for help on help.
  void cgDisplayHelpOnItem(void* widget) override;

  // pattern with the locale put in for its "%s" when that file exists,
  // else with "en_US"; in a buffer shared with the next call.
  char* LocateNLSVolume(const char* pattern);
  // From now on help for section from shows section to; equal arguments
  // remove the redirection.
  void RedirectHook(const char* from, const char* to);
  const char* locale() const { return localeName; }

  static void InstallHelpCallback(Widget w);
  static void InstallDirectHelpCallback(Widget w);
  static void HelpCallback(Widget w, XtPointer clientData, XtPointer callData);
  static void DirectHelpCallback(Widget w, XtPointer clientData, XtPointer callData);
  // The signature of the action-area buttons' callbacks.
  static void HelpButtonCb(Widget w, void* clientData, void* callData);

  // The Help pull-down of a window's menu bar; the entries report their
  // identifiers through the menu's own callback.
  static void CreateHelpMenu(MotifMenu* menuBar, int ownEntryMsgNo);
  // Runs one Help-menu entry for window, whose own section is section.
  static int HandleMenuEntry(DBaseWindow* window, int identifier, const char* section);

 protected:
  char localeName[64] = {};
  char redirectFrom[12] = {};
  char redirectTo[12] = {};
};

class DNoCdeHelp : public DUnxHelp {
 public:
  DNoCdeHelp(const char* volumePattern, const char* secondName);
  ~DNoCdeHelp() override;

  using DUnxHelp::cgDisplayHelp;
  using DUnxHelp::cgDisplayHelpSection;
  void cgDisplayHelpSection(char* section) override;
  void cgDisplayHelp(char* section) override;
  void cgDisplayHelpOnHelp() override {}
  void cgDisplayGettingStarted() override;
  void cgQuitHelp() override;

  virtual void CreateHelpWindow();
  // The index and text of the volume of the locale (or "en_US"); without a
  // usable key and text file there is no index afterwards.
  void ReadHelpFile();

  static void CloseButtonCb(Widget w, void* clientData, void* callData);
  static void ListBoxCb(Widget w, void* clientData, void* callData);

  // For the windows' tests: what the help window holds.
  MotifDialogShell* window() const { return helpWindow; }
  MotifList* list() const { return listBox; }
  MotifText* text() const { return textView; }
  MotifPanedForm* panes() const { return pane; }
  const HelpKeyList* index() const { return keys; }
  int sections() const { return sectionCount; }
  // The 1-based list position and the text line shown last; 0 before.
  int shownPosition() const { return lastPosition; }
  unsigned int shownLine() const { return lastLine; }

 private:
  void releaseIndex();
  void show(const HelpKeyList* entry, int position);
  const HelpKeyList* entryAt(int position) const;
  static void deleteClosed(XtPointer clientData, XtIntervalId* id);

  MotifDialogShell* helpWindow = nullptr;
  MotifText* textView = nullptr;
  MotifList* listBox = nullptr;
  MotifPanedForm* pane = nullptr;
  HelpKeyList* keys = nullptr;
  char* textBuffer = nullptr;
  int sectionCount = 0;
  DZqvApplication* application = nullptr;
  int lastPosition = 0;
  unsigned int lastLine = 0;
  MotifDialogShell* closedWindow = nullptr;
  XtIntervalId closeTimer = 0;
};

// The program's help object; null before the start-up made it.
DcgHelp* soupHelp();

// Splits a configured command into its words, at blanks, with '...' and
// "..." quoting and \ before a character taking it as it stands; a final
// word "&" (the old way of asking for the background) is dropped. False
// for an unbalanced quote or no words.
bool dcgSplitCommand(const char* command, char*** argvOut);
void dcgFreeCommand(char** argv);
// Starts argv[0] found on PATH with argv, in the background, without a
// shell, and reaps what it forked: 0 when it was started, else the errno
// of the failure.
int dcgStartDetached(char* const* argv);
