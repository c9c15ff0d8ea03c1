/*
 * Gives dialogs one set of helpers for setting and reading widgets, filling option menus, fetching
 * message texts and letting the user choose a path. The widget helpers accept a null widget:
 * setters then do nothing and getters return an empty or false value. Message numbers go through
 * ciGetNLSMessage, which always returns a displayable text, so menus and labels can use it without
 * a check of their own.
 */
#include "guiutil.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "linkedlist.h"
#include "motifapplication.h"
#include "motifbutton.h"
#include "motifdialogshell.h"
#include "motiffileselection.h"
#include "motiflabel.h"
#include "motifoptionmenu.h"
#include "motiftext.h"
#include "msgsig.h"
#include "nls.h"
#include "soup.h"

namespace {

constexpr int kFirstSelectionText = 15530;  // the file selection dialog's seven labels
// The labels are fetched as consecutive messages, 15530 to 15536, and passed to the dialog in that
// order.
constexpr int kSelectionTexts = 7;

void enableIf(MotifComponent* c, zqEnableState_t state) {
  if (!c) return;
  // Only the value 1 enables; every other state disables.
  if (state == 1)
    c->sensitive();
  else
    c->insensitive();
}

void copyBounded(char* buffer, std::size_t size, const char* text) {
  if (!buffer || size == 0) return;
  // Cuts a long text to size - 1 characters and terminates it, and treats a null text as empty.
  std::snprintf(buffer, size, "%s", text ? text : "");
}

// Numbers the options from 1 in list order, so an option's value is its position. The list's data
// must be C strings.
void fillFromList(MotifOptionMenu* m, LinkedList_t* list, unsigned short current, int separatorAfter) {
  if (!m || !list) return;
  int value = 1;
  for (llNode_t* item = list->getNextItem(list, nullptr); item; item = list->getNextItem(list, item), value++) {
    m->addOption(static_cast<const char*>(list->getData(list, item)), value);
    // value counts from 1, but separatorAfter is compared with a count from 0: with 2, the
    // separator follows the third item. -1 never matches, which is how the plain variant gets no
    // separator.
    if (value - 1 == separatorAfter) m->addSeparator('S', 0);
  }
  m->setActualOption(current);
}

}  // namespace

void DGuiUtil::ciSetCheckboxValue(MotifToggleButton* b, zqBool_t value) {
  // Only 1 checks the box; any other value clears it.
  if (b) b->setState(value == 1 ? 1 : 0);
}
void DGuiUtil::ciSetRadioValue(MotifToggleButton* b, zqBool_t value) { ciSetCheckboxValue(b, value); }
zqBool_t DGuiUtil::ciGetCheckboxValue(MotifToggleButton* b) { return b && b->getState() ? 1 : 0; }
zqBool_t DGuiUtil::ciGetRadioValue(MotifToggleButton* b) { return ciGetCheckboxValue(b); }

void DGuiUtil::ciDisEnableCheckbox(MotifComponent* c, zqEnableState_t s) { enableIf(c, s); }
void DGuiUtil::ciDisEnableRadio(MotifComponent* c, zqEnableState_t s) { enableIf(c, s); }
void DGuiUtil::ciDisEnableButton(MotifComponent* c, zqEnableState_t s) { enableIf(c, s); }
void DGuiUtil::ciDisEnablePopupMenu(MotifComponent* c, zqEnableState_t s) { enableIf(c, s); }
void DGuiUtil::ciDisEnableStaticText(MotifComponent* c, zqEnableState_t s) { enableIf(c, s); }

void DGuiUtil::ciFillPopupMenuFromLinkedList(MotifOptionMenu* m, LinkedList_t* list, unsigned short current) {
  fillFromList(m, list, current, -1);
}

void DGuiUtil::ciFillPopupMenuWithSeparatorFromLinkedList(MotifOptionMenu* m, LinkedList_t* list,
                                                          unsigned short current, unsigned short separatorAfter) {
  fillFromList(m, list, current, separatorAfter);
}

void DGuiUtil::ciFillPopupMenuFromMenuChoices(MotifOptionMenu* m, const MenuChoicesNLS_t* choices,
                                              unsigned short count, unsigned short current) {
  if (!m || !choices) return;
  // The option values come from the table, not from the position, and count must not exceed the
  // table's length. A null table leaves the menu as it was.
  for (unsigned short i = 0; i < count; i++) m->addOption(ciGetNLSMessage(choices[i].msgNo), choices[i].value);
  m->setActualOption(current);
}

void DGuiUtil::ciSetWindowTitle(MotifDialogShell* shell, const char* title) {
  if (shell) shell->setTitel(title);
}
void DGuiUtil::ciSetWidgetText(MotifLabel* l, const char* text) {
  if (l) l->setLabel(text);
}
void DGuiUtil::ciSetStaticText(MotifLabel* l, const char* text) { ciSetWidgetText(l, text); }
void DGuiUtil::ciSetWidgetText(MotifButton* b, const char* text) {
  if (b) b->setText(text);
}
void DGuiUtil::ciSetButtonText(MotifButton* b, const char* text) { ciSetWidgetText(b, text); }
void DGuiUtil::ciSetNLSWidgetTextFromID(MotifLabel* l, int msgNo) { ciSetWidgetText(l, ciGetNLSMessage(msgNo)); }
void DGuiUtil::ciSetNLSWidgetTextFromID(MotifButton* b, int msgNo) { ciSetWidgetText(b, ciGetNLSMessage(msgNo)); }
void DGuiUtil::ciSetEditFieldText(MotifTextLine* t, const char* text) {
  if (t) t->setText(text);
}

void DGuiUtil::ciGetStaticText(MotifLabel* l, char* buffer, std::size_t size) {
  copyBounded(buffer, size, l ? l->getLabel() : "");
}

void DGuiUtil::ciGetEditFieldText(MotifTextLine* t, char* buffer, unsigned int size) {
  if (!buffer || size == 0) return;
  // Terminated before the widget is asked, so a missing widget yields an empty string and not old
  // buffer contents.
  buffer[0] = '\0';
  if (t) t->getText(buffer, static_cast<int>(size));
}

// The caller must not free the result. The fallback text lives in one static buffer, so the next
// missing message overwrites it; copy the text if it has to outlive another call.
char* DGuiUtil::ciGetNLSMessage(int msgNo) {
  static char missing[32];
  // A label is fetched without inserts: a text that wants some would read
  // arguments nobody passed.
  const char* wants = msgSignatureOf(static_cast<unsigned>(msgNo));
  // A negative number, or a message whose signature lists inserts, goes straight to the fallback
  // text.
  if (msgNo >= 0 && !(wants && *wants)) {
    char* text = nlmessage(static_cast<unsigned>(msgNo));
    if (text && std::strncmp(text, "???", 3) != 0) return text;
  }
  std::snprintf(missing, sizeof missing, "??%05d??", msgNo);
  return missing;
}

// path is both input and output: it holds the starting directory on entry and the choice on RC_OK.
// On a cancel or a result that does not fit, it is emptied, so the starting directory is lost.
int DGuiUtil::ciSelectPath(char* path, std::size_t pathSize, const char* title) {
  if (!path || pathSize == 0) return RC_ABORT_BY_USER;
  // Copies are needed because two missing messages would share the static fallback buffer, and all
  // the labels would then show the last number.
  std::string labels[kSelectionTexts];
  for (int i = 0; i < kSelectionTexts; i++) labels[i] = ciGetNLSMessage(kFirstSelectionText + i);

  std::string start = path;
  if (start.empty() || start.back() != '/') start += '/';
  // Adding the slash can make the start longer than the caller's buffer. With pathSize 10 and
  // "/home/ann", start has 10 characters, so 11 bytes are taken to hold the terminator.
  std::string buffer(pathSize > start.size() ? pathSize : start.size() + 1, '\0');
  std::memcpy(buffer.data(), start.c_str(), start.size() + 1);

  MotifApplication* app = ciSoupApplication();
  int ok = MotifFileSelectionDialog::DoFileSelection(app, app, buffer.data(), static_cast<int>(buffer.size()), 1,
                                                     title, labels[0].c_str(), labels[1].c_str(), labels[2].c_str(),
                                                     labels[3].c_str(), labels[4].c_str(), labels[5].c_str(),
                                                     labels[6].c_str());
  if (ok != 1) {
    path[0] = '\0';
    return RC_ABORT_BY_USER;
  }
  std::string chosen = buffer.c_str();
  if (!chosen.empty() && chosen.back() == '/') chosen.pop_back();
  // Equality is refused as well, because the terminator needs a byte: a buffer of 10 holds at most
  // 9 characters.
  if (chosen.size() >= pathSize) {  // a shortened path would name another directory
    path[0] = '\0';
    return RC_ABORT_BY_USER;
  }
  std::memcpy(path, chosen.c_str(), chosen.size() + 1);
  return RC_OK;
}
