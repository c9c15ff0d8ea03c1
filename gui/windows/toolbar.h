// The row of picture buttons at the top of the selection windows.
#pragma once

#include "motifbutton.h"

class MotifApplication;
class MotifIconButton;
class MotifLineForm;

class DToolBar {
 public:
  // Adds an unnamed row form to parent; defaultData goes to every button
  // added without data of its own.
  DToolBar(MotifLineForm* parent, void* defaultData);
  // The widgets belong to the form: only the tool bar object goes.
  ~DToolBar() = default;

  // A button showing the library picture iconName, widget name
  // resourceName, followed by 10 pixels of space; null when it cannot be
  // made.
  MotifIconButton* AddButton(const char* iconName, const char* resourceName, MotifCallback callback, void* data);
  // Lays the row out compactly with border 1 and margin 6.
  void Arrange();

  MotifApplication* application = nullptr;
  MotifLineForm* row = nullptr;
  void* defaultData = nullptr;
};
