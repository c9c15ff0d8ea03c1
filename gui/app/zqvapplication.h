// The graphical client's application object: the toolkit's application
// with the preferences store and the root controller, the application
// commands of the main window, and the program's way out.
#pragma once

#include "motifapplication.h"

class DcgApplicationController;
class DcgBaseDataServer;

// The top-level widget that SwitchProcess redraws; null until the
// application object exists.
extern Widget applicationBaseWidget;

// Application commands of the main window.
enum : int { APP_CMD_BACKUP = 2001, APP_CMD_PREFERENCES = 2011, APP_CMD_PASSWORD = 2021 };

class DZqvApplication : public MotifApplication {
 public:
  // Opens the display (the toolkit removes its own arguments), reads the
  // preferences and installs the message texts for the toolkit's labels.
  DZqvApplication(int* argc, char** argv);
  // Writes the preferences when they changed.
  ~DZqvApplication() override;

  virtual void RegisterClasses() {}
  virtual void SetUpMenus() {}
  // Makes the root controller and runs the start-up sequence: 0 when the
  // event loop may begin, else the sign-on's return code.
  virtual int StartUp();
  // One application command; always 1.
  virtual int ObeyCommand(int command, void* data);
  virtual void DoQuit() {}

  // The shut-down sequence, then exit(status). The preferences are not
  // written on this path.
  [[noreturn]] void ciExitApplication(int status);

  DcgApplicationController* getController() { return controller; }
  DcgBaseDataServer* getDataServer() { return dataServer; }

 private:
  DcgBaseDataServer* dataServer = nullptr;
  DcgApplicationController* controller = nullptr;
  int argCount = 0;
  char** argVector = nullptr;
};

// The preferences file: $HOME/.tavorc when HOME has 1 to 1022 characters,
// else ".tavorc" in the current directory. out holds kPreferencesPathSize.
constexpr int kPreferencesPathSize = 1024;
void zqvPreferencesPath(char* out);
