#include "windowfixture.h"

#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/LabelP.h>
#include <Xm/PushB.h>

#include <cstring>

#include "motifdialogboxactionarea.h"
#include "motificon.h"
#include "motiflineform.h"
#include "testshell.h"
#include "xtvalues.h"

namespace wintest {

namespace {

// The texts of the plain labels below w, one a line, in widget order.
void collectTexts(Widget w, std::string& out) {
  // The forms' spacers are labels too, named for what they are.
  if (XtClass(w) == xmLabelWidgetClass && zqgui::xtUChar(w, XmNlabelType) == XmSTRING &&
      std::strcmp(XtName(w), "dummywidget") != 0) {
    if (!out.empty()) out += '\n';
    out += zqgui::shownText(w);
  }
  if (!XtIsComposite(w)) return;
  WidgetList kids = nullptr;
  Cardinal n = 0;
  XtVaGetValues(w, XmNchildren, &kids, XmNnumChildren, &n, nullptr);
  for (Cardinal i = 0; i < n; i++) collectTexts(kids[i], out);
}

// The symbol Motif gives each kind of box, to tell the kinds apart.
int kindOf(Pixmap symbol) {
  for (int kind : {kMotifWarning, kMotifError, kMotifInformation, kMotifQuestion}) {
    MotifSimpleDialog reference(&zqgui::app(), "reference", kind, "r", "r", "b", nullptr, nullptr);
    if (zqgui::xtPixmap(reference.icon->widget, XmNlabelPixmap) == symbol) return kind;
  }
  return 0;
}

}  // namespace

std::vector<std::string> listItems(Widget list) {
  std::vector<std::string> out;
  XmStringTable items = nullptr;
  int count = 0;
  XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
  for (int i = 0; i < count; i++) {
    char* text = nullptr;
    if (XmStringGetLtoR(items[i], const_cast<char*>(XmFONTLIST_DEFAULT_TAG), &text)) out.push_back(text);
    XtFree(text);
  }
  return out;
}

std::string labelTexts(Widget w) {
  std::string out;
  collectTexts(w, out);
  return out;
}

void pressBoxWhenShown(XtPointer data, XtIntervalId*) {
  auto* seen = static_cast<BoxSeen*>(data);
  MotifApplication& a = zqgui::app();
  auto* box = static_cast<MotifSimpleDialog*>(newestShell(seen->shells));
  if (!box) {
    seen->timer = XtAppAddTimeOut(a.appContext, 50, pressBoxWhenShown, seen);
    return;
  }
  seen->timer = 0;
  seen->shown = true;
  char* title = nullptr;
  XtVaGetValues(box->shellWidget(), XtNtitle, &title, nullptr);
  seen->title = title ? title : "";
  collectTexts(box->getForm()->widget, seen->text);
  MotifDialogBoxActionArea* buttons = box->getActionArea();
  for (int i = 0; i < buttons->getButtonCount(); i++) seen->buttons.push_back(zqgui::shownText(buttons->buttons[i]->widget));
  seen->kind = box->icon ? kindOf(zqgui::xtPixmap(box->icon->widget, XmNlabelPixmap)) : 0;
  // Pressed through its callbacks: a box wider than the screen has its
  // buttons out of the pointer's reach.
  XmPushButtonCallbackStruct activate{};
  activate.reason = XmCR_ACTIVATE;
  if (seen->press > 0) XtCallCallbacks(buttons->buttons[seen->press - 1]->widget, XmNactivateCallback, &activate);
}

}  // namespace wintest
