// Motif's text widgets: a scrolled text filled by appending, a one-line
// entry field, a password line that shows one '*' per character and keeps
// the real text to itself, an integer field with a digit check, range and
// adjust function, and an integer field with up and down arrows.
#pragma once
#include "motifbutton.h"
#include "motifcomponent.h"
#include "motiflineform.h"
#include "motiftextlogic.h"

class MotifText : public MotifComponent {
 public:
  // The component's widget is the scrolled window around the text.
  MotifText(MotifComponent* parent, const char* name, char editable);
  ~MotifText() override = default;
  Widget getTextWidget() const { return textWidget; }
  // Inserts text after what was appended before, shows the end and returns
  // the new end. The integer has no effect.
  int appendText(const char* text, int reserved = 0);
  void scrollToLine(int line);
  Widget textWidget = nullptr;
  int insertPosition = 0;
};

class MotifTextLine : public MotifComponent {
 public:
  MotifTextLine(MotifComponent* parent, const char* name, MotifCallback cb, void* clientData);
  MotifTextLine(MotifComponent* parent, const char* name, MotifCallback cb, void* clientData, int initialValue);
  ~MotifTextLine() override;
  virtual void setText(const char* text);  // slot 13
  // Copies at most size - 1 characters of the value and terminates; nothing
  // for a null buffer or a size below 1.
  void getText(char* buffer, int size);
  void setCallback(MotifCallback cb, void* clientData);
  void setEnterKeyCallback(MotifCallback cb, void* clientData);
  void MapCB();
  MotifCallback changedCallback = nullptr;
  void* changedClientData = nullptr;
  MotifCallback enterCallback = nullptr;
  void* enterClientData = nullptr;

 private:
  void create(Widget parent, const char* initial);
  static void changedCB(Widget, XtPointer, XtPointer);
  static void enterCB(Widget, XtPointer, XtPointer);
  static void focusCB(Widget, XtPointer, XtPointer);
};

class MotifTextPassword : public MotifTextLine {
 public:
  MotifTextPassword(MotifComponent* parent, const char* name, int reserved, MotifCallback cb, void* clientData);
  ~MotifTextPassword() override;
  // Goes through the hiding step like typed text, so the widget never
  // holds the real characters.
  void setText(const char* text) override;
  // The hidden text; it belongs to the field.
  const char* getPassword() const { return hidden ? hidden->text() : ""; }
  void getPassword(char* buffer, int size) const;
  // Empties the widget and wipes the hidden text.
  void clearLine();
  int length() const { return hidden ? hidden->length() : 0; }
  int capacity() const { return hidden ? hidden->capacity() : 0; }
  MotifHiddenText* hidden = nullptr;

 private:
  static void modifyVerifyCB(Widget, XtPointer, XtPointer);
};

// The adjust function may rewrite the text in its buffer of this many bytes
// (terminating zero included).
constexpr int MotifIntFieldAdjustSize = 40;

class MotifIntField : public MotifTextLine {
 public:
  using AdjustFunction = void (*)(char* text, void* data);
  MotifIntField(MotifComponent* parent, const char* name, int columns, int initialValue, MotifCallback cb,
                void* clientData);
  ~MotifIntField() override;
  void setText(const char* text) override;
  int getInt() { return adjustNumber(); }
  void setInt(int value);
  void setMaximum(int v) { maximum = v; }
  void setMinimum(int v) { minimum = v; }
  void setRangeCheck(char c) { rangeCheck = c; }
  void setAdjustCB(AdjustFunction fn, void* data) {
    adjustFunction = fn;
    adjustData = data;
  }
  int adjustNumber();
  AdjustFunction adjustFunction = nullptr;
  void* adjustData = nullptr;
  char rangeCheck = 0;
  int maximum = 2147483647;
  int minimum = -2147483647;

 private:
  void show(int value);
  static void modifyVerifyCB(Widget, XtPointer, XtPointer);
  static void losingFocusCB(Widget, XtPointer, XtPointer);
};

class MotifArrowedInt : public MotifLineForm {
 public:
  MotifArrowedInt(MotifComponent* parent, const char* name, int columns, int initialValue, MotifCallback cb,
                  void* clientData);
  ~MotifArrowedInt() override = default;
  void UpCB();
  void DownCB();
  void MapCB();
  void setMaximum(int v);
  void setMinimum(int v);
  void setRangeCheck(char c);
  void setAdjustCB(MotifIntField::AdjustFunction fn, void* data);
  int getInt();
  void setInt(int v);
  MotifLineForm* arrowForm = nullptr;
  MotifIntField* intField = nullptr;
  MotifArrowButton* upArrow = nullptr;
  MotifArrowButton* downArrow = nullptr;
};
