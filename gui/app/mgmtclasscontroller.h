// The controller of the policy information window: it signs the session
// on, opens the window, reads the node's active policy set from the
// session's policy object into texts, and for the management class the
// user picks builds the label and value lines that describe the class and
// its backup and archive copy groups. It owns every text; the window reads
// them from the public fields below and only displays them.
//
// The root controller makes it on inform 3018, sends it 3600, and deletes
// it after the 3019 that it sends when the window was closed (3602).
#pragma once

#include "basecontroller.h"
#include "linkedlist.h"
#include "zqtypes.h"

class DBaseWindow;
class MotifComponent;
struct Sess_o;

// One line of a class's description; both texts live in the pair pool.
struct DcgPolicyPair {
  char* label;
  char* value;
};

class DcgMgmtClassController : public DcgBaseController {
 public:
  DcgMgmtClassController(DcgBaseController* parent, MotifComponent* application, MotifComponent* hubView,
                         Sess_o* session);
  // Frees both pools and lists, and the window once it was closed.
  ~DcgMgmtClassController() override;

  // 3600 opens (or raises) the window: 0, or the sign-on's failure after
  // its message box; 3602 hides it and tells the parent 3019. Any other
  // code: 0.
  int cgListenToInforms(unsigned short code, void* data) override;
  // The policy texts and the class names of the own node's set: 0, or -1
  // after the out-of-memory box (the texts made so far stay).
  int cgGetPolicyInfo();
  // The description pairs of the class at index of the class names: 0 (an
  // index without a class leaves the list empty), or -1 after the
  // out-of-memory box, the list left empty.
  int cgGetMgmtClassInfo(unsigned short index);
  // One pair at the end of the list: 0, or 102 when it cannot be made.
  // An empty or null text shows as one blank.
  int AddStringLine(unsigned int labelMsg, const char* value);
  // The number through formatMsg, or the no-limit text (message 15942)
  // when noLimit is set and value equals noLimitValue.
  int AddNumLine(unsigned int labelMsg, unsigned int value, zqBool_t noLimit, unsigned int noLimitValue,
                 unsigned int formatMsg);

  MotifComponent* application;
  MotifComponent* hubView;
  Sess_o* session;
  int policyPool = -1;
  char* serverLine = nullptr;
  char* domainName = nullptr;
  char* policySetName = nullptr;
  char* activationLine = nullptr;
  char* defaultClassName = nullptr;
  LinkedList_t* classNames = nullptr;  // char*, in the policy object's order
  unsigned short defaultClassIndex = 0;
  LinkedList_t* pairs = nullptr;  // DcgPolicyPair*
  int pairPool = -1;
  DBaseWindow* policyWindow = nullptr;

 private:
  int open();
  int close();
  int outOfMemory();
  void dropPolicyTexts();
  void dropPairs();
  char* keep(const char* text);

  // The window closed by its own button: deleted with the controller,
  // after the callback that closed it has returned.
  DBaseWindow* closedWindow = nullptr;
};
