// Object-name checks and the joined path.
#include "objname.h"

#include <cstring>
#include <string>

#include "apirc.h"

namespace {

// A part of the caller's record, which need not end inside its field.
std::string_view part(const char* field, size_t size) { return {field, strnlen(field, size)}; }

}  // namespace

extern "C" {

int checkDirDel(const ApiObjectName* name) {
  if (!name) return ZQV_RC_INVALID_PARM;
  if (name->fs[0] != '/') return ZQV_RC_INVALID_FSNAME;
  const char h = name->hl[0];
  if (h != '\0' && h != '/' && h != '*' && h != '?') return API_RC_BAD_HLNAME;
  if (name->ll[0] != '/') return API_RC_BAD_LLNAME;
  return 0;
}

int getFullPath(char* out, const ApiObjectName* name) {
  if (!out || !name) return ZQV_RC_INVALID_PARM;
  std::string joined(part(name->fs, sizeof name->fs));
  joined += part(name->hl, sizeof name->hl);
  joined += part(name->ll, sizeof name->ll);
  if (joined.empty() || joined[0] != '/') return API_RC_BAD_PATH;
  size_t n = 0;
  for (char c : joined)
    if (c != '/' || n == 0 || out[n - 1] != '/') out[n++] = c;
  // Runs collapse first, so that a name ending in several slashes loses
  // them all.
  if (n > 1 && out[n - 1] == '/') --n;
  out[n] = '\0';
  return 0;
}

}
