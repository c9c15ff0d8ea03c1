// Drawing areas and the multi-picture area.

#include "motifdrawingarea.h"

#include <algorithm>

#include "componentlist.h"
#include "motifapplication.h"
#include "motifvalues.h"
#include "motutil.h"

// Wraps a Motif drawing area widget and lets clients draw in it. Xt calls the static functions
// with the object as client data, and these pass the event to virtual operations, so
// MotifMultiIcon's overrides are reached through the same registrations. The window and GC exist
// only from the first expose on, and the drawing routines do nothing until gcMade is set. A resize
// first brings width, height and the minimum height up to date, then lets the client or the
// subclass react. Pixmaps and the GC are released through the application's display, so the
// application must outlive the areas.
MotifDrawingArea::MotifDrawingArea(MotifComponent* parent, const char* n, MotifApplication* app, int w, int h)
    : MotifComponent(n),
      application(app),
      width(static_cast<Dimension>(w)),
      height(static_cast<Dimension>(h)),
      minimumHeight(h) {
  Arg args[3];
  Cardinal count = 0;
  if (app) XtSetArg(args[count], XmNcolormap, app->colormap), count++;
  XtSetArg(args[count], XmNheight, static_cast<Dimension>(h)), count++;
  XtSetArg(args[count], XmNwidth, static_cast<Dimension>(w)), count++;
  setWidget(XmCreateDrawingArea(parent->widget, name, args, count));
  XtAddCallback(widget, XmNinputCallback, inputCB, this);
  XtAddCallback(widget, XmNexposeCallback, exposeCB, this);
  XtAddCallback(widget, XmNresizeCallback, resizeCB, this);
  XtAddEventHandler(widget, Button1MotionMask, False, motionHandler, this);
  manage();
}

MotifDrawingArea::~MotifDrawingArea() {
  if (widget) {
    XtRemoveCallback(widget, XmNinputCallback, inputCB, this);
    XtRemoveCallback(widget, XmNexposeCallback, exposeCB, this);
    XtRemoveCallback(widget, XmNresizeCallback, resizeCB, this);
    XtRemoveEventHandler(widget, Button1MotionMask, False, motionHandler, this);
  }
  MotifDeleteComponents(children, childCount, childCapacity, "MotifDrawingArea/child");
  freePicture();
  // The GC is the area's own, made by takeWindow; an area that was never exposed has none to free.
  if (gcMade && application) XFreeGC(application->display, gc);
  gcMade = 0;
  gc = nullptr;
}

void MotifDrawingArea::exposeCB(Widget w, XtPointer self, XtPointer cbs) {
  static_cast<MotifDrawingArea*>(self)->ExposeCallback(w, static_cast<XmDrawingAreaCallbackStruct*>(cbs));
}

void MotifDrawingArea::resizeCB(Widget w, XtPointer self, XtPointer cbs) {
  static_cast<MotifDrawingArea*>(self)->ResizeCallback(w, static_cast<XmDrawingAreaCallbackStruct*>(cbs));
}

void MotifDrawingArea::inputCB(Widget w, XtPointer self, XtPointer cbs) {
  static_cast<MotifDrawingArea*>(self)->InputCallback(w, static_cast<XmDrawingAreaCallbackStruct*>(cbs));
}

// Motif's drawing area passes key and button events, not drags: button-1
// motion joins the input path here.
void MotifDrawingArea::motionHandler(Widget w, XtPointer self, XEvent* event, Boolean*) {
  // The record lives on the stack and is valid only during the call. A client can tell a drag from
  // a click by the type of the event in it.
  XmDrawingAreaCallbackStruct cbs{};
  cbs.reason = 1;
  cbs.event = event;
  cbs.window = XtWindow(w);
  static_cast<MotifDrawingArea*>(self)->InputCallback(w, &cbs);
}

// Graphics exposures are off: copies from a picture smaller than the window
// would otherwise send events back to the area for the part not copied.
void MotifDrawingArea::takeWindow(Widget w) {
  // XtWindow gives nothing before the widget is realized, so the window is taken at an expose and
  // kept. Later calls find gcMade set and return at once; without an application no GC is made and
  // nothing is drawn.
  if (!window) window = XtWindow(w);
  if (gcMade || !window || !application) return;
  XGCValues values{};
  values.foreground = application->getPixelForIndex(1);
  values.background = application->getPixelForIndex(0);
  values.graphics_exposures = False;
  gc = XCreateGC(application->display, window, GCForeground | GCBackground | GCGraphicsExposures, &values);
  gcMade = 1;
}

void MotifDrawingArea::fill(int colour, int x, int y, int w, int h) {
  // Sizes below 1 must stop here: the cast to unsigned would turn -1 into a huge width.
  if (!gcMade || !window || w < 1 || h < 1) return;
  Display* d = application->display;
  XSetForeground(d, gc, application->getPixelForIndex(colour));
  XFillRectangle(d, window, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  // The other drawing code expects colour 1 as the foreground, as takeWindow set it.
  XSetForeground(d, gc, application->getPixelForIndex(1));
}

void MotifDrawingArea::ExposeCallback(Widget w, XmDrawingAreaCallbackStruct* cbs) {
  takeWindow(w);
  // Only a true Expose event has the rectangle used below; for other events e stays null and
  // neither picture nor fill is drawn.
  XExposeEvent* e = cbs && cbs->event && cbs->event->type == Expose ? &cbs->event->xexpose : nullptr;
  if (pictureLoaded && e) exposePicture(e);
  // The picture is already down, so the client's function draws on top of it. With neither picture
  // nor function, the exposed rectangle is filled with colour 1.
  if (exposeFunction)
    exposeFunction(w, exposeData, cbs);
  else if (!pictureLoaded && e)
    fill(1, e->x, e->y, e->width, e->height);
}

void MotifDrawingArea::readSize() {
  width = MotifGetValue<Dimension>(widget, XmNwidth);
  height = MotifGetValue<Dimension>(widget, XmNheight);
}

void MotifDrawingArea::takeSize() {
  if (!widget) return;
  readSize();
  if (height >= minimumHeight) return;
  XtVaSetValues(widget, XmNheight, static_cast<XtArgVal>(static_cast<Dimension>(minimumHeight)), nullptr);
  // Read again because the parent decides what height it grants: with a minimum of 100 and a
  // height of 60, 100 is requested, but the fields must hold the real size.
  readSize();
}

void MotifDrawingArea::ResizeCallback(Widget w, XmDrawingAreaCallbackStruct* cbs) {
  // Comes before the client's function so that it sees the new width and height, minimum included.
  takeSize();
  if (resizeFunction) resizeFunction(w, resizeData, cbs);
}

void MotifDrawingArea::InputCallback(Widget w, XmDrawingAreaCallbackStruct* cbs) {
  if (inputFunction) inputFunction(w, inputData, cbs);
}

void MotifDrawingArea::setExposeCallback(XtCallbackProc fn, void* data) {
  exposeFunction = fn;
  exposeData = data;
}

void MotifDrawingArea::setResizeCallback(XtCallbackProc fn, void* data) {
  resizeFunction = fn;
  resizeData = data;
}

void MotifDrawingArea::setInputCallback(XtCallbackProc fn, void* data) {
  inputFunction = fn;
  inputData = data;
}

void MotifDrawingArea::setMinimumHeight(int h) { minimumHeight = h; }

MotifDrawingArea& MotifDrawingArea::operator+=(MotifComponent* c) {
  MotifAppendComponent(children, childCount, childCapacity, c, "MotifDrawingArea:+=");
  return *this;
}

void MotifDrawingArea::freePicture() {
  // The fields are reset even when there is nothing to free, so a second call does no harm.
  if (pictureLoaded && picture && application) XFreePixmap(application->display, picture);
  picture = 0;
  pictureLoaded = 0;
  pictureWidth = pictureHeight = 0;
}

int MotifDrawingArea::loadBackgroundPicture(const char* pictureName) {
  // The old picture goes first, so a failed load leaves the area without one and exposes fall back
  // to the client's function or the plain fill.
  freePicture();
  if (!application) return 0;
  int w = 0, h = 0;
  Pixmap p = MotUtilIconToPixmap(pictureName, application, application->depth, &w, &h);
  if (!p) return 0;
  picture = p;
  pictureLoaded = 1;
  pictureWidth = w;
  pictureHeight = h;
  if (!widget) return 1;
  readSize();
  if (height < h || width < w)
    XtVaSetValues(widget, XmNheight, static_cast<XtArgVal>(static_cast<Dimension>(h)), XmNwidth,
                  static_cast<XtArgVal>(static_cast<Dimension>(w)), nullptr);
  readSize();
  return 1;
}

void MotifDrawingArea::exposePicture(XExposeEvent* e) {
  // Source and target use the same coordinates, which pins the picture to the window's top left
  // corner; parts of the rectangle beyond the picture are left as they were.
  if (!e || !pictureLoaded || !gcMade || !window) return;
  XCopyArea(application->display, picture, window, gc, e->x, e->y, static_cast<unsigned>(e->width),
            static_cast<unsigned>(e->height), e->x, e->y);
}

// Starts as a 16 by 16 area, which also makes 16 the minimum height at later resizes. With bad
// arguments or a failed allocation count stays 0, and setState and copyCurrent then do nothing.
MotifMultiIcon::MotifMultiIcon(MotifComponent* parent, const char* n, const char* const* names, int number,
                               MotifApplication* app)
    : MotifDrawingArea(parent, n, app, 16, 16) {
  if (number < 1 || !names || !app) return;
  pictures = new ("MotifMultiIcon", "Pixmap", "pictures") Pixmap[static_cast<std::size_t>(number)];
  if (!pictures) return;
  count = number;
  for (int i = 0; i < count; i++) {
    int w = 0, h = 0;
    pictures[i] = MotUtilIconToPixmap(names[i], app, app->depth, &w, &h);
    largestWidth = std::max(largestWidth, w);
    largestHeight = std::max(largestHeight, h);
  }
  if (largestWidth > 0 && largestHeight > 0) {
    XtVaSetValues(widget, XmNwidth, static_cast<XtArgVal>(static_cast<Dimension>(largestWidth)), XmNheight,
                  static_cast<XtArgVal>(static_cast<Dimension>(largestHeight)), nullptr);
    readSize();
  }
}

MotifMultiIcon::~MotifMultiIcon() {
  // Runs before the base destructor; the pixmaps must be freed while the array that holds their
  // ids still exists.
  for (int i = 0; i < count; i++)
    if (pictures[i] && application) XFreePixmap(application->display, pictures[i]);
  delete[] pictures;
  pictures = nullptr;
  count = 0;
}

void MotifMultiIcon::copyCurrent() {
  if (!gcMade || !window || !pictures || state < 0 || state >= count || !pictures[state]) return;
  // An area 40 wide with a largest width of 24 gives x = 8. In an area 16 wide x becomes -4, which
  // trims the picture equally on both sides.
  int x = (static_cast<int>(width) - largestWidth) / 2;
  int y = (static_cast<int>(height) - largestHeight) / 2;
  XCopyArea(application->display, pictures[state], window, gc, 0, 0, static_cast<unsigned>(largestWidth),
            static_cast<unsigned>(largestHeight), x, y);
}

void MotifMultiIcon::repaint() {
  // The copy covers only the centre, so the margins around it must be cleared first.
  fill(0, 0, 0, width, height);
  copyCurrent();
}

void MotifMultiIcon::setState(int n) {
  if (n < 0 || n >= count || !pictures || n == state) return;
  // Kept even before the first expose, when copyCurrent cannot draw yet; the expose then shows
  // this picture.
  state = n;
  copyCurrent();
}

void MotifMultiIcon::ExposeCallback(Widget w, XmDrawingAreaCallbackStruct*) {
  // The base version is not called, so the window and GC must be taken here; a client's expose
  // function is not run either.
  takeWindow(w);
  repaint();
}

void MotifMultiIcon::ResizeCallback(Widget, XmDrawingAreaCallbackStruct*) {
  takeSize();
  // A new size moves the centre, so everything is drawn again. Before the first expose this draws
  // nothing.
  repaint();
}
