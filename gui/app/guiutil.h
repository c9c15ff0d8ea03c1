// The operations every window uses to set and read its controls the same
// way, and to fetch the repository's texts.
#pragma once

#include <cstddef>

#include "zqtypes.h"

class MotifButton;
class MotifComponent;
class MotifDialogShell;
class MotifLabel;
class MotifOptionMenu;
class MotifTextLine;
class MotifToggleButton;
struct LinkedList_t;

// Enabled only when it is 1.
typedef int zqEnableState_t;

// One choice of an option menu.
struct MenuChoicesNLS_t {
  int msgNo;             // its label
  unsigned short value;  // what the menu reports for it
};

class DGuiUtil {
 public:
  // On only for the value 1.
  static void ciSetCheckboxValue(MotifToggleButton* b, zqBool_t value);
  static void ciSetRadioValue(MotifToggleButton* b, zqBool_t value);
  static zqBool_t ciGetCheckboxValue(MotifToggleButton* b);
  static zqBool_t ciGetRadioValue(MotifToggleButton* b);

  // Sensitive for the state 1, insensitive for any other.
  static void ciDisEnableCheckbox(MotifComponent* c, zqEnableState_t state);
  static void ciDisEnableRadio(MotifComponent* c, zqEnableState_t state);
  static void ciDisEnableButton(MotifComponent* c, zqEnableState_t state);
  static void ciDisEnablePopupMenu(MotifComponent* c, zqEnableState_t state);
  static void ciDisEnableStaticText(MotifComponent* c, zqEnableState_t state);

  // The list's strings as options valued 1, 2, ... in list order, then
  // option current selected.
  static void ciFillPopupMenuFromLinkedList(MotifOptionMenu* m, LinkedList_t* list, unsigned short current);
  // The same with a separator after the option at zero-based position
  // separatorAfter.
  static void ciFillPopupMenuWithSeparatorFromLinkedList(MotifOptionMenu* m, LinkedList_t* list,
                                                         unsigned short current, unsigned short separatorAfter);
  // count options labelled with their messages' texts, then current selected.
  static void ciFillPopupMenuFromMenuChoices(MotifOptionMenu* m, const MenuChoicesNLS_t* choices,
                                             unsigned short count, unsigned short current);

  static void ciSetWindowTitle(MotifDialogShell* shell, const char* title);
  static void ciSetWidgetText(MotifLabel* l, const char* text);
  static void ciSetStaticText(MotifLabel* l, const char* text);
  static void ciSetWidgetText(MotifButton* b, const char* text);
  static void ciSetButtonText(MotifButton* b, const char* text);
  static void ciSetNLSWidgetTextFromID(MotifLabel* l, int msgNo);
  static void ciSetNLSWidgetTextFromID(MotifButton* b, int msgNo);
  static void ciSetEditFieldText(MotifTextLine* t, const char* text);

  // The label's or text line's text, at most size - 1 characters and
  // always terminated; the forms without a size take an array, whose size
  // bounds the copy.
  static void ciGetStaticText(MotifLabel* l, char* buffer, std::size_t size);
  template <std::size_t N>
  static void ciGetStaticText(MotifLabel* l, char (&buffer)[N]) {
    ciGetStaticText(l, buffer, N);
  }
  static void ciGetEditFieldText(MotifTextLine* t, char* buffer, unsigned int size);
  template <std::size_t N>
  static void ciGetEditFieldText(MotifTextLine* t, char (&buffer)[N]) {
    ciGetEditFieldText(t, buffer, static_cast<unsigned int>(N));
  }

  // The text of message msgNo, without inserts, in a buffer shared with
  // the next message fetched (copy it to keep two). A message missing from
  // the repository, or one that takes inserts, gives "??%05d??".
  static char* ciGetNLSMessage(int msgNo);

  // Asks for a directory, starting at path (of pathSize bytes), which
  // receives the choice without a trailing "/": 0; 101 and an empty path
  // for cancel.
  static int ciSelectPath(char* path, std::size_t pathSize, const char* title);
  template <std::size_t N>
  static int ciSelectPath(char (&path)[N], const char* title) {
    return ciSelectPath(path, N, title);
  }
};
