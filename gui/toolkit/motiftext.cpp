// Scrolled text, text line, password line, integer field and arrowed
// integer field.

#include "motiftext.h"

#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <climits>
#include <cstdio>
#include <cstring>

// Provides the toolkit's text controls, from a scrolled text to a number field with arrows.
// MotifTextLine owns the text field and its callbacks; the password and integer variants add a
// modify-verify callback, which Motif runs before an edit takes effect and which can refuse it
// through doit. The password keeps the real characters in a hidden text and shows stars, while the
// integer field refuses non-numbers as they are typed and corrects the value when focus leaves.
// MotifArrowedInt combines an integer field with two arrows and sends its steps through the
// field's setInt.
MotifText::MotifText(MotifComponent* parent, const char* n, char editable) : MotifComponent(n) {
  Arg args[6];
  Cardinal count = 0;
  XtSetArg(args[count], XmNrows, 20), count++;
  XtSetArg(args[count], XmNcolumns, 80), count++;
  XtSetArg(args[count], XmNeditMode, XmMULTI_LINE_EDIT), count++;
  XtSetArg(args[count], XmNautoShowCursorPosition, True), count++;
  if (!editable) {
    // Read-only, and without a blinking cursor.
    XtSetArg(args[count], XmNeditable, False), count++;
    XtSetArg(args[count], XmNblinkRate, 0), count++;
  }
  textWidget = XmCreateScrolledText(parent->widget, name ? name : const_cast<char*>("MotifText"), args, count);
  XtManageChild(textWidget);
  // XmCreateScrolledText returns the text, whose parent is the scrolled window around it. The
  // component's widget is that outer window, so layout moves both, while text calls need
  // textWidget.
  setWidget(XtParent(textWidget));
  manage();
}

// Inserts at insertPosition and moves it past the new text: from 0, "abc" leaves it at 3 and
// returns 3. A null text just returns the present position. The second argument is not used.
int MotifText::appendText(const char* text, int) {
  if (!text || !textWidget) return insertPosition;
  XmTextInsert(textWidget, insertPosition, const_cast<char*>(text));
  insertPosition += static_cast<int>(std::strlen(text));
  // The cursor moves through the text's own call: setting the resource runs
  // a full set-values pass per line and makes a long append four times
  // slower.
  XmTextSetInsertionPosition(textWidget, insertPosition);
  XmTextShowPosition(textWidget, insertPosition);
  return insertPosition;
}

void MotifText::scrollToLine(int line) {
  if (!textWidget) return;
  XmTextShowPosition(textWidget, 0);
  XmTextScroll(textWidget, line - 1);
  // The next appendText inserts at the first character now shown, not at the end of the text.
  insertPosition = static_cast<int>(XmTextGetTopCharacter(textWidget));
}

MotifTextLine::MotifTextLine(MotifComponent* parent, const char* n, MotifCallback cb, void* data)
    : MotifComponent(n), changedCallback(cb), changedClientData(data) {
  create(parent->widget, nullptr);
}

MotifTextLine::MotifTextLine(MotifComponent* parent, const char* n, MotifCallback cb, void* data, int initialValue)
    : MotifComponent(n), changedCallback(cb), changedClientData(data) {
  // The longest int, -2147483648, takes 11 characters and the terminator, so 16 is enough.
  char text[16];
  std::snprintf(text, sizeof text, "%d", initialValue);
  create(parent->widget, text);
}

void MotifTextLine::create(Widget parent, const char* initial) {
  setWidget(XmCreateTextField(parent, name ? name : const_cast<char*>("MotifTextLine"), nullptr, 0));
  if (!widget) return;
  // Set before the callbacks are added, so the initial value is not reported to the owner as a
  // change.
  if (initial) XtVaSetValues(widget, XmNvalue, initial, nullptr);
  XtAddCallback(widget, XmNvalueChangedCallback, changedCB, this);
  XtAddCallback(widget, XmNactivateCallback, enterCB, this);
  XtAddCallback(widget, XmNfocusCallback, focusCB, this);
  manage();
}

MotifTextLine::~MotifTextLine() {
  if (!widget) return;
  // The callbacks carry this; left on a widget that is still alive, they would be called with a
  // deleted object.
  XtRemoveCallback(widget, XmNvalueChangedCallback, changedCB, this);
  XtRemoveCallback(widget, XmNactivateCallback, enterCB, this);
  XtRemoveCallback(widget, XmNfocusCallback, focusCB, this);
}

void MotifTextLine::changedCB(Widget w, XtPointer self, XtPointer call) {
  auto* t = static_cast<MotifTextLine*>(self);
  if (t->changedCallback) t->changedCallback(w, t->changedClientData, call);
}

void MotifTextLine::enterCB(Widget w, XtPointer self, XtPointer call) {
  auto* t = static_cast<MotifTextLine*>(self);
  if (t->enterCallback) t->enterCallback(w, t->enterClientData, call);
}

// Typing after tabbing in replaces the old value.
void MotifTextLine::focusCB(Widget w, XtPointer, XtPointer) {
  XmTextFieldSetSelection(w, 0, XmTextFieldGetMaxLength(w), 0);
  XmTextFieldSetInsertionPosition(w, 0);
}

void MotifTextLine::setText(const char* text) {
  if (!text || !widget) return;
  XtVaSetValues(widget, XmNvalue, text, nullptr);
}

void MotifTextLine::getText(char* buffer, int size) {
  if (!buffer || size < 1) return;
  // Emptied first, so a missing widget or value leaves a valid empty string.
  buffer[0] = 0;
  if (!widget) return;
  char* value = XmTextFieldGetString(widget);
  if (!value) return;
  // A longer text is cut to fit: "hello" with size 4 gives "hel" and the terminator.
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", value);
  // XmTextFieldGetString returns a copy that the caller must free.
  XtFree(value);
}

void MotifTextLine::setCallback(MotifCallback cb, void* data) {
  changedCallback = cb;
  changedClientData = data;
}

void MotifTextLine::setEnterKeyCallback(MotifCallback cb, void* data) {
  enterCallback = cb;
  enterClientData = data;
}

void MotifTextLine::MapCB() {
  char text[1024];
  getText(text, sizeof text);
  setText(text);
}

MotifTextPassword::MotifTextPassword(MotifComponent* parent, const char* n, int, MotifCallback cb, void* data)
    : MotifTextLine(parent, n, cb, data) {
  hidden = new MotifHiddenText;
  if (widget) XtAddCallback(widget, XmNmodifyVerifyCallback, modifyVerifyCB, this);
}

MotifTextPassword::~MotifTextPassword() {
  // Taken off before hidden is deleted, because modifyVerifyCB works on it.
  if (widget) XtRemoveCallback(widget, XmNmodifyVerifyCallback, modifyVerifyCB, this);
  delete hidden;
}

void MotifTextPassword::modifyVerifyCB(Widget, XtPointer self, XtPointer call) {
  auto* p = static_cast<MotifTextPassword*>(self);
  auto* v = static_cast<XmTextVerifyCallbackStruct*>(call);
  if (!v) return;
  XmTextBlock block = v->text;
  // A pure deletion has no text; count 0 then makes the splice remove characters without
  // inserting.
  int count = block && block->ptr ? block->length : 0;
  // The hidden text gets the same edit as the widget, while the block still holds the real
  // characters. With "abc" hidden, start 1, end 2 and "x" turn it into "axc" and the widget gets
  // one star. Both texts must keep the same length, or later positions would point at the wrong
  // characters.
  if (!p->hidden || !p->hidden->splice(v->startPos, v->endPos, count ? block->ptr : "", count)) {
    // Without room for the hidden text the keystroke must not show.
    v->doit = False;
    return;
  }
  // The widget receives one '*' per character; the real ones are gone from
  // the record before Motif copies it.
  for (int i = 0; i < count; i++) block->ptr[i] = '*';
}

void MotifTextPassword::setText(const char* text) {
  if (!text || !widget) return;
  // Replacing the whole line runs modifyVerifyCB like typing does, so the hidden text takes the
  // new value and the widget shows stars.
  XmTextFieldReplace(widget, 0, XmTextFieldGetLastPosition(widget), const_cast<char*>(text));
}

void MotifTextPassword::getPassword(char* buffer, int size) const {
  if (!buffer || size < 1) return;
  if (hidden) hidden->copyTo(buffer, size);
  else buffer[0] = 0;
}

void MotifTextPassword::clearLine() {
  if (length() < 1) return;
  setText("");
  if (hidden) hidden->clear();
}

MotifIntField::MotifIntField(MotifComponent* parent, const char* n, int columns, int initialValue, MotifCallback cb,
                             void* data)
    : MotifTextLine(parent, n, cb, data, initialValue) {
  if (!widget) return;
  XtVaSetValues(widget, XmNcolumns, static_cast<short>(columns), nullptr);
  // The base constructor has already put in the initial value, so this check sees only later
  // edits.
  XtAddCallback(widget, XmNmodifyVerifyCallback, modifyVerifyCB, this);
  XtAddCallback(widget, XmNlosingFocusCallback, losingFocusCB, this);
}

MotifIntField::~MotifIntField() {
  if (!widget) return;
  XtRemoveCallback(widget, XmNmodifyVerifyCallback, modifyVerifyCB, this);
  XtRemoveCallback(widget, XmNlosingFocusCallback, losingFocusCB, this);
}

// Builds the text as it would be after the edit and refuses the edit if that is not acceptable as
// an integer text. In "125", replacing position 1 to 2 by "9" joins "1", "9" and "5" to "195".
// Testing the result rather than the typed characters also covers pasting and deletions.
void MotifIntField::modifyVerifyCB(Widget w, XtPointer, XtPointer call) {
  auto* v = static_cast<XmTextVerifyCallbackStruct*>(call);
  if (!v) return;
  char* value = XmTextFieldGetString(w);
  std::size_t len = value ? std::strlen(value) : 0;
  std::size_t start = v->startPos < 0 ? 0 : static_cast<std::size_t>(v->startPos);
  std::size_t end = v->endPos < 0 ? 0 : static_cast<std::size_t>(v->endPos);
  // The limits keep start <= end <= len; the sizes are unsigned, so a difference below zero would
  // become a huge count.
  if (start > len) start = len;
  if (end > len) end = len;
  if (end < start) end = start;
  std::size_t added = v->text && v->text->ptr && v->text->length > 0 ? static_cast<std::size_t>(v->text->length) : 0;
  char* next = new ("MotifIntField::ModifyVerifyCB", "char", "new input char") char[len - (end - start) + added + 1];
  if (!next) {
    // Without memory for the check the edit is refused rather than let through unchecked.
    v->doit = False;
  } else {
    if (start) std::memcpy(next, value, start);
    if (added) std::memcpy(next + start, v->text->ptr, added);
    if (len > end) std::memcpy(next + start + added, value + end, len - end);
    next[len - (end - start) + added] = 0;
    if (!MotifIsIntText(next)) v->doit = False;
    delete[] next;
  }
  XtFree(value);
}

void MotifIntField::losingFocusCB(Widget, XtPointer self, XtPointer) {
  static_cast<MotifIntField*>(self)->adjustNumber();
}

void MotifIntField::show(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  // The base version is named on purpose: this class's setText calls show, so calling it here
  // would recurse without end.
  MotifTextLine::setText(text);
}

// The text is read as a number and shown in plain decimal form. Unlike setInt, this does not run
// the adjust function.
void MotifIntField::setText(const char* text) {
  if (!text) return;
  int value = MotifReadInt(text);
  if (rangeCheck) value = MotifClampInt(value, minimum, maximum);
  show(value);
}

void MotifIntField::setInt(int value) {
  if (rangeCheck) value = MotifClampInt(value, minimum, maximum);
  show(value);
  // The adjust function works on the text in the field, so the value must be shown first; it may
  // still change what the range check let through.
  if (adjustFunction) adjustNumber();
}

// Brings the shown text into its final form and returns its number. An adjust function, if set,
// replaces the range check altogether. Without one, "12" under a maximum of 10 is rewritten as
// "10" and 10 is returned.
int MotifIntField::adjustNumber() {
  if (!widget) return 0;
  char* value = XmTextFieldGetString(widget);
  const char* shown = value ? value : "";
  char work[MotifIntFieldAdjustSize];
  int number = 0;
  if (adjustFunction) {
    std::snprintf(work, sizeof work, "%s", shown);
    adjustFunction(work, adjustData);
    // The function edits work in place, so the last byte is set again before the buffer is read as
    // a string.
    work[sizeof work - 1] = 0;
    number = MotifReadInt(work);
  } else {
    number = MotifReadInt(shown);
    if (rangeCheck) number = MotifClampInt(number, minimum, maximum);
    std::snprintf(work, sizeof work, "%d", number);
  }
  // A text already in final form is left untouched, which spares the widget a needless update.
  if (std::strcmp(work, shown) != 0) MotifTextLine::setText(work);
  XtFree(value);
  return number;
}

// Arrow buttons take a plain function and a data pointer, so the object travels as self.
static void upStep(Widget, void* self, void*) { static_cast<MotifArrowedInt*>(self)->UpCB(); }
static void downStep(Widget, void* self, void*) { static_cast<MotifArrowedInt*>(self)->DownCB(); }

MotifArrowedInt::MotifArrowedInt(MotifComponent* parent, const char* n, int columns, int initialValue,
                                 MotifCallback cb, void* data)
    : MotifLineForm(parent, n, 'R', 0) {
  intField = new ("MotifArrowedInt", "MotifIntField", "intfiled") MotifIntField(this, n, columns, initialValue, cb, data);
  if (intField) *this += intField;
  // The arrows get a column form of their own, which stands as one item beside the field in the
  // row.
  arrowForm = new ("MotifArrowedInt", "MotifLineForm", "arrow-form") MotifLineForm(this, n, 'C', 0);
  if (arrowForm) {
    *this += arrowForm;
    upArrow = new ("MotifArrowedInt", "MotifArrowButton", "up_arrow") MotifArrowButton(arrowForm, nullptr, 'U', upStep, this);
    if (upArrow) *arrowForm += upArrow;
    downArrow =
        new ("MotifArrowedInt", "MotifArrowButton", "down_arrow") MotifArrowButton(arrowForm, nullptr, 'D', downStep, this);
    if (downArrow) *arrowForm += downArrow;
    // The inner form is arranged before the outer one places it.
    arrowForm->Arrange(-1);
  }
  Arrange(0);
  manage();
}

// A step never wraps round the int range.
void MotifArrowedInt::UpCB() {
  if (!intField) return;
  int v = intField->getInt();
  // Going through setInt applies the range check and the adjust function to each step: with the
  // check on and a maximum of 10, a step from 10 asks for 11 and shows 10 again.
  intField->setInt(v < INT_MAX ? v + 1 : v);
}

void MotifArrowedInt::DownCB() {
  if (!intField) return;
  int v = intField->getInt();
  intField->setInt(v > INT_MIN ? v - 1 : v);
}

// Writing the value back to itself passes it through range check and adjust function, which may
// have been set since it was last shown.
void MotifArrowedInt::MapCB() { setInt(getInt()); }
void MotifArrowedInt::setMaximum(int v) { if (intField) intField->setMaximum(v); }
void MotifArrowedInt::setMinimum(int v) { if (intField) intField->setMinimum(v); }
void MotifArrowedInt::setRangeCheck(char c) { if (intField) intField->setRangeCheck(c); }
void MotifArrowedInt::setAdjustCB(MotifIntField::AdjustFunction fn, void* data) {
  if (intField) intField->setAdjustCB(fn, data);
}
// Without a field the value reads as 0, and the setters above and below do nothing.
int MotifArrowedInt::getInt() { return intField ? intField->getInt() : 0; }
void MotifArrowedInt::setInt(int v) { if (intField) intField->setInt(v); }
