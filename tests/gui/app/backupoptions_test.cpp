// The backup options dialog driven by XTest from a timer inside its modal
// loop: what the locks and the compression box allow, and what OK and
// Cancel give back.
#include "windowfixture.h"

#include <Xm/PushB.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "backupoptionsdialog.h"
#include "baoptions.h"
#include "motifbutton.h"
#include "motifdialogboxactionarea.h"

namespace {

using Step = std::function<void(DBackupOptionsDialog*)>;

// Runs one step per tick once the dialog is up, so that each click is
// dispatched before the next step looks; gives up after 3 seconds.
struct Script {
  std::vector<Step> steps;
  // Index of the next step to run. Once it equals the number of steps, the script is finished.
  size_t next = 0;
  int shells = 0;
  // One is used up per tick while steps remain, whether or not the dialog was up: 60 ticks of 50
  // ms make the 3 seconds.
  int ticksLeft = 60;
  // Zero while no timeout is pending, which tells run whether there is one to remove.
  XtIntervalId timer = 0;
};

void tick(XtPointer data, XtIntervalId*) {
  auto* s = static_cast<Script*>(data);
  // The timeout now firing is spent, so its id must not be removed later.
  s->timer = 0;
  auto* d = dynamic_cast<DBackupOptionsDialog*>(wintest::newestShell(s->shells));
  if (d && s->next < s->steps.size()) s->steps[s->next++](d);
  // After the last step no new timeout is set. If the ticks run out first, the dialog is put into
  // its cancel state so that the modal loop ends and the test can report the steps left over.
  if (s->next < s->steps.size() && --s->ticksLeft > 0)
    s->timer = XtAppAddTimeOut(zqgui::app().appContext, 50, tick, s);
  else if (d && s->next < s->steps.size())
    d->state = DBackupOptionsDialog::kCancel;
}

// XtIsSensitive also takes the ancestors into account, so a box in a disabled parent counts as
// disabled.
bool sensitive(MotifComponent* c) { return XtIsSensitive(c->widget); }
bool checked(MotifToggleButton* b) { return b->getState() != 0; }

void press(DBackupOptionsDialog* d, const char* name) {
  MotifDialogBoxActionArea* area = d->getActionArea();
  for (int i = 0; i < area->getButtonCount(); i++)
    if (std::strcmp(XtName(area->buttons[i]->widget), name) == 0) zqgui::click(area->buttons[i]->widget);
}

class BackupOptions : public wintest::WindowTest {
 protected:
  // The dialog call blocks until it is answered, so the timer is started before it. A timeout
  // still pending afterwards is removed because it points at the script on this stack.
  int run(DciBackupOptionsDialogData* data, std::vector<Step> steps) {
    Script s;
    s.steps = std::move(steps);
    s.shells = app.shellCount;
    s.timer = XtAppAddTimeOut(app.appContext, 50, tick, &s);
    int rc = DBackupOptionsDialog::ciDoBackupOptions(data, &app);
    if (s.timer) XtRemoveTimeOut(s.timer);
    EXPECT_EQ(s.next, s.steps.size()) << "not every step ran";
    return rc;
  }
};

TEST_F(BackupOptions, ForcedOptionsStayAsTheServerSetThem) {
  struct Seen {
    bool compression, always, memory;
  };
  struct Case {
    uint32_t lock;
    Seen sensitiveAtStart;
    bool alwaysAfterUnchecking;  // sensitivity of compress always once compression was clicked
  } cases[] = {
      {0, {true, true, true}, false},
      {BA_LOCK_COMPRESSION, {false, true, true}, true},
      {BA_LOCK_COMPRESS_ALWAYS, {true, false, true}, false},
      {BA_LOCK_MEMORY_EFFICIENT, {true, true, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lock);
    // Compression and compress always start on, memory efficient starts off. One click on each
    // open box therefore turns compression from 1 to 0 and memory efficient from 0 to 1.
    DciBackupOptionsDialogData data{c.lock, 1, 1, 0};
    Seen start{};
    bool afterClick = false;
    int rc = run(&data, {
        [&](DBackupOptionsDialog* d) {
          start = {sensitive(d->compression), sensitive(d->compressAlways), sensitive(d->memoryEfficient)};
          zqgui::click(d->compression->widget);
          zqgui::click(d->memoryEfficient->widget);
        },
        [&](DBackupOptionsDialog* d) {
          afterClick = sensitive(d->compressAlways);
          press(d, "res1032");
        },
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(start.compression, c.sensitiveAtStart.compression);
    EXPECT_EQ(start.always, c.sensitiveAtStart.always);
    EXPECT_EQ(start.memory, c.sensitiveAtStart.memory);
    // With compression locked the click does nothing, so compression stays on and compress always
    // stays enabled. In the other cases compression goes off and compress always is disabled.
    EXPECT_EQ(afterClick, c.alwaysAfterUnchecking);
    // A locked box keeps its value; an open one took the click. Compress
    // always keeps its value, disabled or not.
    EXPECT_EQ(data.compression, (c.lock & BA_LOCK_COMPRESSION) ? 1 : 0);
    EXPECT_EQ(data.memoryEfficient, (c.lock & BA_LOCK_MEMORY_EFFICIENT) ? 0 : 1);
    EXPECT_EQ(data.compressAlways, 1);
    EXPECT_EQ(data.lockMask, c.lock);
  }
}

TEST_F(BackupOptions, CompressAlwaysFollowsCompressionAndCancelChangesNothing) {
  DciBackupOptionsDialogData data{0, 0, 0, 1};
  // Each flag starts as the opposite of what is expected, so a step that did not run shows up as a
  // failure.
  bool before = true, after = false, back = true;
  int rc = run(&data, {
      [&](DBackupOptionsDialog* d) {
        before = sensitive(d->compressAlways);
        zqgui::click(d->compression->widget);
      },
      [&](DBackupOptionsDialog* d) {
        after = sensitive(d->compressAlways);
        EXPECT_TRUE(checked(d->compression));
        // This click can only work now that compression is on and has enabled the box.
        zqgui::click(d->compressAlways->widget);
        zqgui::click(d->memoryEfficient->widget);
      },
      [&](DBackupOptionsDialog* d) {
        EXPECT_TRUE(checked(d->compressAlways));
        zqgui::click(d->compression->widget);
      },
      [&](DBackupOptionsDialog* d) {
        back = sensitive(d->compressAlways);
        press(d, "res1033");
      },
  });
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
  EXPECT_FALSE(back);
  // Cancel returns 101 where OK returned 0.
  EXPECT_EQ(rc, 101);
  EXPECT_EQ(data.compression, 0);
  // At Cancel the dialog showed compress always on and memory efficient off, so the old 0 and 1
  // prove that nothing was copied back. Compression was clicked twice and would read 0 either way.
  EXPECT_EQ(data.compressAlways, 0);
  EXPECT_EQ(data.memoryEfficient, 1);
}

}  // namespace
