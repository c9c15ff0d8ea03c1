// zqvc that tells, as each restore, retrieve and archive delete returns,
// how many events it left in the session's cache (queued for the server's
// event log and not yet sent), in a line "[events left cached: N]" on
// standard output. The commands' entries are reached through the linker's
// wrapping; the count comes from the session's cache and flush slots,
// wrapped once start-up has made the session.
#include <cstdio>

#include "session.h"
#include "zqccmds.h"
#include "zqcdriver.h"
#include "zqvccb.h"

extern "C" {
int __real_ZqcRestore(Sess_o* s);
int __real_ZqcRetrieve(Sess_o* s);
int __real_ZqcDeleteArchive(Sess_o* s);
}

namespace {

int cached = 0;
int (*cacheEvent)(Sess_o*, unsigned char*) = nullptr;
int (*flushEvent)(Sess_o*) = nullptr;

int countedCache(Sess_o* s, unsigned char* verb) {
  ++cached;
  return cacheEvent(s, verb);
}

int countedFlush(Sess_o* s) {
  cached = 0;
  return flushEvent(s);
}

int told(int rc) {
  std::printf("[events left cached: %d]\n", cached);
  std::fflush(stdout);
  return rc;
}

}  // namespace

extern "C" {
int __wrap_ZqcRestore(Sess_o* s) { return told(__real_ZqcRestore(s)); }
int __wrap_ZqcRetrieve(Sess_o* s) { return told(__real_ZqcRetrieve(s)); }
int __wrap_ZqcDeleteArchive(Sess_o* s) { return told(__real_ZqcDeleteArchive(s)); }
}

int main(int argc, char** argv) {
  int rc = zqcInit(argc, argv);
  if (rc != 0) return rc;
  if (Sess_o* s = zqvcCB.session) {
    cacheEvent = s->sessCacheEvent;
    flushEvent = s->sessFlushEvent;
    s->sessCacheEvent = countedCache;
    s->sessFlushEvent = countedFlush;
  }
  return zqcLoop(argc, argv);
}
