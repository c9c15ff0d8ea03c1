// A property notebook: numbered page buttons in two rows above a scrolled
// page area that shows one page at a time. All pages take the size of the
// largest, fixed once when the notebook is first laid out.
#pragma once

#include "motifbutton.h"
#include "motiflineform.h"

class MotifScrolledWindow;

struct MotifNoteBookEntry {
  MotifPushButton* button = nullptr;
  MotifLineForm* form = nullptr;
};

class MotifNoteBook : public MotifLineForm {
 public:
  // name: the base of the widget names; a null name counts as "notebook".
  MotifNoteBook(MotifComponent* parent, const char* name, int pageCount);
  ~MotifNoteBook() override;

  // The form the window fills with page i's controls; null out of range.
  MotifLineForm* getPageForm(int i);
  // The label of page i's button; out-of-range pages are ignored.
  void setPageButton(int i, const char* text);
  void setPageButton(int i, int messageNumber);
  // Lays out every page once its controls are in; leaves none shown.
  void Arrange();
  // Shows page i with its button pressed; out of range is ignored.
  void setActivePage(int i);

  MotifScrolledWindow* scrolledWindow = nullptr;
  MotifNoteBookEntry* pages = nullptr;
  MotifLineForm* topRow = nullptr;
  MotifLineForm* lowRow = nullptr;
  MotifLineForm* buttonColumn = nullptr;
  MotifLineForm* pageArea = nullptr;
  char sizePending = 0;
  int pageCount = 0;
  int activePage = -1;
  Pixel foreground = 0;
  Pixel background = 0;
  Pixel topShadowColor = 0;
  Pixel bottomShadowColor = 0;

 private:
  void fixPageSize();
  static void pagePressed(Widget w, void* clientData, void* callData);
  static void structureChanged(Widget w, XtPointer clientData, XEvent* event, Boolean* continueToDispatch);
};

// The scrolled window's size for pages of w by h pixels: the page plus the
// scroll bar across it (extraWidth, extraHeight), at most 80 % of the
// screen's width and 60 % of its height.
void MotifNoteBookViewSize(int w, int h, int extraWidth, int extraHeight, int screenWidth, int screenHeight,
                           int* viewWidth, int* viewHeight);
