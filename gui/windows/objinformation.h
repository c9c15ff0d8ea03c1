// The information window of the selection windows and the find results:
// the name, kind, size, path, times, backup or archive date, management
// class, owner and group of one tree node, with a picture of its kind. It
// is made once, hidden by its close button and refilled by ciSetData.
#pragma once

#include "basewindow.h"

class DcgFileSystemTree;
class DcgObjectInformation;
class MotifIcon;
class MotifLabel;
struct DcgBaseNode;

class DObjInformation : public DBaseWindow {
 public:
  static constexpr int kCaptions = 10, kValues = 11;
  static constexpr int kNameRoom = 256, kTimeRoom = 100;
  using SelectionCallback = void (*)(void* data, DcgBaseNode* node, int state);

  DObjInformation(MotifComponent* parent, DcgFileSystemTree* tree);
  ~DObjInformation() override = default;

  // Made under parent for the owner window and shown; null when it cannot
  // be made. CreateObjInformation only makes it.
  static DObjInformation* ciCreateObjInformation(MotifComponent* parent, DBaseWindow* owner,
                                                 DcgFileSystemTree* tree);
  static DObjInformation* CreateObjInformation(MotifComponent* parent, DcgFileSystemTree* tree);

  // Shows the node (null: nothing) of item in tree.
  void ciSetData(DcgBaseNode* node, void* item, DcgFileSystemTree* tree);
  void setSelectionCallback(SelectionCallback cb, void* data);
  void ChangeSelectState();
  void ClearFields() { volume = 0; }
  void CloseButton() { unmanage(); }

  static void selected_button_cb(Widget, void* self, void*);
  static void close_button_cb(Widget, void* self, void*);

  DBaseWindow* ownerWindow = nullptr;
  MotifLabel* captions[kCaptions] = {};  // rows 1 to 10
  MotifLabel* values[kValues] = {};      // rows 0 to 10
  MotifIcon* picture = nullptr;
  const char* nameShown = "-";
  int volume = 0;
  char ownerText[kNameRoom] = "-";
  char groupText[kNameRoom] = "-";
  char changeText[kTimeRoom] = "-";
  DcgBaseNode* nodeShown = nullptr;
  SelectionCallback selectionCallback = nullptr;
  void* selectionData = nullptr;

 private:
  void setFields(const DcgObjectInformation& info);
};
