// A framed group: a title label above an inner line form that receives the
// group's children. The layout operations act on the inner form.
#pragma once

#include "motiflineform.h"

class MotifLabel;

class MotifBorderLineForm : public MotifLineForm {
 public:
  MotifBorderLineForm(MotifComponent* parent, const char* name, char orientation, int titleNumber,
                      MotifLineForm*& inner);
  MotifBorderLineForm(MotifComponent* parent, const char* name, char orientation, const char* title,
                      MotifLineForm*& inner);
  ~MotifBorderLineForm() override = default;

  void Arrange(int stretch);
  void Arrange(MotifComponent* c);
  MotifBorderLineForm& operator+=(MotifComponent* c);
  MotifSeparator* addSeparator(char type);
  void addSpace(int pixels);
  void addCharSpace(int n);
  MotifLineForm& addRowForm(MotifLineForm*& out, const char* comment);
  MotifLineForm& addColumnForm(MotifLineForm*& out, const char* comment);
  void setMargin(int n);
  void clear();
  void setTitel(const char* text);

  MotifLineForm* innerForm = nullptr;
  MotifLabel* titleLabel = nullptr;

 private:
  void build(const char* title, char orientation, MotifLineForm*& inner);
};
