// The public header as a C++ program outside the project sees it: it
// compiles alone under strict warnings, with the records and signatures a
// C program sees.
#include "zqvapi.h"

#include <type_traits>

static_assert(std::is_standard_layout<ApiInfoBlock>::value && std::is_trivial<ApiInfoBlock>::value, "a C record");
static_assert(std::is_same<decltype(&zqvInit),
                           int16_t (*)(uint32_t*, const ApiVersion*, const char*, const char*, const char*,
                                       const char*, const char*, const char*)>::value,
              "zqvInit's signature");
static_assert(std::is_same<decltype(&zqvRCMsg), int16_t (*)(uint32_t, int16_t, char*)>::value,
              "zqvRCMsg's signature");
