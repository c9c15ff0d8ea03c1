// A Motif option menu whose choices carry integer values.
#pragma once

#include <cstddef>

#include "motifbutton.h"

struct MotifOptionMenuEntry : public MotifStorage {
  MotifOptionMenuEntry() = default;
  // Deletes the button; the text is the menu's to free.
  ~MotifOptionMenuEntry();
  MotifOptionMenuEntry(const MotifOptionMenuEntry&) = delete;
  MotifOptionMenuEntry& operator=(const MotifOptionMenuEntry&) = delete;

  MotifPushButton* button = nullptr;
  char* text = nullptr;
  int value = 0;
};

class MotifOptionMenu : public MotifComponent {
 public:
  // A null label shows an empty text.
  MotifOptionMenu(MotifComponent* parent, const char* name, const char* label);
  MotifOptionMenu(MotifComponent* parent, const char* name, int messageNumber);
  ~MotifOptionMenu() override;

  // A new choice; the first one added is the current one. 0 when it cannot
  // be kept (nothing is added then), else 1.
  int addOption(const char* text, int value);
  int addOption(int messageNumber, int value);
  // type 'S' single, 'D' double, 'N' no line; other codes Motif's default.
  void addSeparator(char type, int margin);
  // callback(w, clientData, Motif's push-button call data) after a choice.
  void setCallback(MotifCallback cb, void* clientData);
  // The current choice's text (cut to textSize bytes, always terminated)
  // and value; "" and -1 without one. Either output may be null.
  void getActualOption(char* textOut, std::size_t textSize, int* valueOut);
  // The first choice with value becomes current; nothing when none has it.
  void setActualOption(int value);

  Widget pane = nullptr;
  MotifOptionMenuEntry* current = nullptr;
  MotifOptionMenuEntry** entries = nullptr;
  int count = 0;
  int capacity = 0;
  MotifCallback callback = nullptr;
  void* clientData = nullptr;

 private:
  void create(MotifComponent* parent, const char* label);
  static void chosen(Widget w, void* clientData, void* callData);
};
