// The preferences notebook: six pages (general settings and the error log,
// scheduler and the schedule log, backup, communication, restore, national
// language) that show what the option files hold now and write what the
// user changed, each option into the file that holds it. Options that the
// server forces, that belong to another platform or whose file cannot be
// written are greyed out. The running client keeps its own values; the
// new ones take effect when the option files are read again.
//
// A save that fails (a value the file's syntax or the option layer refuses,
// a file that cannot be written) changes neither file: its message is shown
// and the dialog stays open with the values as typed.
#pragma once

#include <X11/Intrinsic.h>

#include "basewindow.h"
#include "optioncommon.h"

class MotifArrowedInt;
class MotifBorderLineForm;
class MotifComponent;
class MotifFileWithSelectionButton;
class MotifIntField;
class MotifLabel;
class MotifLineForm;
class MotifNoteBook;
class MotifOptionMenu;
class MotifRadioBox;
class MotifTextLine;
class MotifToggleButton;

class DPreferencesDialog : public DBaseWindow {
 public:
  enum { kPageGeneral, kPageScheduler, kPageBackup, kPageCommunication, kPageRestore, kPageNLS, kPages };
  enum { kNoProtocol = OPT_PROTOCOLS };

  // Builds the dialog on parent, which is also the application, makes it
  // application modal and shows it. It lives until OK or Cancel, which
  // delete it once their callback has returned.
  static DPreferencesDialog* CreatePreferencesDialog(MotifComponent* parent);
  static void ciDeletePreferencesDialog(DPreferencesDialog* dialog);

  DPreferencesDialog(MotifComponent* parent, MotifApplication* application);
  ~DPreferencesDialog() override;

  void addPageGeneral(int page);
  void addPageScheduler(int page);
  void addPageBackup(int page);
  void addPageCommunication(int page);
  void addPageRestore(int page);
  void addPageNLS(int page);

  void setSensitivity();
  void getValuesFromWidgets();
  void setValuesToWidgets();
  void restoreRadioBox();
  void scheduleRadioBox();
  void communicationRadioBox();

  static void ok_cb(Widget, void* self, void*);
  static void cancel_cb(Widget, void* self, void*);
  static void apply_cb(Widget, void* self, void*);
  static void restore_exist_radio_box_cb(Widget, void* self, void*);
  static void schedule_radio_box_cb(Widget, void* self, void*);
  static void communication_radio_box_cb(Widget, void* self, void*);

  // Null when the option files could not be read: the dialog then has no
  // pages and only Cancel.
  optCommonGuiData* getRecord() const { return record; }
  optionCommonClass* getOptions() const { return options; }

  MotifApplication* app;
  MotifNoteBook* notebook = nullptr;

  // General
  MotifTextLine* nodeName = nullptr;
  MotifLabel* nodeNameLabel = nullptr;
  MotifToggleButton* promptBeforeMount = nullptr;
  MotifFileWithSelectionButton* bookReader = nullptr;
  MotifIntField* kbPerTxn = nullptr;
  MotifLabel* kbPerTxnLabel = nullptr;
  // A log's group: the general page's error log and the scheduler's.
  struct LogControls {
    MotifFileWithSelectionButton* name = nullptr;
    MotifToggleButton* prune = nullptr;
    MotifArrowedInt* days = nullptr;
    MotifLabel* daysBefore = nullptr;
    MotifLabel* daysAfter = nullptr;
    MotifToggleButton* save = nullptr;
  } errorLog, schedLog;
  // Scheduler
  MotifRadioBox* schedMode = nullptr;
  MotifLineForm* pollingGroup = nullptr;
  MotifLineForm* promptedGroup = nullptr;
  MotifArrowedInt* queryHours = nullptr;
  MotifTextLine* tcpClientAddress = nullptr;
  MotifIntField* tcpClientPort = nullptr;
  MotifIntField* retryPeriod = nullptr;
  MotifLabel* retryPeriodLabel = nullptr;
  MotifIntField* cmdRetries = nullptr;
  MotifLabel* cmdRetriesLabel = nullptr;
  MotifTextLine* postSchedCmd = nullptr;
  MotifLabel* postSchedCmdLabel = nullptr;
  MotifTextLine* preSchedCmd = nullptr;
  MotifLabel* preSchedCmdLabel = nullptr;
  // Backup
  MotifToggleButton* compress = nullptr;
  MotifToggleButton* compressAlways = nullptr;
  MotifToggleButton* memoryEfficient = nullptr;
  MotifArrowedInt* changingRetries = nullptr;
  MotifLabel* changingRetriesLabel = nullptr;
  // Communication
  MotifRadioBox* protocolBox = nullptr;
  int buttonProtocol[OPT_PROTOCOLS] = {};  // the protocol each button stands for
  int buttonCount = 0;
  MotifComponent* protocolGroup[OPT_PROTOCOLS] = {};  // the settings of a protocol
  MotifIntField* restartDuration = nullptr;
  MotifIntField* restartInterval = nullptr;
  MotifToggleButton* largeBuffers = nullptr;
  MotifBorderLineForm* tcpGroup = nullptr;
  MotifIntField* tcpBuffSize = nullptr;
  MotifIntField* tcpPort = nullptr;
  MotifTextLine* tcpServerAddress = nullptr;
  MotifIntField* tcpWindowSize = nullptr;
  MotifToggleButton* tcpNoDelay = nullptr;
  MotifBorderLineForm* snaGroup = nullptr;
  MotifIntField* cpicBufferSize = nullptr;
  MotifTextLine* cpicModeName = nullptr;
  MotifTextLine* symbolicDestination = nullptr;
  MotifTextLine* tpName = nullptr;
  MotifTextLine* partnerLuName = nullptr;
  // Restore
  MotifRadioBox* replaceBox = nullptr;
  MotifToggleButton* replaceReadOnly = nullptr;
  // NLS
  MotifOptionMenu* language = nullptr;
  MotifOptionMenu* numberFormat = nullptr;
  MotifOptionMenu* dateFormat = nullptr;
  MotifOptionMenu* timeFormat = nullptr;

 private:
  // Writes the record's changes: true when saved; else the failure's
  // message was shown and the dialog stays as it is.
  bool save();
  void showFailure();
  void closeLater();
  static void deleteNow(XtPointer self, XtIntervalId*);

  optionCommonClass* options = nullptr;
  optCommonGuiData* record = nullptr;
  XtIntervalId deleteTimer = 0;
};
