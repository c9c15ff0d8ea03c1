// A framed single label.
#pragma once

#include "motiflineform.h"

// Puts one label in a bordered form and forwards later texts to it.
class MotifLabel;

class MotifLabelForm : public MotifLineForm {
 public:
  MotifLabelForm(MotifComponent* parent, const char* name, const char* text, char alignment);
  MotifLabelForm(MotifComponent* parent, const char* name, int textNumber, char alignment);
  ~MotifLabelForm() override = default;

  void setLabel(const char* text);
  void setLabel(int number);

  // Null when the allocation failed; setLabel then does nothing.
  MotifLabel* label = nullptr;

 private:
  void build(const char* text, char alignment);
};
