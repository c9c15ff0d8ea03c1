// The owner a process acts for, and the book of the owners of the objects
// its queries listed (see apiowner.h).
#include "apiowner.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#include "anchor.h"
#include "apitext.h"
#include "heap.h"
#include "session.h"
#include "trace.h"

static const char trSrcFile[] = "apiowner.cpp";

namespace {

// The book's entries live on the tracked heap, as the library's blocks do.
template <typename T>
struct TrackedAlloc {
  using value_type = T;
  TrackedAlloc() = default;
  template <typename U>
  TrackedAlloc(const TrackedAlloc<U>&) {}
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(INT32_MAX) / sizeof(T)) throw std::bad_alloc();
    void* p = ZQV_MALLOC(static_cast<int>(n * sizeof(T)));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { ZQV_FREE(p); }
  template <typename U>
  bool operator==(const TrackedAlloc<U>&) const { return true; }
};

using Key = std::basic_string<char, std::char_traits<char>, TrackedAlloc<char>>;

struct KeyHash {
  size_t operator()(const Key& k) const { return std::hash<std::string_view>{}(std::string_view(k)); }
};

// Each entry: whether the object was listed with the owner the book is
// for; the latest listing of an object wins.
template <typename K, typename H>
using Entries = std::unordered_map<K, bool, H, std::equal_to<K>, TrackedAlloc<std::pair<const K, bool>>>;

// The identity of a backup name as a delete gives it: file space,
// object type, high-level and low-level name.
Key backupKey(uint32_t fsID, uint8_t objType, const char* hl, const char* ll) {
  Key k;
  char head[5] = {static_cast<char>(fsID >> 24), static_cast<char>(fsID >> 16), static_cast<char>(fsID >> 8),
                  static_cast<char>(fsID), static_cast<char>(objType)};
  k.append(head, sizeof head);
  k.append(hl).push_back('\0');
  k.append(ll);
  return k;
}

uint64_t archiveKey(zqUint64_t id) { return uint64_t{id.hi} << 32 | id.lo; }

enum class Listed { No, Own, Other };

}  // namespace

struct ApiOwnerBook {
  char own[ZQV_NAME_SIZE];
  Entries<uint64_t, std::hash<uint64_t>> archives;
  Entries<Key, KeyHash> backups;
};

namespace {

template <typename Map, typename K>
Listed lookup(const Map& m, const K& k) {
  auto it = m.find(k);
  return it == m.end() ? Listed::No : it->second ? Listed::Own : Listed::Other;
}

// 0 when the process acts for any owner or the book lists the object as
// its owner's; else 2019, traced with the object that name describes;
// 102.
template <typename Look, typename Name>
int verdict(ApiAnchor* a, Look look, Name name) {
  char own[ZQV_NAME_SIZE];
  apiActingOwner(a, own);
  if (!own[0]) return 0;
  const ApiOwnerBook* b = a->info->owners;
  Listed listed = Listed::No;
  try {
    if (b) listed = look(*b);
  } catch (const std::bad_alloc&) {
    return RC_NO_MEMORY;  // the key to look up could not be made
  }
  if (listed == Listed::Own) return 0;
  if (Trace[TR_API]) {
    char what[ZQV_FSNAME_SIZE + ZQV_LLNAME_SIZE + 32];
    name(what, sizeof what);
    TRACE(TR_API, "zqvDeleteObj: %s %s; the process acts for owner '%s' only.\n", what,
          listed == Listed::Other ? "belongs to another owner" : "was listed by no query of this session", own);
  }
  return ZQV_RC_OWNER_MISMATCH;
}

}  // namespace

extern "C" {

void apiActingOwner(ApiAnchor* a, char* out) {
  Sess_o* s = a->info->session;
  const char* owner = s ? s->sessGetString(s, sfOwner) : nullptr;
  if (owner && owner[0]) return apiCopyText(out, ZQV_NAME_SIZE, owner);
  out[0] = '\0';
  if (geteuid() == 0) return;
  passwd pw{}, *found = nullptr;
  char buf[1024];
  // A user the system cannot name acts for no owner that any object has.
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) != 0 || !found)
    return apiCopyText(out, ZQV_NAME_SIZE, "?");
  apiCopyText(out, ZQV_NAME_SIZE, found->pw_name);
}

int apiClaimOwner(ApiAnchor* a, char* owner) {
  char own[ZQV_NAME_SIZE];
  apiActingOwner(a, own);
  if (!own[0]) return 0;
  if (!owner[0]) {
    std::memcpy(owner, own, sizeof own);
    return 0;
  }
  return strncmp(owner, own, ZQV_NAME_SIZE) == 0 ? 0 : ZQV_RC_OWNER_MISMATCH;
}

int apiOwnerBookFor(ApiAnchor* a, ApiOwnerBook** book) {
  *book = nullptr;
  char own[ZQV_NAME_SIZE];
  apiActingOwner(a, own);
  if (!own[0]) return 0;
  ApiHandleInfo* info = a->info;
  if (!info->owners) {
    void* p = ZQV_MALLOC(static_cast<int>(sizeof(ApiOwnerBook)));
    if (!p) return RC_NO_MEMORY;
    info->owners = new (p) ApiOwnerBook{};
  }
  std::memcpy(info->owners->own, own, sizeof own);
  *book = info->owners;
  return 0;
}

void apiFreeOwnerBook(ApiAnchor* a) {
  ApiOwnerBook* b = a->info->owners;
  if (!b) return;
  b->~ApiOwnerBook();
  ZQV_FREE(b);
  a->info->owners = nullptr;
}

int apiBookArchive(ApiOwnerBook* b, zqUint64_t id, const char* owner) {
  try {
    b->archives[archiveKey(id)] = std::strcmp(owner, b->own) == 0;
  } catch (const std::bad_alloc&) {
    return RC_NO_MEMORY;
  }
  return 0;
}

int apiBookBackup(ApiOwnerBook* b, uint32_t fsID, uint8_t objType, const char* hl, const char* ll,
                  const char* owner) {
  try {
    b->backups[backupKey(fsID, objType, hl, ll)] = std::strcmp(owner, b->own) == 0;
  } catch (const std::bad_alloc&) {
    return RC_NO_MEMORY;
  }
  return 0;
}

int apiMayDeleteArchive(ApiAnchor* a, zqUint64_t id) {
  return verdict(
      a, [&](const ApiOwnerBook& b) { return lookup(b.archives, archiveKey(id)); },
      [&](char* what, size_t size) {
        std::snprintf(what, size, "archive copy %lu.%lu", static_cast<unsigned long>(id.hi),
                      static_cast<unsigned long>(id.lo));
      });
}

int apiMayDeleteBackup(ApiAnchor* a, uint32_t fsID, uint8_t objType, const char* hl, const char* ll) {
  return verdict(
      a,
      [&](const ApiOwnerBook& b) {
        Listed l = lookup(b.backups, backupKey(fsID, objType, hl, ll));
        // A listing of every active version says no type: it stands for either.
        return l != Listed::No ? l : lookup(b.backups, backupKey(fsID, ZQV_OBJ_ANY, hl, ll));
      },
      [&](char* what, size_t size) { std::snprintf(what, size, "the active version of %s%s", hl, ll); });
}

}
