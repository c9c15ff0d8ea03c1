// The layout of the graphical program: an XmForm that lays its child
// components out in one row ('R') or column ('C') by form attachments.
// Children are created with the form's widget as parent, appended with +=,
// and placed by Arrange with the index of the one child that takes the
// remaining space. The form owns its children.
#pragma once

#include <X11/Xlib.h>

#include "motifcomponent.h"

class MotifSeparator;

class MotifLineForm : public MotifComponent {
 public:
  // margin > 0 sets both form margins.
  MotifLineForm(MotifComponent* parent, const char* name, char orientation, int margin);
  MotifLineForm(MotifComponent* parent, const char* name, int margin);
  MotifLineForm(Widget parent, const char* name);
  ~MotifLineForm() override;

  // Appends c (whose widget must already be a child of this form). When the
  // list cannot grow, c is not added and stays the caller's.
  MotifLineForm& operator+=(MotifComponent* c);
  // stretch: -2 the last child, -1 equal shares, else a child's index.
  void Arrange(char orientation, int stretch);
  // With the form's own orientation ('R' unless it is 'C').
  void Arrange(int stretch);
  // With c's index; a null c or one not among the children gives 0.
  void Arrange(MotifComponent* c);

  MotifLineForm& addRowForm(MotifLineForm*& out, const char* comment);
  MotifLineForm& addColumnForm(MotifLineForm*& out, const char* comment);
  // A line across the form's direction: vertical in a row.
  MotifSeparator* addSeparator(char type);
  // An invisible spacer along the form's direction (a column's when the
  // form has none).
  void addSpace(int pixels);
  // The same measured in characters of the form's font: its widest
  // character in a row, ascent plus descent otherwise.
  void addCharSpace(int n);
  void addCharSpace(float f);

  void setMargin(int n);
  void setBorder(int n);
  void setBorderAndMargin(int border, int margin);
  // 0: the form may shrink and grow; otherwise grow only.
  void setResizePolicy(int p);
  // Unmanages every child widget, then deletes every child component; the
  // widgets stay in the form, unmanaged.
  void clear();

  int indexOf(const MotifComponent* c) const;

  MotifComponent** children = nullptr;
  XFontStruct* font = nullptr;
  char orientation = ' ';
  int childCount = 0;
  int childCapacity = 0;
  int charWidth = 0;
  int charHeight = 0;

 private:
  void create(Widget parent, const char* name, int margin);
  void takeCharMetrics(const char* labelName);
  void deleteChildren();
};
