// A long or multi-line text shown as a column of left-aligned labels,
// broken at newlines and, once a line holds a screen-dependent number of
// characters, at the next white-space character.
#pragma once

#include <functional>

#include "motiflineform.h"

class MotifApplication;

class MotifMultiLineLabel : public MotifLineForm {
 public:
  // widthPercent: the share of the screen's width a line may take.
  MotifMultiLineLabel(MotifComponent* parent, const char* name, const char* text, MotifApplication* application,
                      int widthPercent);
  ~MotifMultiLineLabel() override = default;
};

// Characters a line takes before it breaks at white space:
// (widthPercent x screenWidth / 100) / averageCharWidth. A width of 0 or
// less (no font measured) counts as 1, so nothing is divided by 0.
int MotifMaxLineChars(int widthPercent, int screenWidth, int averageCharWidth);

// The breaking rule. add(name, line) is called for each label in order:
//   an empty (or null) text gives one "empty label" with a blank;
//   fewer than maxChars characters and no newline give one "only one";
//   otherwise "multi line" labels: a line ends at a newline, or at the
//   first white-space character once it holds maxChars characters; the
//   character it ends at is dropped. A trailing newline adds no empty line.
void MotifBreakLines(const char* text, int maxChars, const std::function<void(const char* name, const char* line)>& add);
