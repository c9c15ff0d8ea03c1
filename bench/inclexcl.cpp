// Reading include/exclude statements: cost per statement at 10^3 to 10^6
// statements, read from an include/exclude file and from a stanza of the
// system options file, beside a minimal reader of the same lines (read a
// line, split keyword and pattern, insert into an unordered_set) run in the
// same process.  The reading must grow linearly: the cost per statement at
// 10^6 should stay within a small factor of that at 10^3, and so should the
// ratio to the minimal reader.
//
// And beside awk(1) doing the same with the file: split each line into
// fields and count the distinct keyword and pattern pairs in its
// associative array (awk '!seen[$1 FS $2]++ {n++} END {print n}'), timed
// by the child's processor time (user and system).
//
// Usage: bench_inclexcl [largest count, default 1000000]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "heap.h"
#include "optfiles.h"
#include "optinclexcl.h"
#include "optobject.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A reader goes on to the next size only when ten times its last run stays
// within this: a reader that grows quadratically would take hours at 10^6.
constexpr double kBudgetSeconds = 60.0;

// One statement per line: mostly distinct patterns under a few keywords,
// every tenth line repeating an earlier statement, as edited files do.
std::string statements(long count) {
  static const char* const kinds[] = {"EXCLUDE", "INCLUDE", "EXCLUDE.BACKUP", "INCLUDE",
                                      "EXCLUDE.SPACEMGMT", "EXCLUDE.FILE"};
  std::string text;
  text.reserve(static_cast<size_t>(count) * 40);
  char line[160];
  for (long i = 0; i < count; i++) {
    long n = (i % 10 == 9) ? i / 2 : i;
    const char* kind = kinds[n % 6];
    if (n % 6 == 3)
      snprintf(line, sizeof(line), "%s /home/u%ld/project/.../*.c MC%ld\n", kind, n, n % 7);
    else
      snprintf(line, sizeof(line), "%s /data/d%ld/f%ld/*.log\n", kind, n % 1000, n);
    text += line;
  }
  return text;
}

void writeFile(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "w");
  if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) {
    perror(path.c_str());
    exit(1);
  }
}

long listLength(const clientOptions* b) {
  long n = 0;
  for (const OptInclExcl* e = b->fileInExList; e; e = e->nextP) n++;
  return n;
}

// Reads into a fresh option object through `read`; seconds, and the length
// of the list for the cross-check.
template <typename F>
double timedRead(const char* what, long* entries, F read) {
  optionObject* obj = new_optionObject(ctCLBackup, nullptr);
  optError* error = new_optError();
  if (!obj || !error) exit(1);
  optionObjectP = obj;
  auto t0 = Clock::now();
  int rc = read(obj, error);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (rc != 0) {
    fprintf(stderr, "%s: rc %d at line %d\n", what, rc, error->lineNumber);
    exit(1);
  }
  *entries = listLength(obj->optP);
  delete_optError(error);
  delete_optionObject(obj);
  return s;
}

double readIncludeFile(const std::string& path, long* entries) {
  std::string set = "INCLEXCL " + path;
  return timedRead("include/exclude file", entries, [&](optionObject* obj, optError* error) {
    int rc = obj->validateAnyOptionStr(obj, set.c_str(), 1, SRC_FILE);
    return rc != 0 ? rc : optProcIEFile(obj, error, 0);
  });
}

// A system options file whose stanza holds the statements.
double readSystemFile(const std::string& path, long* entries) {
  char name[optPathSize];
  snprintf(name, sizeof(name), "%s", path.c_str());
  return timedRead("system options file", entries, [&](optionObject* obj, optError* error) {
    return obj->processOptions(obj, OPT_FILE_SYSTEM, name, SRC_FILE, error);
  });
}

// The outside reference: the least a reader of these lines must do.
double readMinimal(const std::string& path, long* entries) {
  auto t0 = Clock::now();
  FILE* f = fopen(path.c_str(), "r");
  if (!f) exit(1);
  std::unordered_set<std::string> seen;
  std::vector<const std::string*> order;
  char line[1024];
  while (fgets(line, sizeof(line), f)) {
    char* end = line + strcspn(line, "\n");
    *end = '\0';
    char* blank = strchr(line, ' ');
    if (!blank) continue;
    *blank = '\0';
    char* pattern = blank + 1;
    pattern[strcspn(pattern, " ")] = '\0';
    std::string key = std::string(line) + '\0' + pattern;
    auto [it, added] = seen.insert(std::move(key));
    if (added) order.push_back(&*it);
  }
  fclose(f);
  *entries = static_cast<long>(order.size());
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  return s;
}

// awk over the file: seconds of its processor time, and the distinct
// statements it counted; -1 when it cannot run.
double readAwk(const std::string& path, long* entries) {
  std::string out = path + ".awk";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const char* argv[] = {"awk", "!seen[$1 FS $2]++ {n++} END {print n}", nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "awk", &fa, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  rusage ru{};
  if (rc != 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  FILE* f = fopen(out.c_str(), "r");
  *entries = 0;
  if (f) {
    if (fscanf(f, "%ld", entries) != 1) *entries = 0;
    fclose(f);
  }
  std::filesystem::remove(out);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

// Median of a few runs; fewer runs for the large sizes.
template <typename F>
double median(int runs, F once) {
  std::vector<double> t;
  for (int i = 0; i < runs; i++) t.push_back(once());
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

struct Row {
  long count;
  double ie, sys, ref, awk;   // microseconds per statement; < 0 when skipped
};

}  // namespace

int main(int argc, char** argv) {
  long largest = argc > 1 ? atol(argv[1]) : 1000000;
  char tmpl[] = "/tmp/zqbenchieXXXXXX";
  if (!mkdtemp(tmpl)) {
    perror("mkdtemp");
    return 1;
  }
  std::string dir = tmpl;
  zqCoreInit();

  std::vector<Row> rows;
  bool ieOn = true, sysOn = true;
  for (long count = 1000; count <= largest; count *= 10) {
    std::string body = statements(count);
    std::string ieFile = dir + "/inclexcl.list";
    std::string sysFile = dir + "/zqv.sys";
    writeFile(ieFile, body);
    writeFile(sysFile, "SERVERNAME s\nTCPSERVERADDRESS 127.0.0.1\n" + body);
    int runs = count <= 10000 ? 7 : (count <= 100000 ? 5 : 3);
    long refEntries = 0;
    Row r{count, -1, -1, -1, -1};
    r.ref = median(runs, [&] { return readMinimal(ieFile, &refEntries); }) * 1e6 / count;
    long awkEntries = 0;
    r.awk = median(runs, [&] { return readAwk(ieFile, &awkEntries); });
    if (r.awk >= 0) r.awk = r.awk * 1e6 / count;
    if (r.awk >= 0 && awkEntries != refEntries)
      fprintf(stderr, "awk counted %ld statements, the reference %ld\n", awkEntries, refEntries);
    // Microseconds per statement of one reader; a long run is not repeated.
    auto measure = [&](const char* what, bool* on, double (*read)(const std::string&, long*),
                       const std::string& file) {
      if (!*on) return -1.0;
      long entries = 0;
      double first = read(file, &entries);
      double s = first;
      if (first * 10 > kBudgetSeconds) *on = false;
      if (first < kBudgetSeconds / 4) s = median(runs, [&] { return read(file, &entries); });
      if (entries != refEntries)
        fprintf(stderr, "%s kept %ld statements, the reference %ld\n", what, entries, refEntries);
      return s * 1e6 / count;
    };
    r.ie = measure("include/exclude file", &ieOn, readIncludeFile, ieFile);
    r.sys = measure("system options file", &sysOn, readSystemFile, sysFile);
    rows.push_back(r);
    std::filesystem::remove(ieFile);
    std::filesystem::remove(sysFile);
  }
  std::filesystem::remove_all(dir);
  zqCoreCleanUp();

  auto cell = [](double v, char* out, size_t n) {
    if (v < 0) snprintf(out, n, "%10s", "skipped");
    else snprintf(out, n, "%10.3f", v);
  };
  printf("Reading include/exclude statements: microseconds per statement (median)\n");
  printf("%10s %10s %10s %10s %10s %9s %9s %9s\n", "statements", "ie file", "opt file", "minimal", "awk",
         "ie/min", "opt/min", "ie/awk");
  for (const Row& r : rows) {
    char a[32], b[32], c[32], d[32];
    cell(r.ie, a, sizeof(a));
    cell(r.sys, b, sizeof(b));
    cell(r.ref, c, sizeof(c));
    cell(r.awk, d, sizeof(d));
    printf("%10ld %s %s %s %s", r.count, a, b, c, d);
    if (r.ie >= 0) printf(" %9.1f", r.ie / r.ref); else printf(" %9s", "-");
    if (r.sys >= 0) printf(" %9.1f", r.sys / r.ref); else printf(" %9s", "-");
    if (r.ie >= 0 && r.awk > 0) printf(" %9.2f", r.ie / r.awk); else printf(" %9s", "-");
    printf("\n");
  }
  // From the smallest size to the largest that each reader reached; the
  // ratio to the minimal reader takes out what the machine itself adds.
  auto growth = [&](const char* what, double Row::*field) {
    const Row& lo = rows.front();
    const Row* hi = &lo;
    for (const Row& r : rows)
      if (r.*field >= 0) hi = &r;
    printf("  %-9s x%.2f from %ld to %ld statements, x%.2f of the minimal reader's growth%s\n",
           what, hi->*field / lo.*field, lo.count, hi->count,
           (hi->*field / lo.*field) / (hi->ref / lo.ref),
           hi == &rows.back() ? "" : " (larger sizes skipped: too slow)");
  };
  if (!rows.empty()) {
    printf("Growth of the cost per statement:\n");
    growth("ie file", &Row::ie);
    growth("opt file", &Row::sys);
  }
  return 0;
}
