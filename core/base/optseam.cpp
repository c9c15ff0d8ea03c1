// The option values that the message layer, the logs and the trace read:
// through the option layer's readers while the program's option object
// exists, else from the holders below, which also give the defaults.
#include "optseam.h"

#include <string>

namespace {

optSeamReaders readers;

int present = 1;
int clientType = 0;
int dateFormat = 0;
int timeFormat = 0;
int numberFormat = 0;
unsigned retentionDays = 10000;
int disposition = 'D';
std::string& schedLogName() {
  static std::string name = "zqvsched.log";
  return name;
}

// The object's values count only while there is an object.
bool live() { return readers.present && readers.present(); }

}  // namespace

void optSeamSetReaders(const optSeamReaders* r) { readers = r ? *r : optSeamReaders{}; }

int optSeamPresent(void) { return readers.present ? readers.present() : present; }
void optSeamSetPresent(int p) { present = p; }

int optSeamReadClientType(int* type) {
  if (readers.clientType) return readers.clientType(type);
  if (type) *type = clientType;
  return 0;
}
int optSeamClientType(void) {
  int kind = clientType;
  return optSeamReadClientType(&kind) == 0 ? kind : clientType;
}
void optSeamSetClientType(int t) { clientType = t; }

int optSeamDateFormat(void) { return live() && readers.dateFormat ? readers.dateFormat() : dateFormat; }
void optSeamSetDateFormat(int v) {
  if (live() && readers.setDateFormat) readers.setDateFormat(v);
  else dateFormat = v;
}
int optSeamTimeFormat(void) { return live() && readers.timeFormat ? readers.timeFormat() : timeFormat; }
void optSeamSetTimeFormat(int v) {
  if (live() && readers.setTimeFormat) readers.setTimeFormat(v);
  else timeFormat = v;
}
int optSeamNumberFormat(void) { return live() && readers.numberFormat ? readers.numberFormat() : numberFormat; }
void optSeamSetNumberFormat(int v) {
  if (live() && readers.setNumberFormat) readers.setNumberFormat(v);
  else numberFormat = v;
}

unsigned optSeamErrorLogRetention(void) {
  return live() && readers.errorLogRetention ? readers.errorLogRetention() : retentionDays;
}
int optSeamErrorLogDisposition(void) {
  return live() && readers.errorLogDisposition ? readers.errorLogDisposition() : disposition;
}
void optSeamSetErrorLogRetention(unsigned days, int d) {
  if (live() && readers.setErrorLogRetention) {
    readers.setErrorLogRetention(days, d);
    return;
  }
  retentionDays = days;
  disposition = d;
}

const char* optSeamSchedLogName(void) {
  return live() && readers.schedLogName ? readers.schedLogName() : schedLogName().c_str();
}
void optSeamSetSchedLogName(const char* name) {
  if (live() && readers.setSchedLogName) readers.setSchedLogName(name);
  else schedLogName() = name ? name : "";
}
