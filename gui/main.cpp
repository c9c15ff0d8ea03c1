// zqv: the graphical backup and archive client.
#include "appinitandcleanup.h"
#include "heap.h"
#include "installwindows.h"
#include "soup.h"
#include "trace.h"
#include "unxsignals.h"
#include "zqvapplication.h"

static const char trSrcFile[] = "main.cpp";

int main(int argc, char** argv) {
  unxPreInitialize(&argc, &argv, CleanUp);
  zqCoreInit();
  // Before anything of gui/app can open a window.
  ciInstallWindowMakers();
  auto* app = new DZqvApplication(&argc, argv);
  gSoup[SOUP_APPLICATION] = app;
  unxCheckSignal();
  if (app->StartUp() == 0) {
    if (Trace[TR_GENERAL]) trPrintf(trSrcFile, __LINE__, "Signed on; entering the event loop.\n");
    app->Run();
    DcgAppInitAndCleanup::cgPrepareToExitApplication();
  }
  // A failed sign-on ends here too, without the shut-down sequence.
  delete app;
  gSoup[SOUP_APPLICATION] = nullptr;
  zqCoreCleanUp();
  return 0;
}
