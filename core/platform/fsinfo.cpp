// The mount table, the kinds of Linux file systems, file-system descriptions
// and the split of local and server paths into file space and rest.
#include "fsinfo.h"

#include "heap.h"
#include "nls.h"
#include "pool.h"
#include "objectname.h"
#include "nfsstat.h"
#include "psseams.h"
#include "transerrno.h"
#include "trace.h"

#include <mntent.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

static const char trSrcFile[] = "fsinfo.cpp";

const char* fsMountTablePath = "/proc/self/mounts";
const char* fsMountInfoPath = "/proc/self/mountinfo";

namespace {

struct TypeRow {
  std::string_view name;
  int code;  // 0: never a file space
};

// Linux has no "ufs"/"nfs"/"cdfs" trio: the kernel's type names map to the
// kinds here. Pseudo and memory file systems hold nothing to back up.
constexpr TypeRow typeTable[] = {
    {"ext2", 1},      {"ext3", 1},     {"ext4", 1},       {"xfs", 1},        {"btrfs", 1},
    {"jfs", 1},       {"reiserfs", 1}, {"f2fs", 1},       {"zfs", 1},        {"bcachefs", 1},
    {"nilfs2", 1},    {"vfat", 1},     {"msdos", 1},      {"exfat", 1},      {"ntfs", 1},
    {"ntfs3", 1},     {"fuseblk", 1},  {"hfs", 1},        {"hfsplus", 1},    {"minix", 1},
    {"ufs", 1},       {"nfs", 2},      {"nfs4", 2},       {"cifs", 2},       {"smb3", 2},
    {"smbfs", 2},     {"ceph", 2},     {"glusterfs", 2},  {"afs", 2},        {"9p", 2},
    {"fuse", 2},      {"iso9660", 4},  {"udf", 4},        {"proc", 0},       {"sysfs", 0},
    {"cgroup", 0},    {"cgroup2", 0},  {"devpts", 0},     {"devtmpfs", 0},   {"overlay", 0},
    {"tmpfs", 0},     {"ramfs", 0},    {"securityfs", 0}, {"debugfs", 0},    {"tracefs", 0},
    {"pstore", 0},    {"bpf", 0},      {"mqueue", 0},     {"hugetlbfs", 0},  {"configfs", 0},
    {"fusectl", 0},   {"binfmt_misc", 0}, {"autofs", 0},  {"rpc_pipefs", 0}, {"nfsd", 0},
    {"efivarfs", 0},  {"selinuxfs", 0}, {"squashfs", 0},  {"nsfs", 0},       {"swap", 0},
    {"ignore", 0},    {"pc", 0},       {"rootfs", 0},
};

// The row of a type; "fuse.sshfs" and the like are user-space network
// file systems.
const TypeRow* findType(std::string_view t) {
  for (const auto& r : typeTable)
    if (r.name == t) return &r;
  if (t.substr(0, 5) == "fuse.") return findType("fuse");
  return nullptr;
}

bool alwaysExcluded(const char* type) {
  const TypeRow* r = findType(type);
  return r && r->code == 0;
}

int itemCode(const mountListItem_t* item) { return item->excluded ? FS_TYPE_OTHER : DetermineMntType(item->fsType); }

// A mount point m contains path p when p is m or goes on below it.
bool contains(std::string_view m, std::string_view p, char delim = '/') {
  if (p.substr(0, m.size()) != m) return false;
  return m.size() == p.size() || m == std::string_view(&delim, 1) || p[m.size()] == delim ||
         (!m.empty() && m.back() == delim);
}

struct MountRow {
  std::string special, dir, type, opts;
  // From the kernel's fuller list, when the row was found there.
  bool known = false;
  int id = -1, parent = -1;
  dev_t device = 0;
  std::string root;  // the directory of its file system the mount shows
  int view = MOUNT_OWN_TREE;

  MountRow(std::string s, std::string d, std::string t, std::string o)
      : special(std::move(s)), dir(std::move(d)), type(std::move(t)), opts(std::move(o)) {}
};

// A mount-list field with its blanks, tabs, newlines and backslashes
// written as \ooo.
std::string unescape(std::string_view f) {
  std::string out;
  for (size_t i = 0; i < f.size(); i++) {
    if (f[i] == '\\' && i + 3 < f.size() && f[i + 1] >= '0' && f[i + 1] <= '3' && f[i + 2] >= '0' &&
        f[i + 2] <= '7' && f[i + 3] >= '0' && f[i + 3] <= '7') {
      out += static_cast<char>((f[i + 1] - '0') * 64 + (f[i + 2] - '0') * 8 + (f[i + 3] - '0'));
      i += 3;
    } else {
      out += f[i];
    }
  }
  return out;
}

struct InfoRow {
  int id, parent;
  dev_t device;
  std::string root, dir, type;
};

// "id parent major:minor root mount-point options [optional...] - type
// source super-options"; a line of another form is passed over.
bool parseInfoLine(const std::string& line, InfoRow& r) {
  std::vector<std::string_view> f;
  std::string_view l(line);
  for (size_t pos = 0; pos < l.size();) {
    size_t sp = l.find(' ', pos);
    if (sp == std::string_view::npos) sp = l.size();
    if (sp > pos) f.push_back(l.substr(pos, sp - pos));
    pos = sp + 1;
  }
  size_t dash = 6;
  while (dash < f.size() && f[dash] != "-") dash++;
  if (f.size() < 7 || dash + 1 >= f.size()) return false;
  unsigned maj = 0, mnr = 0;
  std::string dev(f[2]);
  if (std::sscanf(dev.c_str(), "%u:%u", &maj, &mnr) != 2) return false;
  r.id = std::atoi(std::string(f[0]).c_str());
  r.parent = std::atoi(std::string(f[1]).c_str());
  r.device = makedev(maj, mnr);
  r.root = unescape(f[3]);
  r.dir = unescape(f[4]);
  r.type = unescape(f[dash + 1]);
  return true;
}

std::vector<InfoRow> readMountInfo() {
  std::vector<InfoRow> rows;
  FILE* f = std::fopen(fsMountInfoPath, "re");
  if (!f) return rows;
  std::string line;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    InfoRow r;
    if (parseInfoLine(line, r)) rows.push_back(std::move(r));
    line.clear();
  }
  std::fclose(f);
  return rows;
}

// Pairs each row with the fuller list's row of the same mount point and
// type, the k-th with the k-th, so that a mount made between the two reads
// only leaves its own row unpaired.
void pairWithInfo(std::vector<MountRow>& rows, const std::vector<InfoRow>& info) {
  std::vector<bool> used(info.size());
  for (auto& r : rows) {
    for (size_t i = 0; i < info.size(); i++) {
      if (used[i] || info[i].dir != r.dir || info[i].type != r.type) continue;
      used[i] = true;
      r.known = true;
      r.id = info[i].id;
      r.parent = info[i].parent;
      r.device = info[i].device;
      r.root = info[i].root;
      break;
    }
  }
}

// The path under which mount a shows the directory root of its file system
// (a's own root is at or above it).
std::string pathThrough(const MountRow& a, const std::string& root) {
  std::string_view rel = std::string_view(root).substr(a.root == "/" ? 0 : a.root.size());
  if (rel == "/") rel = {};
  if (rel.empty()) return a.dir;
  return a.dir == "/" ? std::string(rel) : a.dir + std::string(rel);
}

// A root the kernel shows for a directory removed since the mount.
bool deletedRoot(std::string_view root) {
  constexpr std::string_view mark = " (deleted)";
  return root.size() >= mark.size() && root.substr(root.size() - mark.size()) == mark;
}

// Which mounts show a tree of their own: the rule for bind mounts, second
// mounts of a device and btrfs subvolumes. The kernel's list gives each
// mount its file system (the device; the subvolumes of one btrfs share it)
// and the directory of that file system it shows (its root; subvolumes
// differ there). One tree must not become two file spaces, and no mount may
// hide from the walk a directory of the tree it shows.
// - Covered: a mount with another on top of it at its mount point, or under
//   a sibling mounted later at a directory above its mount point, or
//   standing in a parent that is covered or has a mount on top, cannot be
//   reached at all.
// - View: mount B whose root lies at or below the root of an earlier,
//   uncovered mount A of the same file system and type shows a tree that A
//   shows already at the path P (A's mount point and the rest of B's root),
//   unless a mount standing on A lies at or above P. The first mount keeps
//   its file space; B is no file space, and it marks a mount point by its
//   path alone, so that the walk of the tree around B stops at B while the
//   walk of A goes on through P. B mounted on P itself changes nothing and
//   counts as covered. A root that was deleted is shown by nothing else.
// A later mount whose root lies above an earlier one's keeps its file
// space: where it shows the earlier mount's root is that mount's root by
// device and inode, which its walk leaves to the earlier file space.
void classifyMounts(std::vector<MountRow>& rows) {
  std::map<int, size_t> byId;
  std::map<std::pair<int, std::string>, std::vector<size_t>> byPlace;  // (parent, mount point)
  std::map<dev_t, std::vector<size_t>> byDevice;
  for (size_t i = 0; i < rows.size(); i++) {
    if (!rows[i].known) continue;
    byId[rows[i].id] = i;
    byPlace[{rows[i].parent, rows[i].dir}].push_back(i);
    byDevice[rows[i].device].push_back(i);
  }
  auto showsOwnRoot = [](const MountRow& r) { return !r.root.empty() && r.root[0] == '/' && !deletedRoot(r.root); };
  // A shows the directory root of its file system at the path returned.
  auto shows = [&](const MountRow& a, const MountRow& b) {
    return a.device == b.device && a.type == b.type && showsOwnRoot(a) && showsOwnRoot(b) && contains(a.root, b.root);
  };
  // Mount i lies on the very directory of its parent that it shows.
  auto transparent = [&](size_t i) {
    const MountRow& r = rows[i];
    auto up = byId.find(r.parent);
    if (up == byId.end() || up->second == i) return false;
    const MountRow& parent = rows[up->second];
    return shows(parent, r) && pathThrough(parent, r.root) == r.dir;
  };
  // Whether a mount stands on the mount with id parent at a directory q,
  // below < q <= path (q < path unless withPath); with sameView, one that
  // only shows its parent's own tree again does not count.
  auto standsOn = [&](int parent, std::string_view below, const std::string& path, bool withPath, bool sameView) {
    for (size_t k = 1; k <= path.size(); k++) {
      if (k != 1 && k < path.size() && path[k] != '/') continue;
      std::string q = k == 1 ? "/" : path.substr(0, k);
      if (q == path && !withPath) break;
      if (!below.empty() && (q.size() <= below.size() || !contains(below, q))) continue;
      auto it = byPlace.find({parent, q});
      if (it == byPlace.end()) continue;
      for (size_t j : it->second)
        if (!sameView || !transparent(j)) return true;
      if (q == path) break;
    }
    return false;
  };

  auto parentOf = [&](size_t i) -> long {
    auto up = byId.find(rows[i].parent);
    return up == byId.end() || up->second == i ? -1 : static_cast<long>(up->second);
  };
  auto onTop = [&](size_t i, bool sameView) {
    auto top = byPlace.find({rows[i].id, rows[i].dir});
    if (top == byPlace.end()) return false;
    for (size_t j : top->second)
      if (!sameView || !transparent(j)) return true;
    return false;
  };
  // Whether the path leads to where mount i is attached: no sibling mounted
  // later at a directory above its mount point, and its parent reached
  // there (a mount on top of the parent leaves the parent's other mounts
  // behind, even when it shows the parent's own tree again).
  std::vector<signed char> placeSeen(rows.size(), -1);
  std::function<bool(size_t, int)> placeVisible = [&](size_t i, int depth) -> bool {
    if (placeSeen[i] >= 0) return placeSeen[i] != 0;
    bool v = !standsOn(rows[i].parent, {}, rows[i].dir, false, false);
    long up = parentOf(i);
    if (v && up >= 0 && depth < 64) {
      size_t u = static_cast<size_t>(up);
      v = rows[i].dir == rows[u].dir ? placeVisible(u, depth + 1) : !onTop(u, false) && placeVisible(u, depth + 1);
    }
    placeSeen[i] = v ? 1 : 0;
    return v;
  };
  // Covered: it shows its parent's own tree again, something else lies on
  // top of it, or the path does not lead to it.
  auto isCovered = [&](size_t i) { return transparent(i) || onTop(i, true) || !placeVisible(i, 0); };

  for (size_t b = 0; b < rows.size(); b++) {
    MountRow& B = rows[b];
    if (!B.known) continue;
    if (isCovered(b)) {
      B.view = MOUNT_COVERED;
      continue;
    }
    for (size_t a : byDevice[B.device]) {
      if (a >= b) break;
      const MountRow& A = rows[a];
      if (A.view != MOUNT_OWN_TREE || !shows(A, B) || standsOn(A.id, A.dir, pathThrough(A, B.root), true, true)) continue;
      B.view = MOUNT_VIEW;
      break;
    }
  }
}

using MountTable = std::vector<MountRow>;

// Read once for each use (a mount list, a description, the mount entries
// of one option value): it is parsed whole each time.
MountTable readMountTable() {
  MountTable rows;
  FILE* f = setmntent(fsMountTablePath, "re");
  if (!f) return rows;
  mntent ent, *m;
  // getmntent_r splits a line longer than its buffer into two entries, and
  // overlay options alone can run to many kilobytes. The line is read into
  // it, so it need not be cleared first.
  constexpr int kLineMax = 256 * 1024;
  std::unique_ptr<char[]> buf(new char[kLineMax]);
  while ((m = getmntent_r(f, &ent, buf.get(), kLineMax)))
    rows.emplace_back(m->mnt_fsname, m->mnt_dir, m->mnt_type, m->mnt_opts);
  endmntent(f);
  pairWithInfo(rows, readMountInfo());
  classifyMounts(rows);
  return rows;
}

// The type name of the file system holding a path, from the mount table:
// Linux statvfs carries none. The last of stacked mounts is the visible one.
std::string typeOfPath(const char* path, const MountTable& table) {
  char real[PATH_MAX];
  std::string p = realpath(path, real) ? real : path;
  std::string best;
  size_t bestLen = 0;
  bool found = false;
  for (const auto& r : table)
    if (contains(r.dir, p) && (!found || r.dir.size() >= bestLen)) {
      best = r.type;
      bestLen = r.dir.size();
      found = true;
    }
  return best;
}

mountListItem_t* newItem(int pool, const MountRow& r) {
  auto* it = static_cast<mountListItem_t*>(mpAlloc(pool, sizeof(mountListItem_t)));
  if (!it) return nullptr;
  it->special = mpStrDup(pool, r.special.c_str());
  it->mountPoint = mpStrDup(pool, r.dir.c_str());
  it->fsType = mpStrDup(pool, r.type.c_str());
  it->options = mpStrDup(pool, r.opts.c_str());
  if (!it->special || !it->mountPoint || !it->fsType || !it->options) return nullptr;
  it->isVirtual = 0;
  it->excluded = 0;
  it->view = static_cast<uint32_t>(r.view);
  return it;
}

// Writes s with its terminator into out (when given).
void put(char* out, std::string_view s) {
  if (!out) return;
  if (!s.empty()) std::memcpy(out, s.data(), s.size());
  out[s.size()] = '\0';
}

}  // namespace

extern "C" int DetermineMntType(const char* type) {
  const TypeRow* r = findType(type ? type : "");
  if (!r) {
    if (Trace[TR_FS]) trPrintf(trSrcFile, __LINE__, "Unknown file system type found: %s.\n", type ? type : "");
    return FS_TYPE_OTHER;
  }
  return r->code ? r->code : FS_TYPE_OTHER;
}

namespace {

int fillMountList(mountListState_t* state, const MountTable& rows) {
  if (Trace[TR_FS]) trNlsPrintf(trSrcFile, __LINE__, 21856);
  state->count = 0;
  state->position = 0;
  state->items = nullptr;
  const char* const* vmps = psOptVirtualMountPoints();
  int nv = 0;
  for (; vmps && vmps[nv]; nv++)
    if (Trace[TR_FS]) trPrintf(trSrcFile, __LINE__, "VMP: \"%s\".\n", vmps[nv]);
  size_t slots = rows.size() + nv + 2;
  auto** items = static_cast<mountListItem_t**>(mpAlloc(state->pool, static_cast<int>(slots * sizeof(void*))));
  if (!items) return 0;
  int n = 0;
  for (const auto& r : rows) {
    mountListItem_t* it = newItem(state->pool, r);
    if (!it) break;  // pool exhausted: the list ends early
    // A view or a covered mount shows no tree of its own to back up.
    it->excluded = it->view != MOUNT_OWN_TREE || alwaysExcluded(it->fsType) || psOptCheckFsExclude(it->mountPoint) != 3;
    if (Trace[TR_FS])
      trPrintf(trSrcFile, __LINE__, it->excluded ? "Excluding FS: \"%s\".\n" : "Adding FS: \"%s\".\n", it->mountPoint);
    items[n++] = it;
  }
  int real = n;
  for (int v = 0; v < nv; v++) {
    // The mount point that holds the virtual one: a prefix that ends at a
    // '/', so that /home2 is not taken for part of /home.
    const mountListItem_t* host = nullptr;
    for (int i = 0; i < real; i++) {
      std::string_view m = items[i]->mountPoint, vp = vmps[v];
      if (vp.size() > m.size() && contains(m, vp) && (!host || m.size() >= std::strlen(host->mountPoint)))
        host = items[i];
    }
    if (!host) continue;
    mountListItem_t* it = newItem(state->pool, MountRow(host->special, vmps[v], host->fsType, host->options));
    if (!it) break;
    it->isVirtual = 1;
    it->excluded = 0;
    it->view = MOUNT_OWN_TREE;
    if (Trace[TR_FS]) trPrintf(trSrcFile, __LINE__, "Adding VMP:\"%s\"\n", vmps[v]);
    items[n++] = it;
  }
  items[n] = nullptr;
  state->items = items;
  state->count = n;
  return n;
}

}  // namespace

extern "C" int GetMountList(mountListState_t* state) { return fillMountList(state, readMountTable()); }

extern "C" int GetNextFSName(mountListState_t* state, char** name, fsInfo_t* fsInfo) {
  while (state->items && state->position < state->count) {
    mountListItem_t* it = state->items[state->position++];
    if (itemCode(it) & state->typeMask) {
      *name = it->mountPoint;
      if (fsInfo) fsInfo->fsIsVirtual = it->isVirtual;
      return 0;
    }
  }
  return RC_FINISHED;
}

namespace {

// GetFSInfo over a mount table already read, or read here when none is given.
int describeFS(const char* path, fsInfo_t* fsInfo, const MountTable* table) {
  if (!path || !*path) path = "/";
  if (std::strlen(path) >= static_cast<size_t>(FS_NAME_SIZE)) return RC_PATH_TOO_LONG;
  // Through the status program, so that a hung remote file system cannot
  // hang the caller.
  struct statvfs vfs;
  if (zqvNFSsyscalls(path, 0, &vfs, NFS_STATVFS64) != 0) return TransErrno(errno, "fioGetFS:statvfs64");
  struct stat st;
  if (zqvNFSsyscalls(path, 0, &st, NFS_STAT64) != 0) return TransErrno(errno, "fioGetFS:stat");
  uint32_t keepVirtual = fsInfo->fsIsVirtual;
  *fsInfo = fsInfo_t{};
  fsInfo->fsIsVirtual = keepVirtual;
  fsInfo->fsDelimiter = '/';
  fsInfo->fsOne1 = fsInfo->fsOne2 = 1;
  uint64_t bs = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  fsInfo->fsBlockSize = static_cast<uint32_t>(bs);
  fsInfo->fsCapacity = static_cast<uint64_t>(vfs.f_blocks) * bs;
  uint64_t used = vfs.f_blocks >= vfs.f_bfree ? vfs.f_blocks - vfs.f_bfree : 0;
  fsInfo->fsOccupancy = used * bs;
  fsInfo->fsPercntUsed = vfs.f_blocks ? static_cast<uint32_t>(used * 100 / vfs.f_blocks) : 0;
  fsInfo->fsCapacityKB = static_cast<double>(fsInfo->fsCapacity) / 1024 + 0.5;
  std::string type = table ? typeOfPath(path, *table) : typeOfPath(path, readMountTable());
  int code = DetermineMntType(type.c_str());
  size_t tn = std::min(type.size(), static_cast<size_t>(FS_TYPE_SIZE - 1));
  for (size_t i = 0; i < tn; i++) fsInfo->fsType[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(type[i])));
  if (code == FS_TYPE_REMOTE) {
    fsInfo->fsRemote = 1;
    fsInfo->fsDriveType = 2;
  } else if (code == FS_TYPE_REMOVABLE) {
    fsInfo->fsRemovable = 1;
    fsInfo->fsDriveType = 5;
  }
  fsInfo->fsInode = st.st_ino;
  fsInfo->fsDevice = st.st_dev;
  std::strcpy(fsInfo->fsName, path);
  if (Trace[TR_FSPS]) {
    trPrintf(trSrcFile, __LINE__, "\n\tfsCapacity     = %ld MB\n", static_cast<long>(fsInfo->fsCapacity >> 20));
    trPrintf(trSrcFile, __LINE__, "\tfsOccupancy    = %ld MB\n", static_cast<long>(fsInfo->fsOccupancy >> 20));
    trPrintf(trSrcFile, __LINE__, "\tfsPercntUsed   = %d\n", static_cast<int>(fsInfo->fsPercntUsed));
    trPrintf(trSrcFile, __LINE__, "\tRemote: %s, Removable: %s, Type: %s, Flags: %8.lX, Blocksize: %d\n",
             fsInfo->fsRemote ? "yes" : "no", fsInfo->fsRemovable ? "yes" : "no", fsInfo->fsType,
             static_cast<unsigned long>(vfs.f_flag), static_cast<int>(fsInfo->fsBlockSize));
  }
  return 0;
}

}  // namespace

extern "C" int GetFSInfo(const char* path, fsInfo_t* fsInfo) { return describeFS(path, fsInfo, nullptr); }

extern "C" char** GetFSList(int mask) {
  mountListState_t st{};
  st.typeMask = static_cast<uint16_t>(mask);
  st.pool = mpCreate(16);
  if (st.pool <= 0) return nullptr;
  int n = GetMountList(&st);
  char** list = nullptr;
  if (n == 0) {
    if (Trace[TR_FS]) trPrintf(trSrcFile, __LINE__, "GetMountList returns 0 mounted fs.\n");
  } else {
    list = static_cast<char**>(ZQV_CALLOC(n + 1, sizeof(char*)));
    int k = 0;
    char* name;
    while (list && GetNextFSName(&st, &name, nullptr) == 0) {
      char* copy = ZQV_STRDUP(name);
      if (!copy) break;
      if (Trace[TR_FS]) trNlsPrintf(trSrcFile, __LINE__, 21851, name, st.items[st.position - 1]->fsType);
      list[k++] = copy;
    }
    if (list && k == 0) {
      ZQV_FREE(list);
      list = nullptr;
    }
  }
  mpDestroy(st.pool);
  return list;
}

extern "C" void FreeFSList(char** list) {
  if (!list) return;
  for (char** p = list; *p; p++) ZQV_FREE(*p);
  ZQV_FREE(list);
}

namespace {

int fsGetNextFileSpaceImpl(FileSpaceList* list, fsInfo_t* fsInfo, fileSpec_t* spec) {
  char* name;
  while (GetNextFSName(&list->state, &name, fsInfo) == 0) {
    if (GetFSInfo(name, fsInfo) != 0) continue;  // not describable: passed over
    if (spec) fmSetFileSpace(spec, name);
    if (Trace[TR_FS]) trPrintf(trSrcFile, __LINE__, "fsGetNextFileSpace: Returning info about fs %s.\n", name);
    return 0;
  }
  return RC_FINISHED;
}

}  // namespace

extern "C" FileSpaceList* new_FileSpaceList(int mask) {
  auto* list = static_cast<FileSpaceList*>(ZQV_CALLOC(1, sizeof(FileSpaceList)));
  if (!list) return nullptr;
  list->fsGetNextFileSpace = fsGetNextFileSpaceImpl;
  list->state.typeMask = static_cast<uint16_t>(mask);
  list->state.pool = mpCreate(500);
  if (list->state.pool <= 0) {
    ZQV_FREE(list);
    return nullptr;
  }
  int n = GetMountList(&list->state);
  if (Trace[TR_FS]) trPrintf(trSrcFile, __LINE__, "new_FileSpaceList number of fs: %d.\n", n);
  if (n == 0) {
    delete_FileSpaceList(list);
    return nullptr;
  }
  return list;
}

extern "C" void delete_FileSpaceList(FileSpaceList* list) {
  if (!list) return;
  mpDestroy(list->state.pool);
  ZQV_FREE(list);
}

// The root of a local file system or virtual mount point 0x18, of a remote
// one 0x20; a directory inside a known file system 0x08, on an unknown one 0x20.
extern "C" int fsMountDirSubKind(const void* list, const char* fullName, uint64_t device, uint64_t inode) {
  bool sameDevice = false;
  for (auto* e = static_cast<const mountEntry_t*>(list); e; e = e->next) {
    if (e->compareByName) {
      if (e->mountPoint && fullName && std::strcmp(e->mountPoint, fullName) == 0) return 0x18;
    } else if (e->device == device && e->inode == inode) {
      return e->remote ? 0x20 : 0x18;
    }
    if (e->device == device) sameDevice = true;
  }
  return sameDevice ? 0x08 : 0x20;
}

extern "C" int fsGetMountEntries(mountEntry_t** entries, int pool) {
  *entries = nullptr;
  mountListState_t st{};
  st.typeMask = 0xFFFF;
  st.pool = mpCreate(16);
  if (st.pool <= 0) return RC_NO_MEMORY;
  // One reading of the table serves the list and every description.
  const MountTable table = readMountTable();
  fillMountList(&st, table);
  mountEntry_t** tail = entries;
  for (int i = 0; i < st.count; i++) {
    mountListItem_t* it = st.items[i];
    if (it->view == MOUNT_COVERED) continue;  // marks nothing the walk can meet
    fsInfo_t info{};
    if (describeFS(it->mountPoint, &info, &table) != 0) continue;
    auto* e = static_cast<mountEntry_t*>(mpAlloc(pool, sizeof(mountEntry_t)));
    char* name = e ? mpStrDup(pool, it->mountPoint) : nullptr;
    if (!name) break;  // pool exhausted: the list ends early
    e->next = nullptr;
    e->inode = info.fsInode;
    e->device = info.fsDevice;
    e->driveType = info.fsDriveType;
    e->isVirtual = it->isVirtual;
    e->remote = info.fsRemote;
    // A view has the device and inode of a directory of another mount's
    // tree: only its own path may mark it.
    e->compareByName = it->view == MOUNT_VIEW;
    e->mountPoint = name;
    *tail = e;
    tail = &e->next;
  }
  mpDestroy(st.pool);
  return 0;
}

extern "C" int fioStatFS(fileSpec_t* spec, fsInfo_t* fsInfo) {
  if (!spec || !spec->fs) return RC_BAD_ARG;
  const char* fs = spec->fs;
  if (Trace[TR_FS]) trPrintf(trSrcFile, __LINE__, "fioStatFS for path %s.\n", fs);
  int rc = GetFSInfo(fs, fsInfo);
  if (rc == 0) std::strcpy(fsInfo->fsName, *fs ? fs : "/");
  return rc;
}

extern "C" int fsIsFSTypeSupported(char delimiter, const char* typeName) {
  static constexpr std::string_view other[] = {"NTWFS",    "NTW:MAC",  "NTW:NFS",  "NTW:FTAM",  "NTW:LONG", "NWBINDRY",
                                               "NWDIRECT", "NovellSMS", "NWDOSTSA", "NWZR4TSA", "NDS"};
  if (delimiter != '/' && delimiter != 0) return 0;
  std::string_view t = typeName ? typeName : "";
  return std::find(std::begin(other), std::end(other), t) == std::end(other) ? 1 : 0;
}

extern "C" int psParseLocalFS(const char* path, char* fsOut, char* restOut, volSpec_t* volSpec) {
  std::string_view p = path ? path : "";
  if (p.size() >= PATH_MAX) return RC_PATH_TOO_LONG;
  char delim = volSpec && volSpec->dirDelimiter ? volSpec->dirDelimiter : '/';
  char** list = GetFSList(FS_TYPE_LOCAL | FS_TYPE_REMOTE | FS_TYPE_REMOVABLE);
  // The longest mount point that ends at the end of the path or at a
  // delimiter (the root needs no boundary).
  std::string_view best;
  bool found = false;
  for (char** m = list; m && *m; m++) {
    std::string_view mp = *m;
    if (mp.empty() || p.substr(0, mp.size()) != mp) continue;
    bool boundary = mp.size() == 1 || p.size() == mp.size() || p[mp.size()] == delim;
    if (boundary && (!found || mp.size() > best.size())) {
      best = mp;
      found = true;
    }
  }
  int rc = 0;
  if (found && best.size() >= static_cast<size_t>(FS_NAME_SIZE)) rc = RC_PATH_TOO_LONG;
  if (rc == 0) {
    if (found) put(fsOut, best);
    put(restOut, found && best.size() > 1 ? p.substr(best.size()) : p);
    if (volSpec) fmSetVolFileSpace(volSpec, fsOut);
  }
  FreeFSList(list);
  return rc;
}

extern "C" int psParseServerFS(volSpec_t* volSpec, Sess_o* session, void* fileSpaceTable, const char* node,
                               const char* path, char* fsOut, char* fsForm, char* restOut) {
  std::string_view p = path ? path : "";
  if (p.size() >= PATH_MAX) return RC_PATH_TOO_LONG;
  char delim = volSpec && volSpec->dirDelimiter ? volSpec->dirDelimiter : '/';
  if (!p.empty() && p[0] == '{') {
    size_t close = p.find('}');
    if (close == std::string_view::npos) return -1;
    std::string_view fs = p.substr(1, close - 1);
    if (fs.size() >= static_cast<size_t>(FS_NAME_SIZE)) return RC_PATH_TOO_LONG;
    std::string_view rest = p.substr(close + 1);
    if (!rest.empty() && rest[0] == ':') rest.remove_prefix(1);
    put(fsOut, fs);
    put(fsForm, fs == std::string_view(&delim, 1) ? std::string_view() : fs);
    put(restOut, rest);
    return 0;
  }
  // Against the node's registered file spaces, longest prefix first.
  for (size_t len = std::min(p.size(), static_cast<size_t>(FS_NAME_SIZE - 1)); len > 0; len--) {
    bool boundary = len == 1 || len == p.size() || p[len] == delim || p[len] == '*';
    if (!boundary) continue;
    std::string fs(p.substr(0, len));
    if (!psHookIsServerFileSpace(session, fileSpaceTable, node, fs.c_str())) continue;
    put(fsOut, fs);
    bool root = fs == std::string_view(&delim, 1);
    put(fsForm, root ? std::string_view() : std::string_view(fs));
    put(restOut, root ? p : p.substr(len));
    return 0;
  }
  put(fsForm, {});
  put(restOut, p);
  return 0;
}

extern "C" int psIsFSCaseInsensitive(const char*) { return 0; }

extern "C" int fioFileSpaceExpand(const char* name, char* out) {
  std::string_view n = name ? name : "";
  for (std::string_view prefix : {std::string_view("/:/"), std::string_view("/.:/")}) {
    if (n.substr(0, prefix.size()) != prefix) continue;
    std::string dir(prefix.substr(0, prefix.size() - 1));
    char real[PATH_MAX];
    if (!realpath(dir.c_str(), real)) return 0;
    std::string r = std::string(real) + std::string(n.substr(prefix.size() - 1));
    if (r.size() < PATH_MAX) std::memcpy(out, r.c_str(), r.size() + 1);
    return 0;
  }
  return 0;
}

extern "C" int fioDfsIsPathMountPoint(const char*) { return 0; }
extern "C" int getAfsMountPoint(const char*, char*) { return 0; }
extern "C" int getDfsMountPoint(const char*, char*) { return 0; }
extern "C" void setMntPntFlag(void) {}
