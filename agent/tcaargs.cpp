// The start checks of the agent's arguments.
#include "tcaargs.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tca.h"

namespace {

#ifdef ZQ_TCA_TEST_MARKERS
// Only a test build knows them: they turn the build check off.
constexpr char kTestDate[] = "*NODATE*";
constexpr char kTestTime[] = "*NOTIME*";
#endif

void incompatible() { std::fputs("Error : calling program and zqvtca are not compatible\n", stderr); }

void ownBuild() { std::fprintf(stderr, "TCA build date             : %s %s \n", tcaBuildDate(), tcaBuildTime()); }

}  // namespace

extern "C" {

int tcaParseNumber(const char* text, uint64_t max, uint64_t* out) {
  // The largest 64-bit value has 20 digits, so longer text is refused, even when the extra digits
  // are leading zeros.
  if (!text || !*text || std::strlen(text) > 20) return -1;
  uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return -1;
    unsigned d = static_cast<unsigned>(*p - '0');
    // Tested before the multiplication, so v does not pass max. With max 65535 and v 6553, a digit
    // 5 gives a limit of 6553 and is accepted; a digit 6 gives 6552 and is refused.
    if (v > (max - d) / 10) return -1;
    v = v * 10 + d;
  }
  *out = v;
  return 0;
}

int tcaCheckArgs(int argc, char** argv, int* disabled) {
  *disabled = 0;
  // The count is tested first because argv[2] is read next. A start without the marker gets the
  // version text and an exit code of its own.
  if (argc < 3 || !argv[2] || std::strcmp(argv[2], tcaMarker()) != 0) {
    std::fprintf(stderr, "TCA: Version %d, Release %d, Level %d.%d %s\n", 3, 1, 0, 8, " ");
    std::fprintf(stderr, "     build date : %s %s \n", tcaBuildDate(), tcaBuildTime());
    std::fputs("     This program is not for general use.  It is used only\n", stderr);
    std::fputs("     by the VEXLON Quillmark product.\n", stderr);
    return TCA_EXIT_NOT_OURS;
  }
  // The count must be exact before argv[4] and argv[5] are read below.
  if (argc != TCA_ARG_COUNT) {
    incompatible();
    ownBuild();
    return RC_TCA_NOT_TRUSTED;
  }
  // Refused without any text, unlike the build mismatch.
  if (geteuid() != 0) return RC_TCA_NOT_TRUSTED;
#ifdef ZQ_TCA_TEST_MARKERS
  // Both markers must be present, and the marker, count and user checks above still apply.
  if (std::strcmp(argv[4], kTestDate) == 0 && std::strcmp(argv[5], kTestTime) == 0) {
    *disabled = 1;
    return 0;
  }
#endif
  // Date and time must both equal this program's own, character for character.
  if (std::strcmp(argv[4], tcaBuildDate()) != 0 || std::strcmp(argv[5], tcaBuildTime()) != 0) {
    incompatible();
    std::fprintf(stderr, "calling program build date : %s %s \n", argv[4], argv[5]);
    ownBuild();
    return RC_TCA_NOT_TRUSTED;
  }
  return 0;
}

}
