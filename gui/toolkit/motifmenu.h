// A menu bar of pull-down panes whose entries carry the program's own
// numbers. Entries are toggle buttons, so that any of them can show a
// check indicator later; each activation reports the entry's number to the
// entry's callback and then to the menu's.
#pragma once

#include "motifbutton.h"

class MotifMenuEntry : public MotifStorage {
 public:
  MotifMenuEntry(MotifComponent* component, Widget widget, int id, MotifCallback cb, void* clientData,
                 char indicator);
  ~MotifMenuEntry();
  MotifMenuEntry(const MotifMenuEntry&) = delete;
  MotifMenuEntry& operator=(const MotifMenuEntry&) = delete;

  void EnableItem();
  void DisableItem();
  // Shows or hides the check indicator.
  void EnableIndicator(char on);
  // The same, and with on the state it shows.
  void EnableIndicator(char on, char state);
  // 0 while no indicator is shown, else whether it is checked.
  char getIndicatorState();
  // Only while the indicator is shown.
  void setIndicatorState(char state);

  MotifCallback callback = nullptr;
  MotifComponent* component = nullptr;
  void* clientData = nullptr;
  char indicator = 0;
  Widget widget = nullptr;
  int id = 0;
};

class MotifMenu : public MotifComponent {
 public:
  // A null name gives "MotifMenu".
  MotifMenu(MotifComponent* parent, const char* name);
  ~MotifMenu() override;

  // A new pane with its cascade button (returned); entries and separators
  // go into it until the next pane. '&' before a letter of the label makes
  // that letter the mnemonic and is not shown.
  Widget AddMenuPulldown(const char* label, const char* name);
  Widget AddMenuPulldown(int messageNumber, const char* name);
  // The same, placed at the right end of the bar.
  Widget AddHelpMenuPulldown(const char* label, const char* name);
  Widget AddHelpMenuPulldown(int messageNumber, const char* name);
  // An entry in the current pane; callback(w, clientData, int* id). Null,
  // adding nothing, when there is no pane yet or it cannot be kept.
  MotifMenuEntry* AddMenuEntry(const char* label, int id, MotifCallback cb, void* clientData, const char* name);
  MotifMenuEntry* AddMenuEntry(int messageNumber, int id, MotifCallback cb, void* clientData, const char* name);
  void AddSeparator();
  // The menu-wide callback, called after the entry's with the same id pointer.
  void setCallback(MotifCallback cb, void* clientData);
  // -1: the menu bar; else the first entry's with that number; null when none.
  Widget getWidget(int id);

  MotifComponent* paneHolder = nullptr;
  MotifMenuEntry** entries = nullptr;
  MotifCallback callback = nullptr;
  void* clientData = nullptr;
  Widget menuBar = nullptr;
  int capacity = 0;
  int count = 0;
  int lastId = -1;

 private:
  static void activated(Widget w, void* clientData, void* callData);
};

// Room for a prepared menu label; longer labels are cut.
constexpr std::size_t kMotifMenuLabelSize = 320;
