// A value that the option layer refuses in an options file read at start
// opens the preferences error report with the file, token, line number,
// line and message, and the report runs until OK.

#include "windowfixture.h"

#include "appinitandcleanup.h"
#include "motiflabel.h"
#include "nls.h"
#include "optfiles.h"
#include "optobject.h"
#include "optrc.h"
#include "preferenceserror.h"
#include "rcmap.h"
#include "tempfiles.h"
#include "testshell.h"

namespace {

// Feeds the option layer a file with a bad value and checks the report that the resulting error
// opens. The reporting call does not return until the report is closed, so a timer callback armed
// beforehand runs inside it, copies the fields and presses the button. The callback gets no
// argument; it finds the test's record through a file-wide pointer, which must be set before the
// timer is armed and stay valid until the call returns.
struct ReportSeen {
  bool shown = false, modal = false;
  std::string title, file, token, lineNumber, line, message;
  int shells = 0;
};
ReportSeen* seen = nullptr;

void readAndClose(XtPointer, XtIntervalId*) {
  MotifApplication& a = zqgui::app();
  // A shell count above the one noted before the call means a new window, and the newest is last
  // in the array. An Xt timeout fires once, so the callback arms itself again until the report is
  // on screen.
  auto* r = a.shellCount > seen->shells ? dynamic_cast<DPreferencesError*>(a.shells[a.shellCount - 1]) : nullptr;
  if (!r || !zqgui::viewable(r->shellWidget())) {
    XtAppAddTimeOut(a.appContext, 30, readAndClose, nullptr);
    return;
  }
  seen->shown = true;
  char* t = nullptr;
  XtVaGetValues(r->shellWidget(), XtNtitle, &t, nullptr);
  seen->title = t ? t : "";
  seen->file = r->fileNameValue->getLabel();
  seen->token = r->tokenValue->getLabel();
  seen->lineNumber = zqgui::shownText(r->lineNumberValue->widget);
  seen->line = r->lineValue->getLabel();
  seen->message = r->messageValue->getLabel();
  unsigned char style = 0;
  XtVaGetValues(r->widget, XmNdialogStyle, &style, nullptr);
  seen->modal = style == XmDIALOG_FULL_APPLICATION_MODAL;
  // The press comes last because it ends the report whose fields are read above.
  zqgui::click(r->getActionArea()->buttons[0]->widget);
}

class PreferencesError : public wintest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    optionObjectP = new_optionObject(ctGUIBackup, nullptr);
    ASSERT_NE(optionObjectP, nullptr);
  }
  void TearDown() override {
    delete_optionObject(optionObjectP);
    optionObjectP = nullptr;
    WindowTest::TearDown();
  }
};

TEST_F(PreferencesError, ABadValueOnLineTwelveOpensTheReport) {
  apptest::TempDir tmp;
  const std::string path = tmp.file("zqv.opt");
  std::string text;
  for (int i = 1; i <= 11; ++i) text += "* comment " + std::to_string(i) + "\n";
  text += "COMPRESSION maybe\n";
  apptest::writeFile(path, text);

  optError* error = new_optError();
  ASSERT_NE(error, nullptr);
  char buffer[optPathSize];
  std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
  ASSERT_NE(optProcessOptions(optionObjectP, OPT_FILE_USER, buffer, SRC_FILE_LINE, error), 0);
  ASSERT_EQ(error->rc, OPT_RC_INVALID);
  // The expected message is looked up from the same return code, so the test does not fix its
  // wording; the check for an empty message below keeps two empty strings from passing as equal.
  char expected[kNlsMsgBufSize];
  nlsnprintf(expected, sizeof expected, static_cast<unsigned>(DpsRCMap::ciMap(error->rc)));

  ReportSeen r;
  r.shells = app.shellCount;
  seen = &r;
  XtAppAddTimeOut(app.appContext, 50, readAndClose, nullptr);
  EXPECT_EQ(DcgAppInitAndCleanup::cgReportOptionError(error), 0);
  seen = nullptr;
  delete_optError(error);

  ASSERT_TRUE(r.shown);
  EXPECT_TRUE(r.modal);
  EXPECT_EQ(r.title, "Preferences Error");
  EXPECT_EQ(r.file, path);
  EXPECT_EQ(r.token, "COMPRESSION");  // the option layer records the keyword
  EXPECT_EQ(r.lineNumber, "12");
  EXPECT_EQ(r.line, "COMPRESSION maybe");
  EXPECT_EQ(r.message, expected);
  EXPECT_FALSE(r.message.empty());
  // The report is gone once it returned.
  EXPECT_EQ(app.shellCount, r.shells);
}

}  // namespace
