// The base of every controller: it receives informs and knows the
// controller that made it, to which it sends its closing code.
#pragma once

class DcgBaseController {
 public:
  explicit DcgBaseController(DcgBaseController* parent = nullptr) : parentController(parent) {}
  virtual ~DcgBaseController() = default;
  DcgBaseController(const DcgBaseController&) = delete;
  DcgBaseController& operator=(const DcgBaseController&) = delete;

  // Handles one inform; the base does nothing and returns 0.
  virtual int cgListenToInforms(unsigned short code, void* data) {
    (void)code;
    (void)data;
    return 0;
  }

  DcgBaseController* cgGetParent() const { return parentController; }

 protected:
  DcgBaseController* parentController;
};
