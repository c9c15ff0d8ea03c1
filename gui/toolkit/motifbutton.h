// Push, toggle and arrow buttons with one callback form: a plain function
// and its client data, called with the widget and Motif's call data each
// time the button is activated or changes state.
#pragma once

#include "motifcomponent.h"

using MotifCallback = void (*)(Widget widget, void* clientData, void* callData);

class MotifButton : public MotifComponent {
 public:
  explicit MotifButton(const char* name);  // no widget: a base part only
  // Takes the button's callback off the widget, which outlives it.
  ~MotifButton() override;

  void setCallback(MotifCallback cb, void* data);
  // A null text (or no text for the number) leaves the label as it is.
  void setText(const char* text);
  void setText(int messageNumber);
  // clientData is the button.
  static void buttonactivateCB(Widget w, void* clientData, void* callData);
  void ButtonActivate(Widget w, void* callData);

  MotifCallback callback = nullptr;
  void* clientData = nullptr;

 protected:
  // Registers buttonactivateCB on the widget's list of that name.
  void listen(const char* callbackList);

 private:
  const char* callbackList = nullptr;
};

class MotifPushButton : public MotifButton {
 public:
  MotifPushButton(Widget parent, const char* name, const char* text, MotifCallback cb, void* data);
  MotifPushButton(MotifComponent* parent, const char* name, const char* text, MotifCallback cb, void* data);
  // A number below 1 shows one blank.
  MotifPushButton(MotifComponent* parent, const char* name, int messageNumber, MotifCallback cb, void* data);
  ~MotifPushButton() override = default;

 protected:
  // The picture buttons' push part: no label string.
  struct NoLabel {};
  MotifPushButton(MotifComponent* parent, const char* name, NoLabel, MotifCallback cb, void* data);

 private:
  void create(Widget parent, const char* text);
};

class MotifToggleButton : public MotifButton {
 public:
  // alignment 'C', 'L', 'R'; other characters leave Motif's default.
  MotifToggleButton(MotifComponent* parent, const char* name, const char* text, char state, MotifCallback cb,
                    void* data, char alignment);
  MotifToggleButton(MotifComponent* parent, const char* name, int messageNumber, char state, MotifCallback cb,
                    void* data, char alignment);
  ~MotifToggleButton() override = default;

  char getState();
  void setState(char state);

 private:
  void create(Widget parent, const char* text, char state, char alignment);
};

class MotifArrowButton : public MotifButton {
 public:
  // 'U', 'D', 'L'; 'R' and anything else point right.
  MotifArrowButton(MotifComponent* parent, const char* name, char direction, MotifCallback cb, void* data);
  ~MotifArrowButton() override = default;
};
