// The command handlers the driver dispatches to. Each reads its operands
// and options from zqvcCB and reports its own errors; the result is the
// command's return code.
#pragma once

#include <cstddef>

#include "date.h"

struct Sess_o;
struct SchedObj;
struct zqvcCB_t;

// The return code of a command this program does not carry yet.
enum { ZQC_RC_NOT_AVAILABLE = 8 };

extern "C" {

int ZqcArchive(Sess_o* session);
int ZqcIncrBack(Sess_o* session);
int ZqcSelBack(Sess_o* session);
int ZqcRestore(Sess_o* session);
int ZqcRetrieve(Sess_o* session);
int ZqcDeleteArchive(Sess_o* session);
int ZqcQueryTop(void);
int ZqcDeleteTop(void);
int ZqcSetTop(void);
int ZqcCancelTop(void);
int ZqcRestartTop(void);
int Help(int mode);

// The SCHEDULE command once the stored password may be used and no loop
// is active: makes the scheduler, runs it and releases it.
int zqcRunScheduler(zqvcCB_t* cb);
// The name and start of the schedule the running scheduler works on:
// 0, or non-zero when there is none.
int zqcCurrentSchedule(SchedObj* scheduler, char* name, size_t nameSize, nfDate* start);
// Releases a scheduler that an abnormal end finds running.
void zqcEndScheduler(SchedObj* scheduler);
// The QUERY SCHEDULE listing of the scheduler: 0, or the failure to report.
int zqcQuerySchedules(Sess_o* session);

}
