// Notebooks.

#include "motifnotebook.h"

#include <Xm/Form.h>
#include <Xm/ScrolledW.h>

#include <algorithm>
#include <cstdio>

#include "motifscrolledwindow.h"
#include "motifvalues.h"

// Builds a notebook whose page forms share one place in a scrolled area, with one managed at a
// time. The constructor makes the buttons and empty pages; the owner fills the forms it gets from
// getPageForm, calls Arrange and then setActivePage. A button press reaches setActivePage through
// pagePressed. Separately, the first structure event that finds sizePending set runs fixPageSize,
// which gives the pages a common size and derives the scrolled window's size from it.
void MotifNoteBookViewSize(int w, int h, int extraWidth, int extraHeight, int screenWidth, int screenHeight,
                           int* viewWidth, int* viewHeight) {
  int widthLimit = screenWidth * 80 / 100, heightLimit = screenHeight * 60 / 100;
  // On a screen 1000 pixels wide the limit is 800: a page of 500 with a 20-pixel bar gives 520,
  // and a page of 900 gives 800.
  if (viewWidth) *viewWidth = w < widthLimit ? w + extraWidth : widthLimit;
  if (viewHeight) *viewHeight = h < heightLimit ? h + extraHeight : heightLimit;
}

namespace {

// The second mask adds changes to child windows to those of the notebook's own window, so either
// kind can start the pending size pass.
constexpr EventMask kStructure = StructureNotifyMask | SubstructureNotifyMask;

// "base:part" or, with an index, "base:part:index".
struct WidgetName {
  // The text lives inside the object, so a temporary WidgetName is valid just until the end of the
  // expression that makes it, here the constructor call it is passed to. Names beyond 299 bytes
  // are cut.
  char text[300];
  WidgetName(const char* base, const char* part) { std::snprintf(text, sizeof text, "%s:%s", base, part); }
  WidgetName(const char* base, const char* part, int i) {
    std::snprintf(text, sizeof text, "%s:%s:%d", base, part, i);
  }
};

Dimension widthOf(Widget w) { return MotifGetValue<Dimension>(w, XtNwidth); }

Dimension heightOf(Widget w) { return MotifGetValue<Dimension>(w, XtNheight); }

// Motif draws depth with these two colours, so passing them swapped makes a raised button look
// pressed.
void setShadows(MotifPushButton* b, Pixel top, Pixel bottom) {
  if (b && b->widget)
    XtVaSetValues(b->widget, XmNtopShadowColor, static_cast<XtArgVal>(top), XmNbottomShadowColor,
                  static_cast<XtArgVal>(bottom), nullptr);
}

}  // namespace

MotifNoteBook::MotifNoteBook(MotifComponent* parent, const char* n, int count)
    : MotifLineForm(parent, n ? n : "notebook", 'C', 5) {
  const char* base = n ? n : "notebook";
  pageCount = std::max(count, 0);
  // The extra entry keeps the array non-empty for a count of 0. If the allocation fails, pageCount
  // drops to 0, and the loops and range checks then stop before they touch the null array.
  pages = new ("MotifNoteBook", "MotifNoteBookEntry", "pageP-array")
      MotifNoteBookEntry[static_cast<std::size_t>(pageCount) + 1];
  if (!pages) pageCount = 0;
  addColumnForm(buttonColumn, "button column");
  if (buttonColumn) {
    topRow = new ("MotifNoteBook", "MotifLineForm", "buttonform")
        MotifLineForm(buttonColumn, WidgetName(base, "topbuttons").text, 'R', 0);
    if (topRow) *buttonColumn += topRow;
    lowRow = new ("MotifNoteBook", "MotifLineForm", "buttonform")
        MotifLineForm(buttonColumn, WidgetName(base, "lowbuttons").text, 'R', 0);
    if (lowRow) *buttonColumn += lowRow;
  }
  addSpace(2);
  addSeparator('S');
  addSpace(2);
  scrolledWindow = new ("MotifNoteBook", "MotifScrolledWindow", "scrolled window")
      MotifScrolledWindow(this, "Scrollwindow");
  if (scrolledWindow) {
    *this += scrolledWindow;
    pageArea = new ("MotifNoteBook", "MotifLineForm", "pageform")
        MotifLineForm(scrolledWindow, WidgetName(base, "pageform").text, 'C', 0);
  }
  for (int i = 0; i < pageCount; i++) {
    // Pages alternate between the rows: five pages put buttons 0, 2 and 4 in the top row and 1 and
    // 3 in the low one.
    MotifLineForm* row = i % 2 == 0 ? topRow : lowRow;
    if (row) {
      char label[16];
      // Labels start as the zero-based page index and stay so until setPageButton replaces them.
      std::snprintf(label, sizeof label, "%d", i);
      auto* b = new ("MotifNoteBook", "MotifPushButton", "button")
          MotifPushButton(row, WidgetName(base, "button", i).text, label, pagePressed, this);
      if (b) {
        *row += b;
        XtVaSetValues(b->widget, XmNshadowThickness, static_cast<XtArgVal>(2), XmNmarginWidth,
                      static_cast<XtArgVal>(2), XmNmarginHeight, static_cast<XtArgVal>(2), nullptr);
      }
      pages[i].button = b;
    }
    if (pageArea) {
      auto* f = new ("MotifNoteBook", "LineForm", "inner pageP form")
          MotifLineForm(pageArea, WidgetName(base, "page", i).text, 'C', 0);
      if (f) {
        *pageArea += f;
        // Pages start hidden; setActivePage manages the one to show.
        f->unmanage();
      }
      pages[i].form = f;
    }
  }
  // The first button's colours stand for those of all buttons. They must be read before any swap,
  // because setActivePage uses them to restore a button to its raised look.
  if (pageCount > 0 && pages[0].button) {
    Widget first = pages[0].button->widget;
    foreground = MotifGetValue<Pixel>(first, XtNforeground);
    background = MotifGetValue<Pixel>(first, XtNbackground);
    bottomShadowColor = MotifGetValue<Pixel>(first, XmNbottomShadowColor);
    topShadowColor = MotifGetValue<Pixel>(first, XmNtopShadowColor);
  }
  // The rows come before the column that holds them, and the notebook's own layout follows last.
  for (MotifLineForm* f : {topRow, lowRow, buttonColumn})
    if (f) f->Arrange(-1);
  // The qualified name is needed because the Arrange() declared in this class hides the base
  // class's versions.
  MotifLineForm::Arrange(static_cast<MotifComponent*>(scrolledWindow));
  manage();
  // The flag is set before the handler is added, so the first event delivered already finds the
  // size pass pending.
  sizePending = 1;
  XtAddEventHandler(widget, kStructure, False, structureChanged, this);
}

// The page area is no child of the line form's lists: it is deleted here,
// and the page forms with it.
MotifNoteBook::~MotifNoteBook() {
  // Xt finds the handler by its procedure and client data, so both must match the registration. It
  // goes first because a later event would otherwise call into a destroyed notebook.
  if (widget) XtRemoveEventHandler(widget, kStructure, False, structureChanged, this);
  MemCheckForDelete(pages, "~MotifNoteBook/pages");
  delete[] pages;
  pages = nullptr;
  MemCheckForDelete(pageArea, "~MotifNoteBook/pageArea");
  delete pageArea;
  pageArea = nullptr;
}

MotifLineForm* MotifNoteBook::getPageForm(int i) { return i >= 0 && i < pageCount ? pages[i].form : nullptr; }

void MotifNoteBook::setPageButton(int i, const char* text) {
  if (i >= 0 && i < pageCount && pages[i].button) pages[i].button->setText(text);
}

void MotifNoteBook::setPageButton(int i, int messageNumber) {
  if (i >= 0 && i < pageCount && pages[i].button) pages[i].button->setText(messageNumber);
}

void MotifNoteBook::Arrange() {
  for (int i = 0; i < pageCount; i++) {
    MotifLineForm* f = pages[i].form;
    if (!f) continue;
    // Each form is managed just for the time of its layout.
    f->manage();
    f->Arrange(0);
    f->unmanage();
  }
  // Without this reset, setActivePage would take a page shown before as still shown and would not
  // manage it again.
  activePage = -1;
}

void MotifNoteBook::setActivePage(int i) {
  if (i < 0 || i >= pageCount) return;
  MotifLineForm* f = pages[i].form;
  // Choosing the current page again leaves the forms alone and just sets its button's shadows once
  // more.
  if (activePage != i) {
    if (activePage >= 0) {
      setShadows(pages[activePage].button, topShadowColor, bottomShadowColor);
      if (pages[activePage].form) pages[activePage].form->unmanage();
    }
    if (f) {
      // Each page goes to the same corner, so it takes the place of the one just unmanaged.
      f->setPosition(0, 0);
      f->manage();
      // activePage still holds the previous index here, so it must not be assigned earlier: a
      // negative value marks the first page shown, which sends the keyboard focus to the home
      // control instead of the current one.
      XmProcessTraversal(f->widget, activePage < 0 ? XmTRAVERSE_HOME : XmTRAVERSE_CURRENT);
    }
  }
  activePage = i;
  setShadows(pages[i].button, bottomShadowColor, topShadowColor);
}

void MotifNoteBook::pagePressed(Widget w, void* clientData, void*) {
  auto* self = static_cast<MotifNoteBook*>(clientData);
  for (int i = 0; i < self->pageCount; i++)
    if (self->pages[i].button && self->pages[i].button->widget == w) self->setActivePage(i);
}

void MotifNoteBook::structureChanged(Widget, XtPointer clientData, XEvent*, Boolean*) {
  auto* self = static_cast<MotifNoteBook*>(clientData);
  if (self->sizePending) self->fixPageSize();
}

void MotifNoteBook::fixPageSize() {
  if (!pageArea || !scrolledWindow) return;
  // Cleared before the resizing below, which can itself cause structure events; with the flag
  // still set, those would start the pass again.
  sizePending = 0;
  // The page area's own size is the starting minimum. An area of 100 by 100 with pages of 300 by
  // 200 and 250 by 400 gives 300 by 400, each direction taken on its own.
  int w = widthOf(pageArea->widget), h = heightOf(pageArea->widget);
  for (int i = 0; i < pageCount; i++) {
    if (!pages[i].form) continue;
    w = std::max<int>(w, widthOf(pages[i].form->widget));
    h = std::max<int>(h, heightOf(pages[i].form->widget));
  }
  auto size = [w, h](Widget target) {
    // Width and height are set together with a resize policy of none, so a form keeps the common
    // size when its children ask for another.
    XtVaSetValues(target, XtNwidth, static_cast<XtArgVal>(w), XtNheight, static_cast<XtArgVal>(h), XmNnoResize,
                  static_cast<XtArgVal>(True), XmNresizePolicy, static_cast<XtArgVal>(XmRESIZE_NONE), nullptr);
  };
  size(pageArea->widget);
  for (int i = 0; i < pageCount; i++)
    if (pages[i].form) size(pages[i].form->widget);
  Widget sw = scrolledWindow->widget;
  Widget hbar = MotifGetValue<Widget>(sw, XmNhorizontalScrollBar), vbar = MotifGetValue<Widget>(sw, XmNverticalScrollBar);
  // The vertical bar takes up width and the horizontal one height; 20 pixels are assumed for a bar
  // that does not exist.
  int extraWidth = vbar ? widthOf(vbar) : 20, extraHeight = hbar ? heightOf(hbar) : 20;
  Screen* screen = XtScreen(sw);
  int viewWidth = 0, viewHeight = 0;
  MotifNoteBookViewSize(w, h, extraWidth, extraHeight, WidthOfScreen(screen), HeightOfScreen(screen), &viewWidth,
                        &viewHeight);
  XtVaSetValues(sw, XtNwidth, static_cast<XtArgVal>(viewWidth), XtNheight, static_cast<XtArgVal>(viewHeight),
                nullptr);
}
