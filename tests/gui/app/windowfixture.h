// The application core's windows under the test Xvfb: the core with the
// program's repository open, the test program's application object in
// gSoup[0], the repository as the toolkit's text lookup, and an in-memory
// preferences store behind the toolkit's store operations. Everything is
// given back in TearDown.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "guienv.h"
#include "heap.h"
#include "mapstore.h"
#include "messagebox.h"
#include "motifapplication.h"
#include "motifdialogshell.h"
#include "motifmessage.h"
#include "motifsimpledialog.h"
#include "motifstore.h"
#include "msgrepo.h"
#include "optseam.h"
#include "serversession.h"
#include "session.h"
#include "soup.h"
#include "xinput.h"

namespace wintest {

using zqgui::kMapOps;
using zqgui::Store;

class WindowTest : public ::testing::Test {
 protected:
  MotifApplication& app = zqgui::app();
  Store store;
  std::filesystem::path dir;
  std::string errLog;

  void SetUp() override {
    char tmpl[] = "/tmp/zqvwinXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    errLog = (dir / "zqverror.log").string();
    optSeamSetReaders(nullptr);
    ASSERT_EQ(nlinit(ZQ_BINARY_DIR "/zqcameng.txt", 50, errLog.c_str()), 0);
    gSoup[0] = &app;
    MotifSetStoreOps(&kMapOps);
    app.setBaseDataServer(&store);
    MotifMessageSetFunction(dUnxTextGetCB, &app);
  }
  void TearDown() override {
    zqgui::settle();
    MotifMessageSetFunction(nullptr, nullptr);
    app.setBaseDataServer(nullptr);
    MotifSetStoreOps(nullptr);
    gSoup[0] = nullptr;
    nlterm();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string errorLog() const {
    std::ifstream f(errLog);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

using servertest::endSession;

// The top-most dialog shell the application registered after `before`
// shells, once it is viewable; null while there is none.
inline MotifDialogShell* newestShell(int before) {
  MotifApplication& a = zqgui::app();
  if (a.shellCount <= before) return nullptr;
  auto* d = static_cast<MotifDialogShell*>(a.shells[a.shellCount - 1]);
  return zqgui::viewable(d->shellWidget()) ? d : nullptr;
}

// What a timer saw of a message box before it pressed one of its buttons.
struct BoxSeen {
  int press = 1;  // 1-based; 0 presses nothing
  int shells = 0;
  bool shown = false;
  std::string title, text;
  std::vector<std::string> buttons;
  int kind = 0;
  XtIntervalId timer = 0;
};

// The texts of the plain labels below w, one a line, in widget order.
std::string labelTexts(Widget w);

// The items of a Motif list, in their order.
std::vector<std::string> listItems(Widget list);

// Reads and presses the newest simple dialog once it is up.
void pressBoxWhenShown(XtPointer data, XtIntervalId*);

// Starts the timer that presses the next box.
inline void pressNextBox(BoxSeen& seen) {
  MotifApplication& a = zqgui::app();
  seen.shells = a.shellCount;
  seen.timer = XtAppAddTimeOut(a.appContext, 50, pressBoxWhenShown, &seen);
}

// Ends the timer when no box came.
inline void stopPressing(BoxSeen& seen) {
  if (seen.timer) XtRemoveTimeOut(seen.timer);
  seen.timer = 0;
}

}  // namespace wintest
