// An in-memory preferences store behind the toolkit's store operations,
// for tests: install kMapOps with MotifSetStoreOps and pass a Store as the
// store pointer.
#pragma once

#include <map>
#include <string>

#include "motifstore.h"

namespace zqgui {

using Store = std::map<std::string, int>;

inline const MotifStoreOps kMapOps{
    [](void* s, const char* key, int* value) {
      auto& m = *static_cast<Store*>(s);
      auto it = m.find(key);
      if (it == m.end()) return 0;
      *value = it->second;
      return 1;
    },
    [](void* s, const char* key, int value) {
      (*static_cast<Store*>(s))[key] = value;
      return 1;
    },
};

}  // namespace zqgui
