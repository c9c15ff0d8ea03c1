// The option values that the message layer, the logs and the trace read.
//
// They live in the program's option object.  The foundation sits below the
// option layer, so it reaches the object through weak references: in a
// program that links the option layer they find the object (and the values
// are read from and written to its block); in one that does not, or before
// the object exists, the holders below keep the values.
#include "optseam.h"

#include <cstring>
#include <string>

#include "../options/clientoptions.h"

struct optionObject;

optionObject* optGetThreadOptionObjectP(void) __attribute__((weak));
clientOptions* optGetThreadOptionP(void) __attribute__((weak));
int optGetClientType(optionObject* obj, int* kind) __attribute__((weak));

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

bool optionLayerLinked() { return optGetThreadOptionObjectP != nullptr; }

optionObject* object() {
  return optGetThreadOptionObjectP ? optGetThreadOptionObjectP() : nullptr;
}

clientOptions* block() {
  return optGetThreadOptionP ? optGetThreadOptionP() : nullptr;
}
}  // namespace

int optSeamPresent(void) {
  if (optionLayerLinked()) return object() != nullptr;
  return present;
}
void optSeamSetPresent(int p) { present = p; }

int optSeamClientType(void) {
  int kind = 0;
  if (optionObject* o = object(); o && optGetClientType && optGetClientType(o, &kind) == 0)
    return kind;
  return clientType;
}
void optSeamSetClientType(int t) { clientType = t; }

int optSeamDateFormat(void) {
  clientOptions* b = block();
  return b ? b->date_format : dateFormat;
}
void optSeamSetDateFormat(int v) {
  if (clientOptions* b = block()) b->date_format = v;
  else dateFormat = v;
}
int optSeamTimeFormat(void) {
  clientOptions* b = block();
  return b ? b->time_format : timeFormat;
}
void optSeamSetTimeFormat(int v) {
  if (clientOptions* b = block()) b->time_format = v;
  else timeFormat = v;
}
int optSeamNumberFormat(void) {
  clientOptions* b = block();
  return b ? b->number_format : numberFormat;
}
void optSeamSetNumberFormat(int v) {
  if (clientOptions* b = block()) b->number_format = v;
  else numberFormat = v;
}

unsigned optSeamErrorLogRetention(void) {
  clientOptions* b = block();
  return b ? b->errorLogRetDays : retentionDays;
}
int optSeamErrorLogDisposition(void) {
  clientOptions* b = block();
  return b ? b->errorLogDisposition : disposition;
}
void optSeamSetErrorLogRetention(unsigned days, int d) {
  if (clientOptions* b = block()) {
    b->errorLogRetDays = static_cast<uint16_t>(days > 10000 ? 10000 : days);
    b->errorLogDisposition = d;
    return;
  }
  retentionDays = days;
  disposition = d;
}

const char* optSeamSchedLogName(void) {
  clientOptions* b = block();
  return b ? b->schedLogName : schedLogName().c_str();
}
void optSeamSetSchedLogName(const char* name) {
  if (clientOptions* b = block()) {
    size_t len = name ? strnlen(name, sizeof(b->schedLogName) - 1) : 0;
    if (len) memcpy(b->schedLogName, name, len);
    b->schedLogName[len] = '\0';
    return;
  }
  schedLogName() = name ? name : "";
}
