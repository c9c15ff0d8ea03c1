// The strong random source: getrandom, repeated when a signal cuts it short.
#include "randombytes.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "trace.h"

static const char trSrcFile[] = "randombytes.cpp";

extern "C" void sessRandomBytes(unsigned char* buffer, size_t length) {
  size_t got = 0;
  while (got < length) {
    ssize_t n = getrandom(buffer + got, length - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      trLogPrintf(trSrcFile, __LINE__, TR_ERROR, "sessRandomBytes: getrandom failed, errno = %d\n", errno);
      std::abort();
    }
  }
}
