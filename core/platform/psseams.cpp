// Default hooks: no options set, no session behind a handle.
#include "psseams.h"

namespace {
const char* emptyText() { return ""; }
const char* const* noList() { return nullptr; }
int includeAll(const char*) { return 3; }
}  // namespace

extern "C" {

psOptionHooks_t psOptionHooks = {emptyText, emptyText, emptyText, noList, includeAll};
psSessionHooks_t psSessionHooks = {};

}
