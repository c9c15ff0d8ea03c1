// Reading include/exclude statements: cost per statement at 10^3 to 10^6
// statements, read from an include/exclude file and from a stanza of the
// system options file, beside a minimal reader of the same lines (read a
// line, split keyword and pattern, insert into an unordered_set) run in the
// same process.  The reading must grow linearly: the cost per statement at
// 10^6 should stay within a small factor of that at 10^3, and so should the
// ratio to the minimal reader.
//
// Usage: bench_inclexcl [largest count, default 1000000]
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

namespace {

using Clock = std::chrono::steady_clock;

// A size whose single run takes longer than this is not followed by larger
// ones: a reader that grows quadratically would take hours at 10^6.
constexpr double kBudgetSeconds = 30.0;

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

// Reads the include/exclude file into a fresh option object; seconds, and
// the length of the list for the cross-check.
double readIncludeFile(const std::string& path, long* entries) {
  optionObject* obj = new_optionObject(ctCLBackup, nullptr);
  optionObjectP = obj;
  std::string set = "INCLEXCL " + path;
  if (!obj || obj->validateAnyOptionStr(obj, set.c_str(), 1, SRC_FILE) != 0) {
    fprintf(stderr, "cannot set INCLEXCL\n");
    exit(1);
  }
  optError* error = new_optError();
  auto t0 = Clock::now();
  int rc = optProcIEFile(obj, error, 0);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (rc != 0) {
    fprintf(stderr, "include/exclude file: rc %d at line %d\n", rc, error->lineNumber);
    exit(1);
  }
  *entries = listLength(obj->optP);
  delete_optError(error);
  delete_optionObject(obj);
  return s;
}

// Reads a system options file whose stanza holds the statements.
double readSystemFile(const std::string& path, long* entries) {
  optionObject* obj = new_optionObject(ctCLBackup, nullptr);
  optionObjectP = obj;
  optError* error = new_optError();
  char name[optPathSize];
  snprintf(name, sizeof(name), "%s", path.c_str());
  auto t0 = Clock::now();
  int rc = obj->processOptions(obj, OPT_FILE_SYSTEM, name, SRC_FILE, error);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (rc != 0) {
    fprintf(stderr, "system options file: rc %d at line %d\n", rc, error->lineNumber);
    exit(1);
  }
  *entries = listLength(obj->optP);
  delete_optError(error);
  delete_optionObject(obj);
  return s;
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
  double ie, sys, ref;   // microseconds per statement; < 0 when skipped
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
    Row r{count, -1, -1, -1};
    long refEntries = 0, ieEntries = 0, sysEntries = 0;
    r.ref = median(runs, [&] { return readMinimal(ieFile, &refEntries); }) * 1e6 / count;
    if (ieOn) {
      double first = readIncludeFile(ieFile, &ieEntries);
      if (first > kBudgetSeconds) {
        r.ie = first * 1e6 / count;
        ieOn = false;
      } else {
        r.ie = median(runs, [&] { return readIncludeFile(ieFile, &ieEntries); }) * 1e6 / count;
      }
      if (ieEntries != refEntries)
        fprintf(stderr, "include/exclude file kept %ld statements, the reference %ld\n",
                ieEntries, refEntries);
    }
    if (sysOn) {
      double first = readSystemFile(sysFile, &sysEntries);
      if (first > kBudgetSeconds) {
        r.sys = first * 1e6 / count;
        sysOn = false;
      } else {
        r.sys = median(runs, [&] { return readSystemFile(sysFile, &sysEntries); }) * 1e6 / count;
      }
      if (sysEntries != refEntries)
        fprintf(stderr, "system options file kept %ld statements, the reference %ld\n",
                sysEntries, refEntries);
    }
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
  printf("%10s %10s %10s %10s %9s %9s\n", "statements", "ie file", "opt file", "minimal",
         "ie/min", "opt/min");
  for (const Row& r : rows) {
    char a[32], b[32], c[32];
    cell(r.ie, a, sizeof(a));
    cell(r.sys, b, sizeof(b));
    cell(r.ref, c, sizeof(c));
    printf("%10ld %s %s %s", r.count, a, b, c);
    if (r.ie >= 0) printf(" %9.1f", r.ie / r.ref); else printf(" %9s", "-");
    if (r.sys >= 0) printf(" %9.1f", r.sys / r.ref); else printf(" %9s", "-");
    printf("\n");
  }
  if (rows.size() >= 2) {
    const Row& lo = rows.front();
    const Row& hi = rows.back();
    printf("Growth of the cost per statement, %ld to %ld statements:\n", lo.count, hi.count);
    if (hi.ie >= 0) printf("  ie file  x%.2f (minimal reader x%.2f)\n", hi.ie / lo.ie, hi.ref / lo.ref);
    else printf("  ie file  stopped: a run took longer than %.0f s\n", kBudgetSeconds);
    if (hi.sys >= 0) printf("  opt file x%.2f (minimal reader x%.2f)\n", hi.sys / lo.sys, hi.ref / lo.ref);
    else printf("  opt file stopped: a run took longer than %.0f s\n", kBudgetSeconds);
  }
  return 0;
}
