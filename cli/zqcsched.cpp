// The SCHEDULE command: the scheduler made for the command, run, released.
#include <cstdio>
#include <cstring>

#include "nls.h"
#include "schedobj.h"
#include "zqccmds.h"
#include "zqcdriver.h"
#include "zqtypes.h"
#include "zqvccb.h"

namespace {

constexpr unsigned kMsgNoMemory = 1075;

// Adapter for the callback given to new_SchedObj: its first argument is ignored, which is why
// zqcRunScheduler can pass nullptr there.
int runLine(void*, char* commandLine) { return schCallBack(commandLine); }

void scheduleMode(int on) {
  if (NlsGlobalObject* g = getNlsGlobalObjectHandle()) g->scheduleMode = on;
}

}  // namespace

// QUERY SCHEDULE lists through the scheduler's own lister.
int zqcQuerySchedules(Sess_o* session) { return QuerySchedules(session); }

int zqcRunScheduler(zqvcCB_t* cb) {
  SchedObj* s = new_SchedObj(cb->session, runLine, nullptr, cb->sleepCallback, cb->sleepCallbackArgument);
  if (!s) {
    nlfprintf(stderr, kMsgNoMemory);
    return RC_NO_MEMORY;
  }
  // The control block holds the scheduler only while it exists: it is set before InitScheduler
  // runs and cleared before the delete, so nothing reading it finds a freed object.
  cb->scheduler = s;
  scheduleMode(1);
  s->InitScheduler(s);
  if (cb->operandCount > 0 && cb->operands[0] && cb->operands[0][0]) s->UseExternalTimer(s, cb->operands[0]);
  int rc = s->Scheduler(s);
  scheduleMode(0);
  cb->scheduler = nullptr;
  delete_SchedObj(s);
  return rc;
}

// Returns 0 with the name cut to nameSize and terminated, or 1 with name and start untouched.
// start may be null.
int zqcCurrentSchedule(SchedObj* scheduler, char* name, size_t nameSize, nfDate* start) {
  if (!scheduler || !name || nameSize == 0) return 1;
  const cuSchedEvent_t* e = scheduler->GetCurrentSchedule(scheduler);
  if (!e || e->nameLength <= 0) return 1;
  std::snprintf(name, nameSize, "%s", e->name);
  if (start) *start = e->start;
  return 0;
}

// Frees the scheduler, so the caller's pointer is dead afterwards; the control block's copy is not
// cleared here.
void zqcEndScheduler(SchedObj* scheduler) {
  scheduleMode(0);
  delete_SchedObj(scheduler);
}
