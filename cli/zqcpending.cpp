// The entries of the commands this program does not carry yet. Each says
// so and fails, so that no script takes a missing command for a success;
// a command's own file replaces its entry here.
#include "zqccmds.h"

#include "cmdtable.h"
#include "nls.h"
#include "zqvccb.h"

namespace {

constexpr unsigned kMsgNotAvailable = 1821;

int notAvailable(const char* command) {
  nlfprintf(stderr, kMsgNotAvailable, command);
  return ZQC_RC_NOT_AVAILABLE;
}

}  // namespace


int zqcRunScheduler(zqvcCB_t*) { return notAvailable("SCHEDULE"); }
int zqcQuerySchedules(Sess_o*) { return notAvailable("QUERY SCHEDULE"); }
int zqcCurrentSchedule(SchedObj*, char*, size_t, nfDate*) { return 1; }
void zqcEndScheduler(SchedObj*) {}
