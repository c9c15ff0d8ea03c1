// The policy information window.

#include "policyinfo.h"

#include "columnheader.h"
#include "guiutil.h"
#include "help.h"
#include "informcodes.h"
#include "listdrawingengines.h"
#include "mgmtclasscontroller.h"
#include "motifapplication.h"
#include "motifborderlineform.h"
#include "motifdialogboxactionarea.h"
#include "motifdrawingcontext.h"
#include "motificon.h"
#include "motiflabel.h"
#include "motiflabelform.h"
#include "motiflineform.h"
#include "motifoptionmenu.h"
#include "motutil.h"
#include "range.h"
#include "soup.h"

namespace {

enum : int {
  kMsgTitle = 15130,
  kMsgHeading = 15131,
  kMsgClose = 15132,
  kMsgLabelColumn = 15139,
  kMsgValueColumn = 15140,
  kMsgHelp = 15820,
};
// Domain, policy set, activation, default class, class menu.
constexpr int kCaptions[] = {15134, 15135, 15136, 15137, 15138};
// The first four captions belong to the value labels and the last to the class menu, so their
// order must match the order in which the constructor adds those.
constexpr int kMargin = 5, kPictureMargin = 4;
constexpr int kListChars = 60, kLabelChars = 30, kValueChars = 40;

const char* orEmpty(const char* s) { return s ? s : ""; }

}  // namespace

// Paints one row of the attribute list: the background over the whole cell, then the label and
// value texts side by side. The data pointer is taken as a DcgPolicyPair without a check, so the
// list must hold nothing else.
void DPolicyListBox::DrawCellContents(void* data, Range* cell, DDrawOptions options, MotifDrawingContext* c,
                                      DcgColumnHeaderList* list) {
  if (!cell || !c) return;
  // Filled before the pair is tested, so that a row without data still gets its background.
  DListDrawingEngineBase::FillRect(
      cell, static_cast<unsigned>(DListDrawingEngineBase::backgroundPixel(c, options.highlighted)), c);
  auto* pair = static_cast<const DcgPolicyPair*>(data);
  if (!pair || !list) return;
  DListDrawingEngineBase::useText(c, DListDrawingEngineBase::textPixel(c, options.highlighted));
  const int ascent = c->font ? c->font->ascent : 0, descent = c->font ? c->font->descent : 0;
  const int baseline = DRowGeometry(*cell, 0).baseline(ascent, descent);
  int x = cell->x;
  // The iterator belongs to the header list, not to this call. It is set to the start before the
  // loop and again after it, so the next user does not begin where this row ended.
  list->cgPrimeIterator();
  while (DcgColHeadItem* column = list->cgGetNextColumn()) {
    // A hidden column takes no room: x does not move, and the next column starts in its place.
    if (!column->visible) continue;
    const int width = static_cast<int>(column->width);
    const char* text = column->itemType == kColumnLabel ? pair->label
                       : column->itemType == kColumnValue ? pair->value
                                                          : nullptr;
    if (text && *text) {
      // Clips to the column, so a long label does not run into the value beside it. With a label
      // column 210 pixels wide, the value is drawn and clipped from cell->x + 210.
      Range clip;
      clip.setXYWH(x, cell->y, width, cell->height);
      DListDrawingEngineBase::ciSetClipRectangle(c, &clip);
      MotUtilDrawString(c, x, baseline, text);
    }
    x += width;
  }
  list->cgPrimeIterator();
  // Takes back the clip of the last column, which would otherwise cut off what is drawn next in
  // this context.
  DListDrawingEngineBase::ciSetClipRectangle(c);
}

// Builds the window with blank values; ciInitializeWindowItems fills them later, once a controller
// is set. Parts that cannot be made stay null and are tested where they are used.
DPolicyInfo::DPolicyInfo(MotifComponent* parent, MotifApplication* app)
    : DBaseWindow(parent, app, "res2500"), application(app) {
  // At least 1, so that the widths multiplied by it do not become zero when there is no
  // application or no font width. At 7 pixels a character the list is asked for 420.
  const int charWidth = app && app->getAverageCharWidth() > 0 ? app->getAverageCharWidth() : 1;
  MotifLineForm* row = nullptr;
  getForm()->addRowForm(row, "policy window");
  if (row) {
    row->setBorderAndMargin(0, kMargin);
    MotifLineForm* pictureColumn = nullptr;
    row->addColumnForm(pictureColumn, "picture");
    if (pictureColumn) {
      pictureColumn->setMargin(kPictureMargin);
      if (auto* icon = new ("DPolicyInfo", "MotifIcon", "picture") MotifIcon(pictureColumn, "picture", "plcyinf", app))
        *pictureColumn += icon;
      pictureColumn->addSpace(1);
      pictureColumn->Arrange(-2);
    }
    MotifLineForm* column = nullptr;
    row->addColumnForm(column, "policy");
    if (column) {
      if (auto* heading = new ("DPolicyInfo", "MotifLabelForm", "heading")
              MotifLabelForm(column, "policy", kMsgHeading, 'C'))
        *column += heading;
      column->addCharSpace(0.5f);
      MotifLineForm* inner = nullptr;
      frame = new ("DPolicyInfo", "MotifBorderLineForm", "frame") MotifBorderLineForm(column, "res2500", 'C', "", inner);
      // The inner form is filled in by the frame's constructor, so both must exist before anything
      // is placed inside.
      if (frame && inner) {
        *column += frame;
        MotifLineForm* grid = nullptr;
        inner->addRowForm(grid, "facts");
        MotifLineForm *captions = nullptr, *values = nullptr;
        if (grid) {
          grid->addColumnForm(captions, "captions");
          grid->addColumnForm(values, "values");
        }
        if (captions && values) {
          for (int msgNo : kCaptions)
            if (auto* c = new ("DPolicyInfo", "MotifLabel", "caption") MotifLabel(captions, "caption", msgNo, 'R'))
              *captions += c;
          // These fill rows 1 to 4 beside their captions; the menu added after the loop takes row
          // 5.
          MotifLabel** labels[] = {&domainLabel, &policySetLabel, &activationLabel, &defaultClassLabel};
          for (MotifLabel** l : labels) {
            *l = new ("DPolicyInfo", "MotifLabel", "value") MotifLabel(values, "value", " ", 'L');
            if (*l) *values += *l;
          }
          classMenu = new ("DPolicyInfo", "MotifOptionMenu", "classes") MotifOptionMenu(values, "res2506", "");
          if (classMenu) {
            classMenu->setCallback(option_cb, this);
            *values += classMenu;
          }
          captions->Arrange(-2);
          values->Arrange(-2);
        }
        if (grid) grid->Arrange(-2);
        listBox = new ("DPolicyInfo", "DPolicyListBox", "attributes")
            DPolicyListBox(inner, "res2500", app, kListChars * charWidth, 0);
        if (listBox) *inner += listBox;
        inner->Arrange(listBox);
        frame->Arrange(-2);
      }
      column->Arrange(-2);
    }
    row->Arrange(-2);
  }
  getForm()->Arrange(-2);

  MotifDialogBoxActionArea* buttons = getActionArea();
  buttons->AddButton("res1041", kMsgClose, cancel_cb, this, 1);
  buttons->AddButton("res2500", kMsgHelp, DUnxHelp::HelpButtonCb, this, 0);
  buttons->setDefaultButton(0);
  buttons->Arrange();
  setTitel(kMsgTitle);
  setWMStyle(0, 0, 0, 0);
  DUnxHelp::InstallHelpCallback(widget);
}

// Both parameters are ignored: the application object is the parent. The window is shown still
// unfilled, and the caller owns it until ciDestroyPolicyInfo.
DPolicyInfo* DPolicyInfo::ciCreatePolicyInfo(MotifComponent*, MotifComponent*) {
  MotifApplication* app = ciSoupApplication();
  if (!app) return nullptr;
  auto* window = new ("DPolicyInfo::ciCreatePolicyInfo", "DPolicyInfo", "window") DPolicyInfo(app, app);
  if (window) window->manage();
  return window;
}

// Null is allowed, since deleting a null pointer does nothing; the result is 1 in either case.
int DPolicyInfo::ciDestroyPolicyInfo(DPolicyInfo* window) {
  delete window;
  return 1;
}

// Needs the controller to be set first; without one it returns 0 and changes nothing. Otherwise it
// sets up the columns, loads the policy facts and shows the attributes of the default class, whose
// return code it passes on.
int DPolicyInfo::ciInitializeWindowItems() {
  if (!controller) return 0;
  const int charWidth = application && application->getAverageCharWidth() > 0 ? application->getAverageCharWidth() : 1;
  if (listBox) {
    listBox->ciInitialize(this);
    listBox->ciAddColHeader(new ("DPolicyInfo", "DcgColHeadItem", "label")
                                DcgColHeadItem(DGuiUtil::ciGetNLSMessage(kMsgLabelColumn),
                                               static_cast<unsigned>(kLabelChars * charWidth), SORT_ARROW_DOWN,
                                               DPolicyListBox::kColumnLabel, 1));
    listBox->ciAddColHeader(new ("DPolicyInfo", "DcgColHeadItem", "value")
                                DcgColHeadItem(DGuiUtil::ciGetNLSMessage(kMsgValueColumn),
                                               static_cast<unsigned>(kValueChars * charWidth), SORT_ARROW_DOWN,
                                               DPolicyListBox::kColumnValue, 1));
    listBox->ciForceSizeRecalc();
  }
  // Must come before the lines below, which read the fields of the controller that this call
  // fills. Names that are still null are shown as empty texts.
  controller->cgGetPolicyInfo();
  if (frame) frame->setTitel(orEmpty(controller->serverLine));
  DGuiUtil::ciSetStaticText(domainLabel, orEmpty(controller->domainName));
  DGuiUtil::ciSetStaticText(policySetLabel, orEmpty(controller->policySetName));
  DGuiUtil::ciSetStaticText(activationLabel, orEmpty(controller->activationLine));
  DGuiUtil::ciSetStaticText(defaultClassLabel, orEmpty(controller->defaultClassName));
  // Menu options count from 1 and class indexes from 0: a default class with index 2 is option 3,
  // and optionChanged takes the 1 off again.
  if (classMenu && controller->classNames)
    DGuiUtil::ciFillPopupMenuFromLinkedList(classMenu, controller->classNames,
                                            static_cast<unsigned short>(controller->defaultClassIndex + 1));
  return ciFillCopyGroupList(controller->defaultClassIndex);
}

// Shows the attributes of one class, given by its index from 0. The old rows go before the
// controller is asked, so a failed query leaves an empty list and not the rows of the class chosen
// before.
int DPolicyInfo::ciFillCopyGroupList(unsigned short classIndex) {
  if (listBox) listBox->ciDeleteAllItems();
  if (!controller) return 0;
  int rc = controller->cgGetMgmtClassInfo(classIndex);
  // On failure the emptied list is redrawn here, and the code goes back to the caller.
  if (rc != 0 || !listBox) {
    if (listBox) listBox->Refresh();
    return rc;
  }
  LinkedList_t* pairs = controller->pairs;
  // Passing null asks for the first item; a missing list of pairs skips the loop and leaves the
  // box empty.
  for (llNode_t* i = pairs ? llGetNextItem(pairs, nullptr) : nullptr; i; i = llGetNextItem(pairs, i))
    listBox->ciAddItemToEnd(llGetData(pairs, i), bTrue);
  return 0;
}

void DPolicyInfo::optionChanged() {
  if (!classMenu) return;
  // Starts at 0, which is no valid option, so nothing happens if the menu gives no value. The test
  // also keeps 0 - 1 from wrapping to class index 65535.
  int value = 0;
  classMenu->getActualOption(nullptr, 0, &value);
  if (value >= 1) ciFillCopyGroupList(static_cast<unsigned short>(value - 1));
}

// Closing goes through the controller, not straight to the window. The window must not be used
// after the call, as the controller takes over its removal.
void DPolicyInfo::cancel_cb(Widget, void* self, void*) {
  auto* window = static_cast<DPolicyInfo*>(self);
  // The controller hides the window and has it deleted after this returns.
  if (DcgMgmtClassController* c = window->controller) c->cgListenToInforms(INF_CLOSE, c);
}

void DPolicyInfo::option_cb(Widget, void* self, void*) { static_cast<DPolicyInfo*>(self)->optionChanged(); }
