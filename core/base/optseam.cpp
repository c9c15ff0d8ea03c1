// Holders of the early option values until the option object takes them over.
#include "optseam.h"

#include <string>

namespace {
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
}  // namespace

int optSeamPresent(void) { return present; }
void optSeamSetPresent(int p) { present = p; }
int optSeamClientType(void) { return clientType; }
void optSeamSetClientType(int t) { clientType = t; }
int optSeamDateFormat(void) { return dateFormat; }
void optSeamSetDateFormat(int v) { dateFormat = v; }
int optSeamTimeFormat(void) { return timeFormat; }
void optSeamSetTimeFormat(int v) { timeFormat = v; }
int optSeamNumberFormat(void) { return numberFormat; }
void optSeamSetNumberFormat(int v) { numberFormat = v; }
unsigned optSeamErrorLogRetention(void) { return retentionDays; }
int optSeamErrorLogDisposition(void) { return disposition; }
void optSeamSetErrorLogRetention(unsigned days, int d) {
  retentionDays = days;
  disposition = d;
}
const char* optSeamSchedLogName(void) { return schedLogName().c_str(); }
void optSeamSetSchedLogName(const char* name) { schedLogName() = name ? name : ""; }
