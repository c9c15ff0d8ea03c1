// The controller of archiving by tree: the archive selection window over
// the local file tree of operation kind archive, the progress window, the
// failed-objects window and the statistics, as the backup controller has
// them; its own are the archive options (the description with the list of
// descriptions already on the server, deleting the archived files, and a
// management class that overrides the binding of the archived files).
// Each marked node becomes a selective request (a BackupSpec) of kind
// archive.
//
// The application controller makes it for the archive window (3400) and
// deletes it after 3007.
#pragma once

#include "archiveoptions.h"
#include "backupcontroller.h"

class DArchiveSelectionBase;

extern const DcgRunProfile kArchiveRunProfile;

class DcgArchiveController : public DcgBackupController {
 public:
  DcgArchiveController(DcgBaseController* parent, MotifComponent* application, MotifComponent* mainView,
                       Sess_o* session);
  ~DcgArchiveController() override;

  // Informs as the backup controller answers them, with 3400 to open (0
  // when shown, else the code for which the window closes again), 3401 to
  // archive the selection and 3402 to close.
  void cgPerformBackupBasedOnTree() override { cgPerformArchiveBasedOnTree(); }
  void cgSetDefaultOptions();
  // The management class menu's texts; null when it cannot be made.
  LinkedList_t* cgGenerateMCList();
  // The class name of a menu row ("DEFAULT" for the default class's).
  const char* cgMapMCMenu(unsigned short index);
  int cgPrepareArchiveTree() { return cgPrepareBackupTree(); }
  void cgPerformArchiveBasedOnTree();

  const DcgArOptions& cgGetArchiveOptions() const { return arOptions; }

 protected:
  DBackupSelectionBase* cgMakeWindow() override;
  int cgInitializeWindow() override;
  void cgCompleteSpec(BackupSpec& spec) override;

 private:
  DArchiveSelectionBase* archiveWindow() const;

  DcgArOptions arOptions{};
  DcgArClassMenu classMenu;
  // What the run in progress gives each node's request.
  char runDescription[sizeof(DcgArOptions::description)] = "";
  int runDeleteFiles = 0;
};
