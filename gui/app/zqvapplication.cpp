// The application object of the graphical client.
#include "zqvapplication.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "aboutdialog.h"
#include "appinitandcleanup.h"
#include "applicationcontroller.h"
#include "basedataserver.h"
#include "cursor.h"
#include "informcodes.h"
#include "messagebox.h"
#include "motifmessage.h"
#include "motifstore.h"
#include "preferencesdialog.h"
#include "rcmap.h"
#include "unxsignals.h"

// Set near the end of the constructor and cleared in the destructor; SwitchProcess tests it and
// skips redrawing while it is null.
Widget applicationBaseWidget = nullptr;

void zqvPreferencesPath(char* out) {
  static const char kName[] = ".tavorc";
  // Terminated first, so that the strlen below has a valid string when no directory is written.
  out[0] = '\0';
  const char* home = std::getenv("HOME");
  size_t len = home ? std::strlen(home) : 0;
  if (len >= 1 && len <= kPreferencesPathSize - 2) std::snprintf(out, kPreferencesPathSize, "%s/", home);
  size_t used = std::strlen(out);
  std::snprintf(out + used, kPreferencesPathSize - used, "%s", kName);
}

DZqvApplication::DZqvApplication(int* argc, char** argv) : MotifApplication(argc, argv, "TAVO") {
  argVector = argv;
  // Taken after the base constructor has run, so the count reflects what the toolkit left of the
  // arguments.
  argCount = *argc;
  // Called during construction, so these two virtual calls run this class's versions even when a
  // derived class overrides them.
  RegisterClasses();
  SetUpMenus();
  char path[kPreferencesPathSize];
  zqvPreferencesPath(path);
  dataServer = new DcgBaseDataServer(path);
  MotifSetStoreOps(DcgBaseDataServer::toolkitOps());
  setBaseDataServer(dataServer);
  MotifMessageSetFunction(dUnxTextGetCB, this);
  applicationBaseWidget = topLevel;
  unxWatchSignals(appContext);
}

// The controller goes first, while the data server still exists; the data is saved before its
// server is deleted.
DZqvApplication::~DZqvApplication() {
  delete controller;
  controller = nullptr;
  if (dataServer) dataServer->saveAllData();
  delete dataServer;
  dataServer = nullptr;
  setBaseDataServer(nullptr);
  MotifSetStoreOps(nullptr);
  applicationBaseWidget = nullptr;
}

int DZqvApplication::StartUp() {
  controller = new DcgApplicationController(this);
  int rc = DcgAppInitAndCleanup::cgInitializeApplication(argCount, argVector, nullptr);
  if (rc != 0) return rc;
  // Sent only after a successful initialization. On failure the controller stays allocated until
  // the destructor.
  controller->cgListenToInforms(INF_START, this);
  return 0;
}

int DZqvApplication::ObeyCommand(int command, void*) {
  switch (command) {
    case APP_CMD_BACKUP:
      // Before StartUp there is no controller, and the command is ignored.
      if (controller) controller->cgListenToInforms(INF_OPEN_BACKUP, this);
      break;
    case APP_CMD_PREFERENCES:
      DPreferencesDialog::CreatePreferencesDialog(this);
      break;
    case APP_CMD_PASSWORD:
      if (controller) controller->cgListenToInforms(INF_CHANGE_PASSWORD, this);
      break;
    default: break;
  }
  return 1;
}

void DZqvApplication::ciExitApplication(int status) {
  DcgAppInitAndCleanup::cgPrepareToExitApplication();
  // std::exit does not destroy objects made with new, such as main's application object, so the
  // saving destructor is skipped.
  std::exit(status);
}
