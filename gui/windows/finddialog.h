// The find dialog of the selection windows: files described by a name
// pattern, a size, modification and access dates, the backup or archive
// date of a server tree, and, where the password file may be used or the
// window archives, by owner, group and object type. Filter applies the
// criteria to the window's views; Search walks the tree below a start
// directory with a progress window and lists the matches in the find
// results window. The criteria live in the tree's filter engine (Filter)
// and in a second engine over the same tree (Search); the start directory
// is kept per operation in the preferences ("FindStartPath.<operation>").
#pragma once

#include "basewindow.h"
#include "date.h"
#include "zqtypes.h"

class DcgFilterEngine;
class DFindResults;
class DHierArrayView;
class MotifButton;
class MotifIntField;
class MotifLabel;
class MotifLineForm;
class MotifOptionMenu;
class MotifTextLine;

// One date criterion of the dialog.
struct DDateSpec {
  static constexpr int kLabelRoom = 41;  // 40 characters
  unsigned char mode = 1;
  nfDate from{};
  nfDate to{};
  char label[kLabelRoom] = {};
  MotifLabel* labelWidget = nullptr;
};

// The modal dialog that edits a criterion and its two dates (from, to);
// 0 whether the user chose OK or Cancel (which changes nothing).
using DFindDateDialog = int (*)(MotifComponent* parent, nfDate* dates, char* label, unsigned char* criterion);

class DFindDialog : public DBaseWindow {
 public:
  static constexpr int kDirRoom = 1024;  // 1023 characters
  static constexpr int kTextRoom = 256;  // pattern, owner and group: 255

  DFindDialog(MotifComponent* parent, DcgFilterEngine* engine);
  // Deletes the results window, the search engine and a progress window.
  ~DFindDialog() override;

  // Made for the owner window over its tree's filter engine, and shown.
  static DFindDialog* ciCreateFindDialog(MotifComponent* parent, DBaseWindow* owner, DcgFilterEngine* engine);
  // The tree view whose file list is refilled after a filter and that the
  // results window redraws with its own.
  void ciSetDirListbox(DHierArrayView* view, unsigned int number);
  // With a handle: it becomes the start node and the field shows its path;
  // without: the directory kept for this operation, else the current one.
  void ciSetStartNode(void* handle);
  // 4100 from the results window goes on to the owner window.
  void ciListenToInforms(unsigned short code, void* data) override;
  // The date dialog of the date buttons; null puts the default back.
  static void ciSetDateDialog(DFindDateDialog dialog);

  // The walk of a search from the engine's start node, with the progress
  // window shown and its Stop button: the engine's code.
  int ciRunSearch(DcgFilterEngine* engine);
  // The buttons' work: 0 or the engine's code (104 nothing found).
  int HandleSearchButton();
  int HandleFilterButton();
  void HandleSetDateButton(DDateSpec* spec);
  // The fields from the search engine (once made), else the filter engine.
  void ciGetInitialSettings();
  // The fields into the engine.
  void ciPutSettings(DcgFilterEngine* engine);
  // The start node named by the field, now the start node of both
  // engines; null when none is found.
  void* ciGetStartNode(DcgFilterEngine* engine);
  // The criterion as a text of its mode and dates (room 512 bytes).
  static void DateToString(const DDateSpec* spec, char* out);
  // The progress routine of the search: TRUE to go on.
  static zqBool_t SearchActivityCb(char* directory, unsigned examined, unsigned matched, void* dialog);
  // A minus sign gives 0; twenty digits or more the largest size.
  static void SizeAdjustCb(char* text, void* data);

  static void SearchButtonCb(Widget, void* self, void*);
  static void FilterButtonCb(Widget, void* self, void*);
  static void CancelButtonCb(Widget, void* self, void*);
  static void SetModDateCb(Widget, void* self, void*);
  static void SetAccDateCb(Widget, void* self, void*);
  static void SetInsDateCb(Widget, void* self, void*);
  static void StopActivityCb(Widget, void* self, void*);

  DBaseWindow* ownerWindow = nullptr;
  MotifComponent* parentComponent = nullptr;
  DcgFilterEngine* filterEngine;
  DcgFilterEngine* searchEngine = nullptr;
  DFindResults* resultsWindow = nullptr;
  DHierArrayView* dirTreeView = nullptr;
  unsigned int dirTreeNumber = 0;
  DDateSpec modDate, accDate, insDate;
  zqBool_t extended = 0;
  zqBool_t busy = 0;
  zqBool_t continueSearch = 0;
  DBaseWindow* progressWindow = nullptr;
  MotifLabel* progressLabels[3] = {};
  MotifTextLine* startDirField = nullptr;
  MotifOptionMenu* nameMenu = nullptr;
  MotifTextLine* patternField = nullptr;
  MotifOptionMenu* sizeMenu = nullptr;
  MotifIntField* sizeField = nullptr;
  MotifTextLine* ownerField = nullptr;
  MotifTextLine* groupField = nullptr;
  MotifOptionMenu* typeMenu = nullptr;
  int operation = 0;

 private:
  MotifLineForm* addRow(MotifLineForm* block, const char* name, const char* caption);
  void addDateRow(MotifLineForm* block, const char* name, DDateSpec* spec, MotifCallback cb);
  void showDate(DDateSpec* spec);
  void saveStartDirectory();
  void startDirKey(char* out, int room) const;
  void showProgress();
  void endProgress();
  void progress(const char* directory, unsigned examined, unsigned matched);

  MotifLabel* captionLabels[10] = {};
  int captionCount = 0;
  long long lastShown = 0;  // when the progress labels were last drawn, ms
};
