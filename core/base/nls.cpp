// Interim message output until the repository reader lands.
#include "nls.h"

int nlprintf(unsigned msgNum, ...) { return std::printf("QRV%04u\n", msgNum); }
int nlfprintf(FILE* stream, unsigned msgNum, ...) { return std::fprintf(stream, "QRV%04u\n", msgNum); }
int nlvsnprintf(char* buf, int size, unsigned msgNum, va_list) {
  return size > 0 ? std::snprintf(buf, size, "QRV%04u", msgNum) : 0;
}
int nlsnprintf(char* buf, int size, unsigned msgNum, ...) {
  va_list ap;
  va_start(ap, msgNum);
  int n = nlvsnprintf(buf, size, msgNum, ap);
  va_end(ap);
  return n;
}
