// A Motif drawing area as a component: it owns the window's GC, keeps the
// widget's size, enforces a minimum height, turns expose, resize and input
// (button-1 drags included) into virtual operations that forward to
// functions a client installs, and can show a named picture as its
// background. MotifMultiIcon shows one of several pictures, centred.
#pragma once

#include <Xm/DrawingA.h>

#include "motifcomponent.h"

class MotifApplication;

class MotifDrawingArea : public MotifComponent {
 public:
  MotifDrawingArea(MotifComponent* parent, const char* name, MotifApplication* app, int width, int height);
  // Deletes the children and frees the picture; the widget's callbacks that
  // lead here are removed first, as the widget outlives the component.
  ~MotifDrawingArea() override;

  virtual void ExposeCallback(Widget w, XmDrawingAreaCallbackStruct* cbs);  // slot 13
  virtual void ResizeCallback(Widget w, XmDrawingAreaCallbackStruct* cbs);  // slot 14
  virtual void InputCallback(Widget w, XmDrawingAreaCallbackStruct* cbs);   // slot 15

  // Each called as (widget, its data, the callback record); null removes.
  void setExposeCallback(XtCallbackProc fn, void* data);
  void setResizeCallback(XtCallbackProc fn, void* data);
  void setInputCallback(XtCallbackProc fn, void* data);
  // Applied at the next resize.
  void setMinimumHeight(int h);
  // Takes ownership of c; when the list cannot grow c stays the caller's.
  MotifDrawingArea& operator+=(MotifComponent* c);
  // 1 when the picture is held (the area grows to hold it), 0 when it
  // cannot be made (no picture is held then).
  int loadBackgroundPicture(const char* name);
  // Copies the event's rectangle of the picture to the same place.
  void exposePicture(XExposeEvent* event);

  MotifApplication* application = nullptr;
  Dimension width = 0;
  Dimension height = 0;
  Window window = 0;
  int gcMade = 0;
  GC gc = nullptr;
  int minimumHeight = 0;
  XtCallbackProc exposeFunction = nullptr;
  XtCallbackProc inputFunction = nullptr;
  XtCallbackProc resizeFunction = nullptr;
  MotifComponent** children = nullptr;
  void* exposeData = nullptr;
  void* inputData = nullptr;
  void* resizeData = nullptr;
  unsigned char pictureLoaded = 0;
  Pixmap picture = 0;
  int pictureWidth = 0;
  int pictureHeight = 0;
  int childCount = 0;
  int childCapacity = 0;

 protected:
  // The first expose's window and GC.
  void takeWindow(Widget w);
  // Reads the widget's size into width and height.
  void readSize();
  // Reads the size and lifts the height to the minimum.
  void takeSize();
  // Fills a rectangle with standard colour index, leaving the GC as it was.
  void fill(int colour, int x, int y, int w, int h);

 private:
  static void exposeCB(Widget w, XtPointer self, XtPointer cbs);
  static void resizeCB(Widget w, XtPointer self, XtPointer cbs);
  static void inputCB(Widget w, XtPointer self, XtPointer cbs);
  static void motionHandler(Widget w, XtPointer self, XEvent* event, Boolean* continueToDispatch);
  void freePicture();
};

class MotifMultiIcon : public MotifDrawingArea {
 public:
  // Missing names show the question-mark picture; the area takes the
  // largest width and height among the pictures.
  MotifMultiIcon(MotifComponent* parent, const char* name, const char* const* names, int count,
                 MotifApplication* app);
  ~MotifMultiIcon() override;

  void ExposeCallback(Widget w, XmDrawingAreaCallbackStruct* cbs) override;
  void ResizeCallback(Widget w, XmDrawingAreaCallbackStruct* cbs) override;

  // Shows picture n; out of range or already shown: nothing.
  void setState(int n);

  Pixmap* pictures = nullptr;
  int count = 0;
  int state = 0;
  int largestWidth = 0;
  int largestHeight = 0;

 private:
  // Centred by the largest size, so pictures of different sizes share an origin.
  void copyCurrent();
  void repaint();
};
