// The installed table of window makers and every slot's default.

#include "windowmakers.h"

#include "zqtypes.h"

static cgWindowMakers_t makers;

void cgSetWindowMakers(const cgWindowMakers_t* m) { makers = m ? *m : cgWindowMakers_t{}; }
void cgGetWindowMakers(cgWindowMakers_t* out) {
  if (out) *out = makers;
}

DBaseWindow* cgWinHubNormalView(MotifComponent* application, DcgHubController* controller) {
  return makers.hubNormalView ? makers.hubNormalView(application, controller) : nullptr;
}
DBaseWindow* cgWinHubSmallView(MotifComponent* application, DcgHubController* controller) {
  return makers.hubSmallView ? makers.hubSmallView(application, controller) : nullptr;
}
DTraceWindow* cgWinTraceWindow(DcgTraceController* controller) {
  return makers.traceWindow ? makers.traceWindow(controller) : nullptr;
}
void cgWinTraceOutput(DTraceWindow* window, const char* text) {
  if (makers.traceOutput) makers.traceOutput(window, text);
}
int cgWinPreferencesError(const char* fileName, const char* token, const char* line, const char* message,
                          const char* lineNumber, MotifComponent* parent) {
  return makers.preferencesError ? makers.preferencesError(fileName, token, line, message, lineNumber, parent) : 0;
}
int cgWinLoginDialogs(unsigned type, loginStruct_t* record) {
  return makers.loginDialogs ? makers.loginDialogs(type, record) : RC_ABORT_BY_USER;
}
