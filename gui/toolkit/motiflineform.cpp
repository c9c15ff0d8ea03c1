// Row and column layout by form attachments.

#include "motiflineform.h"

#include <Xm/Form.h>
#include <Xm/Label.h>

#include "componentlist.h"
#include "lineattach.h"
#include "motifseparator.h"
#include "motutil.h"

namespace {

// A kind without a case of its own, such as Unattached, leaves the side free.
unsigned char motifKind(MotifSideAttachment::Kind k) {
  switch (k) {
    case MotifSideAttachment::ToForm: return XmATTACH_FORM;
    case MotifSideAttachment::ToWidget: return XmATTACH_WIDGET;
    case MotifSideAttachment::ToPosition: return XmATTACH_POSITION;
    default: return XmATTACH_NONE;
  }
}

// The three resource names of one side, so that addSide can serve all four sides with the same
// code.
struct SideNames {
  const char* attachment;
  const char* widget;
  const char* position;
};
const SideNames kTop{XmNtopAttachment, XmNtopWidget, XmNtopPosition};
const SideNames kBottom{XmNbottomAttachment, XmNbottomWidget, XmNbottomPosition};
const SideNames kLeft{XmNleftAttachment, XmNleftWidget, XmNleftPosition};
const SideNames kRight{XmNrightAttachment, XmNrightWidget, XmNrightPosition};

// A side attached to a child that has no widget is left unattached: Motif
// would read a null widget as no attachment target at all.
Cardinal addSide(Arg* args, Cardinal n, const SideNames& names, const MotifSideAttachment& side,
                 MotifComponent** children) {
  // What side.value means depends on the kind: an index into children for ToWidget, a position
  // measured against the form's fraction base for ToPosition.
  auto kind = side.kind;
  Widget target = kind == MotifSideAttachment::ToWidget ? children[side.value]->widget : nullptr;
  if (kind == MotifSideAttachment::ToWidget && !target) kind = MotifSideAttachment::Unattached;
  // Each side adds at most two arguments, the kind and then either a widget or a position. Four
  // sides thus need at most 8 of the 12 places Arrange provides.
  XtSetArg(args[n], const_cast<char*>(names.attachment), motifKind(kind)), n++;
  if (kind == MotifSideAttachment::ToWidget) XtSetArg(args[n], const_cast<char*>(names.widget), target), n++;
  if (kind == MotifSideAttachment::ToPosition) XtSetArg(args[n], const_cast<char*>(names.position), side.value), n++;
  return n;
}

}  // namespace

MotifLineForm::MotifLineForm(MotifComponent* parent, const char* n, char o, int margin)
    : MotifComponent(n), orientation(o) {
  create(parent->widget, n, margin);
}

MotifLineForm::MotifLineForm(MotifComponent* parent, const char* n, int margin) : MotifComponent(n) {
  create(parent->widget, n, margin);
}

// The orientation stays ' ' here; Arrange(int) then lays out a row, while addSpace and
// addCharSpace work as in a column.
MotifLineForm::MotifLineForm(Widget parent, const char* n) : MotifComponent(n) { create(parent, n, 0); }

void MotifLineForm::create(Widget parent, const char* n, int margin) {
  Arg args[2];
  Cardinal count = 0;
  // A margin of 0 or less passes no argument and leaves Motif's own setting.
  if (margin > 0) {
    XtSetArg(args[count], XmNmarginWidth, static_cast<Dimension>(margin)), count++;
    XtSetArg(args[count], XmNmarginHeight, static_cast<Dimension>(margin)), count++;
  }
  setWidget(XmCreateForm(parent, const_cast<char*>(n), args, count));
  manage();
}

MotifLineForm::~MotifLineForm() { MotifDeleteComponents(children, childCount, childCapacity, "MotifLineForm/child"); }

// Empties the list but keeps the array and its capacity, so components can be appended again after
// clear.
void MotifLineForm::deleteChildren() {
  for (int i = 0; i < childCount; i++) {
    MemCheckForDelete(children[i], "MotifLineForm/child");
    delete children[i];
    children[i] = nullptr;
  }
  childCount = 0;
}

MotifLineForm& MotifLineForm::operator+=(MotifComponent* c) {
  MotifAppendComponent(children, childCount, childCapacity, c, "MotifLineForm:+=");
  return *this;
}

int MotifLineForm::indexOf(const MotifComponent* c) const {
  for (int i = 0; c && i < childCount; i++)
    if (children[i] == c) return i;
  return -1;
}

// Works out the attachments of all children from their number alone, then applies them widget by
// widget. A child appended later has no attachments until the next call, so Arrange belongs after
// the last +=. The orientation given here holds for this call and is not stored in the form.
void MotifLineForm::Arrange(char o, int stretch) {
  if (childCount == 0 || !widget) return;
  auto* sides = new ("MotifLineForm::Arrange", "MotifChildAttachments", "layout")
      MotifChildAttachments[static_cast<std::size_t>(childCount)];
  if (!sides) return;
  int fractionBase = MotifLineFormAttachments(o, childCount, stretch, sides);
  // Positions are fractions of this base, so it is set before the children receive theirs. A
  // result of 0 or less leaves the form's base as it is.
  if (fractionBase > 0) XtVaSetValues(widget, XmNfractionBase, static_cast<XtArgVal>(fractionBase), nullptr);
  for (int i = 0; i < childCount; i++) {
    // A skipped child still uses up its index, which keeps sides[i] matched to children[i].
    if (!children[i] || !children[i]->widget) continue;
    Arg args[12];
    Cardinal n = 0;
    n = addSide(args, n, kTop, sides[i].top, children);
    n = addSide(args, n, kBottom, sides[i].bottom, children);
    n = addSide(args, n, kLeft, sides[i].left, children);
    n = addSide(args, n, kRight, sides[i].right, children);
    XtSetValues(children[i]->widget, args, n);
  }
  delete[] sides;
}

void MotifLineForm::Arrange(int stretch) { Arrange(orientation == 'C' ? 'C' : 'R', stretch); }

void MotifLineForm::Arrange(MotifComponent* c) {
  int i = indexOf(c);
  Arrange(i < 0 ? 0 : i);
}

// Returns this form, not the new one, so that calls can be chained; the new row comes back through
// out, which is null when the allocation failed.
MotifLineForm& MotifLineForm::addRowForm(MotifLineForm*& out, const char* comment) {
  out = new ("MotifLineForm::addRowForm", "MotifLineForm", comment) MotifLineForm(this, nullptr, 'R', 0);
  return out ? *this += out : *this;
}

MotifLineForm& MotifLineForm::addColumnForm(MotifLineForm*& out, const char* comment) {
  out = new ("MotifLineForm::addColumnForm", "MotifLineForm", comment) MotifLineForm(this, nullptr, 'C', 0);
  return out ? *this += out : *this;
}

MotifSeparator* MotifLineForm::addSeparator(char type) {
  // A form without an orientation gets the separator of a row.
  bool preset = orientation == 'R' || orientation == 'C';
  auto* s = new ("MotifLineForm::addSeparator", "MotifSeparator", preset ? "preset separator" : "style separator")
      MotifSeparator(this, nullptr, preset ? orientation : 'R', type, 0);
  if (s) *this += s;
  return s;
}

// A spacer in a row is a horizontal separator given a width; elsewhere a
// vertical one given a height.
void MotifLineForm::addSpace(int pixels) {
  // The separator takes the direction of the form it would divide, so the opposite letter makes it
  // run along this form instead. In a row, 'C' gives a horizontal one, whose width is the space it
  // takes up.
  bool row = orientation == 'R';
  auto* s = new ("MotifLineForm::addSpace", "MotifSeparator", "space")
      MotifSeparator(this, nullptr, row ? 'C' : 'R', 'N', 0);
  if (!s) return;
  XtVaSetValues(s->widget, row ? XtNwidth : XtNheight, static_cast<XtArgVal>(static_cast<Dimension>(pixels)),
                nullptr);
  *this += s;
}

// The label is never managed and stays in the form: the font it reports
// lives as long as the label's font list. A label that yields no font is
// destroyed again, and the next call tries anew.
void MotifLineForm::takeCharMetrics(const char* labelName) {
  // A font already found marks the measuring as done, so the label name matters only until the
  // first success.
  if (font || !widget) return;
  Widget label = XmCreateLabel(widget, const_cast<char*>(labelName), nullptr, 0);
  short maxWidth = 0, height = 0;
  font = GetDefaultFont(label, &maxWidth, &height, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!font) {
    XtDestroyWidget(label);
    return;
  }
  charWidth = maxWidth;
  charHeight = height;
}

// With a widest character of 9 pixels and a height of 15, n = 2 gives 18 pixels in a row and 30 in
// a column. The metrics must be taken first, since both are 0 until then.
void MotifLineForm::addCharSpace(int n) {
  takeCharMetrics("dummylabel");
  addSpace((orientation == 'R' ? charWidth : charHeight) * n);
}

void MotifLineForm::addCharSpace(float f) {
  takeCharMetrics("dummywidget");
  // The fraction of a pixel is cut off: half of a 9 pixel character gives 4, not 5.
  addSpace(static_cast<int>(static_cast<float>(orientation == 'R' ? charWidth : charHeight) * f));
}

// Zero changes nothing here, whereas setBorderAndMargin has no such test and does apply zeros.
void MotifLineForm::setMargin(int n) {
  auto d = static_cast<Dimension>(n);
  if (!d || !widget) return;
  XtVaSetValues(widget, XmNmarginWidth, static_cast<XtArgVal>(d), XmNmarginHeight, static_cast<XtArgVal>(d), nullptr);
}

// The margins equal the shadow's thickness, so the children start where the frame ends instead of
// covering it.
void MotifLineForm::setBorder(int n) {
  auto d = static_cast<Dimension>(n);
  if (!d || !widget) return;
  XtVaSetValues(widget, XmNshadowThickness, static_cast<XtArgVal>(d), XmNmarginHeight, static_cast<XtArgVal>(d),
                XmNmarginWidth, static_cast<XtArgVal>(d), nullptr);
}

void MotifLineForm::setBorderAndMargin(int border, int margin) {
  if (!widget) return;
  // Form margins count from the outer edge and so include the border: border 2 and margin 5 give a
  // shadow of 2 and margins of 7.
  auto b = static_cast<Dimension>(border), m = static_cast<Dimension>(border + margin);
  XtVaSetValues(widget, XmNshadowThickness, static_cast<XtArgVal>(b), XmNmarginHeight, static_cast<XtArgVal>(m),
                XmNmarginWidth, static_cast<XtArgVal>(m), nullptr);
}

void MotifLineForm::setResizePolicy(int p) {
  if (widget)
    XtVaSetValues(widget, XmNresizePolicy, static_cast<XtArgVal>(p == 0 ? XmRESIZE_ANY : XmRESIZE_GROW), nullptr);
}

// Without room for the widget list the children are unmanaged one by one,
// so the form never shows a deleted component's widget.
void MotifLineForm::clear() {
  // The extra place keeps the array size above zero for a form without children.
  auto* widgets = new ("MotifLineForm::clear", "Widget", "deleting widgets")
      Widget[static_cast<std::size_t>(childCount) + 1];
  Cardinal n = 0;
  for (int i = 0; i < childCount; i++) {
    Widget w = children[i] ? children[i]->widget : nullptr;
    if (!w) continue;
    if (widgets)
      widgets[n++] = w;
    else
      XtUnmanageChild(w);
  }
  // One call for the whole list lets the form lay itself out once instead of once per child. It
  // must come before deleteChildren, because the widgets are reached through the components.
  if (widgets && n) XtUnmanageChildren(widgets, n);
  delete[] widgets;
  deleteChildren();
}
