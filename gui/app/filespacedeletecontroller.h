// The deletion of whole file spaces of this node on the server: a tree of
// the node's file spaces shown in the modal file space delete dialog, and,
// when its Delete button is pressed, one question and one deletion per
// marked file space.
//
// The application controller makes it for the main window's request,
// sends it 3600 and deletes it once that call has returned: the dialog
// runs to its end inside it.
#pragma once

#include "basecontroller.h"

struct Sess_o;
class DcgServerFileSystemTree;
class MotifComponent;

class DcgFilespaceDeleteController : public DcgBaseController {
 public:
  DcgFilespaceDeleteController(DcgBaseController* parent, MotifComponent* application, MotifComponent* mainView,
                               Sess_o* session);
  ~DcgFilespaceDeleteController() override;

  // 3600 shows the dialog, 3601 deletes what is marked; every code gives 0.
  int cgListenToInforms(unsigned short code, void* data) override;
  void cgDoFilespaceDelete();
  void cgPerformDelete();

  DcgServerFileSystemTree* cgGetTree() const { return tree; }

 private:
  MotifComponent* application;
  MotifComponent* mainView;
  Sess_o* session;
  DcgServerFileSystemTree* tree = nullptr;
};
