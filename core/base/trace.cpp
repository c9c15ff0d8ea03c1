// Interim trace routines: write to standard error until the trace object exists.
#include "trace.h"

#include <cerrno>
#include <cstdarg>

unsigned char Trace[TR_NUM_FLAGS];

static void emit(const char* file, int line, const char* format, va_list ap) {
  int saved = errno;
  std::fprintf(stderr, "%-10s(%4u): ", file, static_cast<unsigned>(line));
  std::vfprintf(stderr, format, ap);
  errno = saved;
}

int trPrintf(const char* file, int line, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  emit(file, line, format, ap);
  va_end(ap);
  return 0;
}

int trNlsPrintf(const char* file, int line, int msgNum, ...) {
  return trPrintf(file, line, "message %d\n", msgNum);
}

int trLogPrintf(const char* file, int line, int cls, const char* format, ...) {
  if (!Trace[TR_ERROR] && !(cls >= 0 && cls < TR_NUM_FLAGS && Trace[cls])) return 0;
  va_list ap;
  va_start(ap, format);
  emit(file, line, format, ap);
  va_end(ap);
  return 0;
}

int trNlsLogPrintf(const char* file, int line, int cls, int msgNum, ...) {
  return trLogPrintf(file, line, cls, "message %d\n", msgNum);
}
