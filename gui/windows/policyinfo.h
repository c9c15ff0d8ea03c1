// The policy information window: the node's policy domain, policy set,
// its activation and default management class, a menu of every class,
// and for the class chosen there a two-column list of its attributes and
// copy groups. Every text belongs to the management class controller,
// which fills the window and destroys it after its close button.
#pragma once

#include "basewindow.h"
#include "listbox.h"

class DcgMgmtClassController;
class MotifBorderLineForm;
class MotifLabel;
class MotifOptionMenu;

// The attribute list: rows are the controller's label and value pairs;
// column kind 8 shows the label, kind 1 the value.
class DPolicyListBox : public DListBox {
 public:
  enum : int { kColumnLabel = 8, kColumnValue = 1 };
  using DListBox::DListBox;
  ~DPolicyListBox() override = default;
  void DrawCellContents(void* data, Range* cell, DDrawOptions options, MotifDrawingContext* context,
                        DcgColumnHeaderList* columns) override;
};

class DPolicyInfo : public DBaseWindow {
 public:
  DPolicyInfo(MotifComponent* parent, MotifApplication* application);
  ~DPolicyInfo() override = default;

  // Deletes the given window (null ignored); 1.
  virtual int ciDestroyPolicyInfo(DPolicyInfo* window);
  // Reads the policy set through the controller and shows it with the
  // default class's attributes: what ciFillCopyGroupList answers.
  virtual int ciInitializeWindowItems();

  // The window on the application object, shown; the arguments are not
  // used. Null when it cannot be made.
  static DPolicyInfo* ciCreatePolicyInfo(MotifComponent* = nullptr, MotifComponent* = nullptr);
  // The attributes of the class at the zero-based index: 0, or the
  // controller's failure, when the list stays empty.
  int ciFillCopyGroupList(unsigned short classIndex);
  void optionChanged();

  static void cancel_cb(Widget, void* self, void*);
  static void option_cb(Widget, void* self, void*);

  DcgMgmtClassController* controller = nullptr;
  MotifBorderLineForm* frame = nullptr;
  MotifOptionMenu* classMenu = nullptr;
  DPolicyListBox* listBox = nullptr;
  MotifLabel* domainLabel = nullptr;
  MotifLabel* policySetLabel = nullptr;
  MotifLabel* activationLabel = nullptr;
  MotifLabel* defaultClassLabel = nullptr;
  MotifApplication* application = nullptr;
};
