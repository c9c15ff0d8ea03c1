// The owner-drawn list that the graphical client's file lists, tree views
// and list boxes are built on: rows of client data drawn as equal-height
// cells by an installed function under an optional column-header strip,
// scrolled by rows and by pixels, with presses, releases and drags turned
// into click calls and automatic scrolling while a drag is held past the
// top or bottom. The rows, widths and pointer sequences live in
// MotifCellListState; this class draws them and owns the widgets.
#pragma once
#include <X11/Intrinsic.h>

#include "cellliststate.h"
#include "motiflineform.h"

class MotifApplication;
class MotifDrawingArea;
class MotifDrawingContext;
class MotifPopupMenu;
class MotifScrollbar;

class MotifCellList : public MotifLineForm {
 public:
  // width and height of the cell area; 0 or less gives 300 and 260.
  MotifCellList(MotifComponent* parent, const char* name, MotifApplication* app, int width, int height);
  ~MotifCellList() override;

  int getNumberOfCells() const { return model.count; }
  void startAdding() { model.startAdding(); }
  void endAdding() { model.endAdding(); }
  // 0 <= position <= count; nothing is drawn.
  void addCellEntry(void* data, MotifCellDrawFunction rowDraw, int position);
  void removeCellEntry(int index) { model.remove(index); }
  void removeAllCellEntries() { model.removeAll(); }
  void changeData(int index, void* data) { model.changeData(index, data); }
  void setHighlight(int index, char mark) { model.setHighlight(index, mark); }
  int getHighlight(int index) { return model.getHighlight(index); }
  int clearAllHighlight() { return model.clearAllHighlight(); }
  int getFirstHighlight(void** data) { return model.nextHighlight(0, data); }
  int getNextHighlight(int after, void** data);

  void setDrawFunction(MotifCellDrawFunction fn, void* data);
  void setColumnDrawFunction(MotifCellDrawFunction fn, void* data);
  void setClickFunction(MotifCellClickFunction fn, void* data);
  void setColumnClickFunction(MotifCellClickFunction fn, void* data);
  void setGetCellWidthFunction(MotifCellWidthFunction fn, void* data);
  void enablePopupMenu(char enable, int button, MotifCellPopupFunction fn, void* data);
  MotifPopupMenu* getPopupMenu() { return popupMenu; }
  void setDoMotionScroll(int on) { model.setMotionScroll(on); }
  void setCellWidth(int fixed) { model.setCellWidth(fixed); }

  void Refresh();
  void refreshCell(int index);
  void RefreshColumn();
  void getRangeForCellIndex(int index, Range* r);
  int getColumnHeight();
  // The list's font again from a throw-away label; the cell height it
  // would give (the cell height itself stays).
  int calculateFontHeight();

  // Meaningful inside a click or popup function.
  int getClickedPosition(int* x, int* y);
  int getColumnClickedPosition(int* x, int* y) { return getClickedPosition(x, y); }
  int getClickedMouseButton(int* button);
  int getShiftIsPressed();
  int getClickedEvent(XEvent** event);
  void CallClickFunction(void* clientData, int index, int kind);

  // The model with its hooks sent to this list.
  struct Model : MotifCellListState {
    MotifCellList* list = nullptr;
    void click(int index, int kind) override;
    void setVertical(int total, int bar, int position) override;
    void setHorizontal(int total, int bar, int position) override;
    void redrawAll() override;
    void scrolled(int oldTop) override;
    bool measure(void* data, int* width) override;
  };

  Model model;
  int cellHeight = 1;
  MotifDrawingContext* drawingContext = nullptr;
  MotifDrawingArea* cellArea = nullptr;
  MotifDrawingArea* headerArea = nullptr;
  MotifScrollbar* verticalBar = nullptr;
  MotifScrollbar* horizontalBar = nullptr;
  MotifLineForm* innerForm = nullptr;
  MotifPopupMenu* popupMenu = nullptr;
  MotifApplication* application = nullptr;
  XtIntervalId timer = 0;
  XFontStruct* listFont = nullptr;
  XFontSet listFontSet = nullptr;
  XEvent* currentEvent = nullptr;
  int timerPending = 0;
  int unobscured = 0;  // the cell area is wholly visible: scrolling may copy
  MotifCellDrawFunction drawFunction = nullptr;
  void* drawData = nullptr;
  MotifCellDrawFunction headerDrawFunction = nullptr;
  void* headerDrawData = nullptr;
  MotifCellClickFunction clickFunction = nullptr;
  void* clickData = nullptr;
  MotifCellClickFunction headerClickFunction = nullptr;
  void* headerClickData = nullptr;
  MotifCellWidthFunction widthFunction = nullptr;
  void* widthData = nullptr;
  MotifCellPopupFunction popupFunction = nullptr;
  void* popupData = nullptr;

 protected:
  // Called before (true) and after (false) a run of rows is drawn, so that
  // a derived list can work out once what the rows of that run share.
  virtual void drawingRows(bool /*starting*/) {}

 private:
  // Draws the rows meeting the rectangle, then the space below the rows.
  void drawArea(int x, int y, int w, int h);
  void drawRow(int index);
  void drawHeader();
  // The context for one of the areas; false without its window.
  bool takeContext(MotifDrawingArea* area);
  // Fills with a standard colour through the context, leaving the GC as it was.
  void fill(int colour, int x, int y, int w, int h);
  void scrollBy(int oldTop);
  void takeFont();
  void startTimer();
  void stopTimer();

  static void exposeCB(Widget, XtPointer, XtPointer);
  static void resizeCB(Widget, XtPointer, XtPointer);
  static void inputCB(Widget, XtPointer, XtPointer);
  static void headerExposeCB(Widget, XtPointer, XtPointer);
  static void headerResizeCB(Widget, XtPointer, XtPointer);
  static void headerInputCB(Widget, XtPointer, XtPointer);
  static void verticalCB(Widget, void*, void*);
  static void horizontalCB(Widget, void*, void*);
  static void popupCB(Widget, void*, void*);
  static void timerCB(XtPointer, XtIntervalId*);
  static void visibilityCB(Widget, XtPointer, XEvent*, Boolean*);
};
