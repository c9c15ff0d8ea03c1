// The installation directory, found from where the running code lives.
#include "instdir.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// The build's setting: ZQ_INSTALL_ABSOLUTE when it is absolute, else the
// paths from the programs' and the libraries' directories to it;
// ZQ_INSTALL_CONFIGURED is the directory under the configured prefix.
#include "instdirconfig.h"

namespace {

std::string withoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The file that holds this code, and whether it is the program itself
// rather than a shared library the program loaded.
bool codeFile(std::string* file, bool* isProgram) {
  Dl_info info;
  struct link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&psGetInstallDir), &info, reinterpret_cast<void**>(&map),
              RTLD_DL_LINKMAP) == 0 ||
      !map)
    return false;
  *isProgram = !map->l_name || !map->l_name[0];
  char path[PATH_MAX];
  if (*isProgram) {
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
  } else if (!realpath(map->l_name, path)) {
    return false;
  }
  *file = path;
  return true;
}

std::string find() {
#ifdef ZQ_INSTALL_ABSOLUTE
  return withoutTrailingSlash(ZQ_INSTALL_ABSOLUTE);
#else
  // A process started with privilege keeps to the directory the build
  // names: where a link to its file was made is not its installation.
  if (getauxval(AT_SECURE)) return withoutTrailingSlash(ZQ_INSTALL_CONFIGURED);
  std::string file;
  bool isProgram = true;
  if (!codeFile(&file, &isProgram)) return withoutTrailingSlash(ZQ_INSTALL_CONFIGURED);
  std::filesystem::path dir = std::filesystem::path(file).parent_path();
  dir /= isProgram ? ZQ_INSTALL_FROM_BIN : ZQ_INSTALL_FROM_LIB;
  return withoutTrailingSlash(dir.lexically_normal().string());
#endif
}

}  // namespace

extern "C" const char* psGetInstallDir(void) {
  // Kept to the end of the process: the clean-ups at exit may still ask.
  static const std::string* dir = new std::string(find());
  return dir->c_str();
}
