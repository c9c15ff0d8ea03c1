// The option values that the message layer, the logs and the trace read:
// through the option layer's readers while the program's option object
// exists, else the values kept below, which start as the options' defaults.
#include "optseam.h"

#include <string>

namespace {

optSeamReaders readers;

// The values without an object; the setters below write them then.
struct Kept {
  int dateFormat = 0;
  int timeFormat = 0;
  int numberFormat = 0;
  unsigned retentionDays = 10000;
  int disposition = 'D';
  std::string schedLogName = "zqvsched.log";
};

Kept& kept() {
  static Kept values;
  return values;
}

// The object's values count only while there is an object.
bool live() { return readers.present && readers.present(); }

}  // namespace

void optSeamSetReaders(const optSeamReaders* r) { readers = r ? *r : optSeamReaders{}; }

int optSeamPresent(void) { return readers.present ? readers.present() : 1; }

int optSeamReadClientType(int* type) {
  if (readers.clientType) return readers.clientType(type);
  if (type) *type = 0;
  return 0;
}
int optSeamClientType(void) {
  int kind = 0;
  return optSeamReadClientType(&kind) == 0 ? kind : 0;
}

int optSeamDateFormat(void) { return live() && readers.dateFormat ? readers.dateFormat() : kept().dateFormat; }
void optSeamSetDateFormat(int v) {
  if (live() && readers.setDateFormat) readers.setDateFormat(v);
  else kept().dateFormat = v;
}
int optSeamTimeFormat(void) { return live() && readers.timeFormat ? readers.timeFormat() : kept().timeFormat; }
void optSeamSetTimeFormat(int v) {
  if (live() && readers.setTimeFormat) readers.setTimeFormat(v);
  else kept().timeFormat = v;
}
int optSeamNumberFormat(void) {
  return live() && readers.numberFormat ? readers.numberFormat() : kept().numberFormat;
}
void optSeamSetNumberFormat(int v) {
  if (live() && readers.setNumberFormat) readers.setNumberFormat(v);
  else kept().numberFormat = v;
}

unsigned optSeamErrorLogRetention(void) {
  return live() && readers.errorLogRetention ? readers.errorLogRetention() : kept().retentionDays;
}
int optSeamErrorLogDisposition(void) {
  return live() && readers.errorLogDisposition ? readers.errorLogDisposition() : kept().disposition;
}
void optSeamSetErrorLogRetention(unsigned days, int d) {
  if (live() && readers.setErrorLogRetention) {
    readers.setErrorLogRetention(days, d);
    return;
  }
  kept().retentionDays = days;
  kept().disposition = d;
}

const char* optSeamSchedLogName(void) {
  return live() && readers.schedLogName ? readers.schedLogName() : kept().schedLogName.c_str();
}
void optSeamSetSchedLogName(const char* name) {
  if (live() && readers.setSchedLogName) readers.setSchedLogName(name);
  else kept().schedLogName = name ? name : "";
}
