/*
 * Shows a scrollable column of rows under a header and passes clicks, drags and menu choices on to
 * functions the user installs. The window code here turns X events into calls on the model, which
 * holds the rows, the top row and the horizontal offset; the model answers through the Model
 * hooks, which move the scroll bars, repaint or report a click. Painting goes through one shared
 * drawing context, which takeContext must point at the cell or header area first. The event being
 * handled is kept in currentEvent only while its callback runs, so the getClicked functions work
 * only from within one.
 */
#include "motifcelllist.h"

#include <Xm/Label.h>
#include <Xm/ScrollBar.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "motifapplication.h"
#include "motifdrawingarea.h"
#include "motifdrawingcontext.h"
#include "motifpopupmenu.h"
#include "motifscrollbar.h"
#include "motifvalues.h"
#include "motutil.h"
#include "range.h"

namespace {

// Pause between two steps of automatic scrolling during a drag; each step arms the next.
constexpr unsigned long kAutoScrollMs = 100;

// Names of the children: the list's name with a suffix.
std::string childName(const char* name, const char* suffix) { return std::string(name ? name : "") + suffix; }

}  // namespace

void MotifCellList::Model::click(int index, int kind) { list->CallClickFunction(list->clickData, index, kind); }

// The bars are null until the constructor has made them, while the model is in use before that;
// hence the check here and in setHorizontal.
void MotifCellList::Model::setVertical(int total, int bar, int position) {
  if (list->verticalBar) list->verticalBar->setScrollbar(total, bar, position);
}

void MotifCellList::Model::setHorizontal(int total, int bar, int position) {
  if (list->horizontalBar) list->horizontalBar->setScrollbar(total, bar, position);
}

void MotifCellList::Model::redrawAll() {
  list->Refresh();
  list->RefreshColumn();
}

// The model has already moved its top row when it calls this; the old one is passed so that the
// distance can be worked out.
void MotifCellList::Model::scrolled(int oldTop) { list->scrollBy(oldTop); }

// False tells the model that no width function is installed; *width is then left as it was.
bool MotifCellList::Model::measure(void* data, int* width) {
  if (!list->widthFunction) return false;
  *width = list->widthFunction(list->widthData, data);
  return true;
}

MotifCellList::MotifCellList(MotifComponent* parent, const char* n, MotifApplication* app, int width, int height)
    : MotifLineForm(parent, n, 'C', 0), application(app) {
  // Set before anything else touches the model, since its hooks follow this pointer without a
  // check.
  model.list = this;
  // The row height: the default font of a label here, with 30% leading.
  takeFont();
  short fontHeight = 0;
  if (listFont) fontHeight = static_cast<short>(listFont->max_bounds.ascent + listFont->max_bounds.descent);
  // Integer arithmetic rounds down: ascent 11 and descent 3 give 14, and 14 * 130 / 100 is 18
  // pixels. The height is then read back from the model, so that drawing and hit testing use the
  // same value.
  model.setCellHeight(fontHeight * 130 / 100);
  cellHeight = model.cellHeight;
  if (app) app->printInfoNumber("Cell Height", cellHeight);

  headerArea = new ("MotifCellList", "MotifDrawingArea", "header")
      MotifDrawingArea(this, childName(name, ".LabelDA").c_str(), app, 200, cellHeight);
  *this += headerArea;
  innerForm = new ("MotifCellList", "MotifLineForm", "inner form")
      MotifLineForm(this, childName(name, ".InternalForm").c_str(), 'R', 0);
  *this += innerForm;
  if (innerForm) {
    cellArea = new ("MotifCellList", "MotifDrawingArea", "cells") MotifDrawingArea(
        innerForm, childName(name, ".GraphicDA").c_str(), app, width > 0 ? width : 300, height > 0 ? height : 260);
    *innerForm += cellArea;
    verticalBar = new ("MotifCellList", "MotifScrollbar", "vertical")
        MotifScrollbar(innerForm, childName(name, ".VerticalScrollbar").c_str(), 'C');
    *innerForm += verticalBar;
    innerForm->Arrange(cellArea);
  }
  horizontalBar = new ("MotifCellList", "MotifScrollbar", "horizontal")
      MotifScrollbar(this, childName(name, ".BottomScrollbar").c_str(), 'R');
  *this += horizontalBar;
  Arrange(innerForm);
  manage();

  drawingContext = new ("MotifCellList", "MotifDrawingContext", "drawing") MotifDrawingContext(app);

  if (cellArea) {
    model.setAreaSize(cellArea->width, cellArea->height);
    cellArea->setMinimumHeight(2 * cellHeight);
    cellArea->setExposeCallback(exposeCB, this);
    cellArea->setResizeCallback(resizeCB, this);
    cellArea->setInputCallback(inputCB, this);
    XtAddEventHandler(cellArea->widget, VisibilityChangeMask, False, visibilityCB, this);
  }
  if (headerArea) {
    headerArea->setExposeCallback(headerExposeCB, this);
    headerArea->setResizeCallback(headerResizeCB, this);
    headerArea->setInputCallback(headerInputCB, this);
  }
  if (verticalBar) verticalBar->setChangeCallback(verticalCB, this);
  if (horizontalBar) horizontalBar->setChangeCallback(horizontalCB, this);
  // Done once the bars, the area size and the callbacks are in place, so the result can reach the
  // vertical bar.
  model.adjustVertical();
  if (horizontalBar && app) {
    // The horizontal bar counts in pixels: with an average width of 7, an arrow moves 7 and a page
    // 70.
    horizontalBar->setArrowIncrement(app->getAverageCharWidth());
    horizontalBar->setPageIncrement(10 * app->getAverageCharWidth());
  }
  if (cellArea)
    popupMenu = new ("MotifCellList", "MotifPopupMenu", "popup") MotifPopupMenu(cellArea, "popupmenu", popupCB, this);
}

// The widgets outlive this object's fields for a moment (the form deletes
// its children after): nothing may call back into the list then.
MotifCellList::~MotifCellList() {
  // First of all, because a timeout that fired later would be handed a deleted list.
  stopTimer();
  delete popupMenu;
  popupMenu = nullptr;
  if (cellArea) {
    if (cellArea->widget) XtRemoveEventHandler(cellArea->widget, VisibilityChangeMask, False, visibilityCB, this);
    cellArea->setExposeCallback(nullptr, nullptr);
    cellArea->setResizeCallback(nullptr, nullptr);
    cellArea->setInputCallback(nullptr, nullptr);
  }
  if (headerArea) {
    headerArea->setExposeCallback(nullptr, nullptr);
    headerArea->setResizeCallback(nullptr, nullptr);
    headerArea->setInputCallback(nullptr, nullptr);
  }
  if (verticalBar) verticalBar->setChangeCallback(nullptr, nullptr);
  if (horizontalBar) horizontalBar->setChangeCallback(nullptr, nullptr);
  delete drawingContext;
  drawingContext = nullptr;
  model.list = nullptr;
}

// Creates a label that is never managed, just to learn which font a label gets at this place in
// the widget tree. If that yields none, the application's font and font set are taken as a pair.
// Neither is owned by the list.
void MotifCellList::takeFont() {
  if (!widget) return;
  Widget label = XmCreateLabel(widget, const_cast<char*>("dummylabel"), nullptr, 0);
  XFontSet set = nullptr;
  XFontStruct* f = GetDefaultFont(label, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &set);
  // The label's font list is shared through Motif's cache and stays.
  XtDestroyWidget(label);
  if (!f && application) {
    f = application->defaultFont;
    set = application->defaultFontSet;
  }
  listFont = f;
  listFontSet = set;
}

// Takes the font anew and returns the height it would give; cellHeight and the model keep their
// present value.
int MotifCellList::calculateFontHeight() {
  takeFont();
  int h = listFont ? (listFont->max_bounds.ascent + listFont->max_bounds.descent) * 130 / 100 : 0;
  if (application) application->printInfoNumber("Cell Height", h);
  return h;
}

void MotifCellList::addCellEntry(void* data, MotifCellDrawFunction rowDraw, int position) {
  model.insert(position, data, rowDraw);
}

// The search begins one past after, so a loop can feed each result back in: 4 continues at row 5.
// An index outside the list gives -1 and null data.
int MotifCellList::getNextHighlight(int after, void** data) {
  if (!model.valid(after)) {
    if (data) *data = nullptr;
    return -1;
  }
  return model.nextHighlight(after + 1, data);
}

void MotifCellList::setDrawFunction(MotifCellDrawFunction fn, void* data) {
  drawFunction = fn;
  drawData = data;
}

void MotifCellList::setColumnDrawFunction(MotifCellDrawFunction fn, void* data) {
  headerDrawFunction = fn;
  headerDrawData = data;
}

void MotifCellList::setClickFunction(MotifCellClickFunction fn, void* data) {
  clickFunction = fn;
  clickData = data;
  model.setClickFunctionSet(fn != nullptr);
}

void MotifCellList::setColumnClickFunction(MotifCellClickFunction fn, void* data) {
  headerClickFunction = fn;
  headerClickData = data;
}

void MotifCellList::setGetCellWidthFunction(MotifCellWidthFunction fn, void* data) {
  widthFunction = fn;
  widthData = data;
}

// The model gets the switch and button on each call, but the function is replaced only when
// enabling with a non-null one. Disabling therefore keeps it, and enabling again with null brings
// the earlier function back.
void MotifCellList::enablePopupMenu(char enable, int button, MotifCellPopupFunction fn, void* data) {
  model.setPopup(enable, button);
  if (enable == 1 && fn) {
    popupFunction = fn;
    popupData = data;
  }
}

// Points the shared context at one area and fails while that area has no window or graphics
// context yet. Cells and header use the same object, so it must be called again before each change
// of area; fill and drawRow rely on it without checking.
bool MotifCellList::takeContext(MotifDrawingArea* area) {
  if (!area || !area->window || !area->gcMade || !drawingContext || !application) return false;
  drawingContext->application = application;
  drawingContext->display = application->display;
  drawingContext->drawable = area->window;
  drawingContext->gc = area->gc;
  drawingContext->font = listFont;
  drawingContext->fontSet = listFontSet;
  return drawingContext->display != nullptr;
}

void MotifCellList::fill(int colour, int x, int y, int w, int h) {
  // Also guards the casts below, where a negative size would become a huge unsigned one.
  if (w < 1 || h < 1) return;
  Display* d = drawingContext->display;
  XSetForeground(d, drawingContext->gc, application->getPixelForIndex(colour));
  XFillRectangle(d, drawingContext->drawable, drawingContext->gc, x, y, static_cast<unsigned>(w),
                 static_cast<unsigned>(h));
  // Colour 1 is put back so that later text and lines are not drawn in the fill colour.
  XSetForeground(d, drawingContext->gc, application->getPixelForIndex(1));
}

// The row starts left of the window by the scroll offset and is widened by as much, so it still
// ends at the right edge: offset 40 in an area of 300 gives x -40 and width 340. Row 7 with top 5
// and height 18 lies at y 36. The index must be valid.
void MotifCellList::drawRow(int i) {
  Range r;
  r.setXYWH(-model.offset, (i - model.top) * cellHeight, model.areaWidth + model.offset, cellHeight);
  if (drawFunction) {
    drawFunction(drawData, model.entry(i)->data, &r, i);
    return;
  }
  // Without a draw function the row is a plain bar, two pixels short so that neighbours stay
  // apart.
  fill(3, r.x, r.y, r.width, r.height - 2);
}

// Only the rows that the rectangle meets are visited, whatever the count.
void MotifCellList::drawArea(int x, int y, int w, int h) {
  if (w < 1 || h < 1 || !takeContext(cellArea)) return;
  Range exposed;
  exposed.setXYWH(x, y, w, h);
  // Pixels become rows by division: with top 5 and height 18, y 40 and h 20 cover pixels 40 to 59,
  // hence rows 5 + 2 = 7 to 5 + 3 = 8. Using the last pixel, y + h - 1, keeps a rectangle that
  // ends on a row boundary from pulling in the next row.
  int first = model.top + std::max(0, y) / cellHeight;
  int last = std::min(model.shownEnd() - 1, model.top + (y + h - 1) / cellHeight);
  drawingRows(true);
  for (int i = first; i <= last; i++) {
    Range r;
    r.setXYWH(-model.offset, (i - model.top) * cellHeight, model.areaWidth + model.offset, cellHeight);
    if (r.hasIntersection(exposed)) drawRow(i);
  }
  drawingRows(false);
  // Where the rows end: 8 rows with top 5 and height 18 leave everything from y 54 down to be
  // filled with colour 0, which erases rows that are no longer there.
  int y0 = (model.count - model.top) * cellHeight;
  if (y0 < y + h && y0 < model.areaHeight) {
    Range below(0, std::max(0, y0), model.areaWidth - 1, model.areaHeight - 1);
    below.adjustWidthHeight();
    if (below.hasIntersection(exposed)) fill(0, below.x, below.y, below.width, below.height);
  }
}

void MotifCellList::Refresh() { drawArea(0, 0, model.areaWidth, model.areaHeight); }

void MotifCellList::refreshCell(int index) {
  if (model.isShown(index) && takeContext(cellArea)) drawRow(index);
}

// The header shifts by the same offset as the rows, which keeps its columns above theirs. Its draw
// function gets null data and index 0, and without one nothing is painted.
void MotifCellList::drawHeader() {
  if (!takeContext(headerArea) || !headerDrawFunction) return;
  Range r;
  r.setXYWH(-model.offset, 0, headerArea->width + model.offset, headerArea->height);
  headerDrawFunction(headerDrawData, nullptr, &r, 0);
}

void MotifCellList::RefreshColumn() { drawHeader(); }

// A scroll by fewer rows than are shown moves the pixels that stay and
// draws only the rows that came into view, so a drag step costs one row
// rather than the whole area. While the area is partly covered the copy
// would bring covered pixels along: everything is drawn then.
void MotifCellList::scrollBy(int oldTop) {
  int rows = model.top - oldTop;
  int shift = rows * cellHeight;
  int areaH = model.areaHeight;
  // A full redraw also serves when no old row stays in view. takeContext comes last, so the
  // context is taken only when the copy is really going to happen.
  if (!unobscured || std::abs(rows) >= model.visible + model.partial || std::abs(shift) >= areaH ||
      !takeContext(cellArea)) {
    Refresh();
    return;
  }
  Display* d = drawingContext->display;
  auto w = static_cast<unsigned>(std::max(0, model.areaWidth));
  auto keep = static_cast<unsigned>(areaH - std::abs(shift));
  // Top going from 5 to 7 with height 18 gives shift 36; in an area of 260, the lower 224 pixels
  // move up and the strip from y 224 is drawn. drawArea paints whole rows, so the row that was cut
  // off at the old bottom edge, now at y 216, is completed too.
  if (shift > 0) {
    XCopyArea(d, drawingContext->drawable, drawingContext->drawable, drawingContext->gc, 0, shift, w, keep, 0, 0);
    drawArea(0, static_cast<int>(keep), model.areaWidth, shift);
  } else {
    // Scrolling back mirrors this: a shift of -36 moves the upper 224 pixels down by 36 and draws
    // the top 36.
    XCopyArea(d, drawingContext->drawable, drawingContext->drawable, drawingContext->gc, 0, 0, w, keep, 0, -shift);
    drawArea(0, 0, model.areaWidth, -shift);
  }
}

// The range is in window pixels from x 0 and ignores the horizontal offset; a row that is not
// shown gives an empty one.
void MotifCellList::getRangeForCellIndex(int index, Range* r) {
  if (!r) return;
  if (!model.isShown(index)) {
    r->setEmpty();
    return;
  }
  r->setXYWH(0, (index - model.top) * cellHeight, model.cellWidth, cellHeight);
}

int MotifCellList::getColumnHeight() {
  if (!headerArea || !headerArea->widget) return 0;
  return MotifGetValue<Dimension>(headerArea->widget, XmNheight);
}

int MotifCellList::getClickedPosition(int* x, int* y) {
  if (!currentEvent || currentEvent->type != ButtonPress) return 0;
  // The offset turns the window position into one within the full row width: a press at 10 with
  // offset 40 is 50. y stays relative to the window.
  if (x) *x = currentEvent->xbutton.x + model.offset;
  if (y) *y = currentEvent->xbutton.y;
  return 1;
}

int MotifCellList::getClickedMouseButton(int* button) {
  if (!currentEvent || currentEvent->type != ButtonPress) return 0;
  if (button) *button = static_cast<int>(currentEvent->xbutton.button);
  return 1;
}

int MotifCellList::getShiftIsPressed() {
  return currentEvent && currentEvent->type == ButtonPress && (currentEvent->xbutton.state & ShiftMask) ? 1 : 0;
}

// Unlike its neighbours this accepts events of other types too. The pointer is borrowed and must
// not be kept after the callback returns.
int MotifCellList::getClickedEvent(XEvent** event) {
  if (!event || !currentEvent) return 0;
  *event = currentEvent;
  return 1;
}

// An index outside the list is dropped silently, so the click function can rely on the entry's
// data belonging to a real row.
void MotifCellList::CallClickFunction(void* data, int index, int kind) {
  if (clickFunction && model.valid(index)) clickFunction(data, model.entry(index)->data, index, kind);
}

// An Xt timeout fires once, so each step needs a new call. Callers make sure none is pending,
// since only the latest id is remembered and could be cancelled.
void MotifCellList::startTimer() {
  if (!application || !application->appContext) return;
  timer = XtAppAddTimeOut(application->appContext, kAutoScrollMs, timerCB, this);
  timerPending = 1;
}

void MotifCellList::stopTimer() {
  if (timerPending) XtRemoveTimeOut(timer);
  timerPending = 0;
  timer = 0;
}

void MotifCellList::exposeCB(Widget, XtPointer self, XtPointer call) {
  auto* l = static_cast<MotifCellList*>(self);
  auto* cbs = static_cast<XmDrawingAreaCallbackStruct*>(call);
  if (!cbs || !cbs->event || cbs->event->type != Expose) return;
  l->currentEvent = cbs->event;
  const XExposeEvent& e = cbs->event->xexpose;
  l->drawArea(e.x, e.y, e.width, e.height);
  l->currentEvent = nullptr;
}

void MotifCellList::resizeCB(Widget, XtPointer self, XtPointer call) {
  auto* l = static_cast<MotifCellList*>(self);
  auto* cbs = static_cast<XmDrawingAreaCallbackStruct*>(call);
  l->currentEvent = cbs ? cbs->event : nullptr;
  // The new size comes from the drawing area's own fields; the event serves only those who ask for
  // currentEvent.
  l->model.resize(l->cellArea->width, l->cellArea->height);
  l->currentEvent = nullptr;
}

void MotifCellList::inputCB(Widget, XtPointer self, XtPointer call) {
  auto* l = static_cast<MotifCellList*>(self);
  auto* cbs = static_cast<XmDrawingAreaCallbackStruct*>(call);
  if (!cbs || !cbs->event) return;
  XEvent* ev = cbs->event;
  l->currentEvent = ev;
  // Any input ends the running auto-scroll timer; a motion event starts it again if the model
  // still wants it, so two never run side by side.
  l->stopTimer();
  switch (ev->type) {
    case ButtonPress:
      if (l->model.press(ev->xbutton.x, ev->xbutton.y, static_cast<int>(ev->xbutton.button)) && l->popupMenu)
        l->popupMenu->showMenu(ev);
      break;
    case ButtonRelease:
      l->model.release(ev->xbutton.x, ev->xbutton.y);
      break;
    case MotionNotify:
      // True means the drag calls for automatic scrolling, which then goes on by timer even if the
      // pointer rests.
      if (l->model.motion(ev->xmotion.x, ev->xmotion.y)) l->startTimer();
      break;
    default:
      break;
  }
  l->currentEvent = nullptr;
}

void MotifCellList::timerCB(XtPointer self, XtIntervalId*) {
  auto* l = static_cast<MotifCellList*>(self);
  // Xt has already dropped this timeout, so it is marked as gone before anything could try to
  // remove it.
  l->timerPending = 0;
  l->timer = 0;
  if (!l->model.motionScroll || !l->cellArea || !l->cellArea->window || !l->application) return;
  Window root = 0, child = 0;
  int rx = 0, ry = 0, x = 0, y = 0;
  unsigned mask = 0;
  // A resting pointer sends no motion events, so its position is asked for. The call returns false
  // when the pointer is on another screen, and the scrolling then stops.
  if (!XQueryPointer(l->application->display, l->cellArea->window, &root, &child, &rx, &ry, &x, &y, &mask)) return;
  if (l->model.timerStep(y)) l->startTimer();
}

void MotifCellList::headerExposeCB(Widget, XtPointer self, XtPointer call) {
  auto* cbs = static_cast<XmDrawingAreaCallbackStruct*>(call);
  if (cbs && cbs->event && cbs->event->type == Expose) static_cast<MotifCellList*>(self)->drawHeader();
}

void MotifCellList::headerResizeCB(Widget, XtPointer self, XtPointer) { static_cast<MotifCellList*>(self)->drawHeader(); }

void MotifCellList::headerInputCB(Widget, XtPointer self, XtPointer call) {
  auto* l = static_cast<MotifCellList*>(self);
  auto* cbs = static_cast<XmDrawingAreaCallbackStruct*>(call);
  if (!cbs || !cbs->event) return;
  // The header's function gets neither row nor position; keeping the event lets it find the column
  // with getClickedPosition.
  l->currentEvent = cbs->event;
  if (cbs->event->type == ButtonPress && l->headerClickFunction)
    l->headerClickFunction(l->headerClickData, nullptr, 0, MotifCellListState::kPress);
  l->currentEvent = nullptr;
}

void MotifCellList::verticalCB(Widget, void* self, void* call) {
  auto* cbs = static_cast<XmScrollBarCallbackStruct*>(call);
  if (cbs) static_cast<MotifCellList*>(self)->model.verticalMoved(cbs->value);
}

void MotifCellList::horizontalCB(Widget, void* self, void* call) {
  auto* cbs = static_cast<XmScrollBarCallbackStruct*>(call);
  if (cbs) static_cast<MotifCellList*>(self)->model.horizontalMoved(cbs->value);
}

void MotifCellList::popupCB(Widget, void* self, void* call) {
  auto* l = static_cast<MotifCellList*>(self);
  // The anchor row is checked again at this point, because the list may have changed while the
  // menu was open.
  if (!call || !l->model.popupEnabled || !l->popupFunction || !l->model.valid(l->model.anchor)) return;
  l->popupFunction(l->popupData, l->model.entry(l->model.anchor)->data, l->model.anchor, *static_cast<int*>(call));
}

// Keeps the flag that scrollBy consults; partly and fully covered both count as obscured.
void MotifCellList::visibilityCB(Widget, XtPointer self, XEvent* event, Boolean*) {
  if (event && event->type == VisibilityNotify)
    static_cast<MotifCellList*>(self)->unobscured = event->xvisibility.state == VisibilityUnobscured;
}
