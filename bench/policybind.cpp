// Binding speed: files bound per second by pbFileBind with 50 and 500
// include/exclude statements, beside a loop of fnmatch(3) over the same
// names and patterns (each name tried against the patterns newest first
// until one matches, as the binding walks its list). Both run in turns in
// one process; the medians and the median of the per-round ratios are
// printed.
// fnmatch runs each pattern in its form of fnmatchform.h.
//
// Usage: bench_policybind [names, default 100000]
#include <fnmatch.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "attrib.h"
#include "fnmatchform.h"
#include "heap.h"
#include "optinclexcl.h"
#include "optobject.h"
#include "optsessseams.h"
#include "policybind.h"
#include "policyobject.h"
#include "policyrecord.h"
#include "sidebyside.h"

namespace {

struct Statement {
  std::string keyword;
  std::string pattern;
  std::string mc;
};

// n statements of the shapes include/exclude lists have: whole trees,
// extensions anywhere, one level of a directory, classes of characters.
std::vector<Statement> statements(int n) {
  std::vector<Statement> out;
  for (int i = 0; i < n; i++) {
    std::string k = std::to_string(i);
    switch (i % 6) {
      case 0: out.push_back({"EXCLUDE", "/home/u" + k + "/.../*.tmp", ""}); break;
      case 1: out.push_back({"INCLUDE", "/data/d" + k + "/.../*.db", "MCA"}); break;
      case 2: out.push_back({"EXCLUDE.BACKUP", "/srv/app" + k + "/cache/*", ""}); break;
      case 3: out.push_back({"EXCLUDE", "/.../*.x" + k, ""}); break;
      case 4: out.push_back({"INCLUDE", "/opt/p" + k + "/[a-c]*.dat", ""}); break;
      default: out.push_back({"EXCLUDE", "/var/log/l" + k + "/*", ""}); break;
    }
  }
  return out;
}

// Names that hit statements at every depth of the list, and many that hit none.
std::vector<std::string> names(int count, int statementCount) {
  std::mt19937 rng(29);
  const char* dirs[] = {"src", "docs", "lib", "cache", "build", "x", "notes"};
  std::vector<std::string> v;
  v.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    std::string k = std::to_string(rng() % static_cast<unsigned>(statementCount));
    std::string d = dirs[rng() % 7];
    switch (rng() % 8) {
      case 0: v.push_back("/home/u" + k + "/" + d + "/f" + std::to_string(i) + ".tmp"); break;
      case 1: v.push_back("/data/d" + k + "/" + d + "/t.db"); break;
      case 2: v.push_back("/srv/app" + k + "/cache/blob" + std::to_string(i)); break;
      case 3: v.push_back("/opt/p" + k + "/b" + d + ".dat"); break;
      default: v.push_back("/home/u" + k + "/" + d + "/" + d + "/report" + std::to_string(i) + ".pdf"); break;
    }
  }
  return v;
}

// The set the binding resolves the include classes against.
polrec::Bytes policySet() {
  using namespace polrec;
  return cat({header("STANDARD", 1, 9), mgmtClass("STANDARD", 1, {backupCG("S", 11, 0, 30)}),
              mgmtClass("MCA", 2, {backupCG("S", 21, 0, 60)})});
}

polrec::Bytes gRecord;

void run(int statementCount, int nameCount) {
  optionObject* obj = new_optionObject(ctCLBackup, nullptr);
  if (!obj) std::exit(1);
  optionObjectP = obj;
  std::vector<Statement> st = statements(statementCount);
  obj->setValidMode(obj, VALID_SYSTEM);
  for (const Statement& s : st) {
    std::string line = s.keyword + " " + s.pattern + (s.mc.empty() ? "" : " " + s.mc);
    if (obj->validateOptionStr(obj, line.c_str(), 1, SRC_FILE) != 0) {
      std::fprintf(stderr, "statement refused: %s\n", line.c_str());
      std::exit(1);
    }
  }
  PolicyObject* po = new_PolicyObject(obj->optP);
  if (!po || po->psqSendQuery(po, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "the policy set was not taken\n");
    std::exit(1);
  }

  // The reference walks the patterns newest first, as the list holds them.
  std::vector<std::string> fn;
  std::vector<int> mode;
  for (auto it = st.rbegin(); it != st.rend(); ++it) {
    fn.push_back(bench::fnmatchForm(it->pattern));
    mode.push_back(it->keyword == "INCLUDE" ? 1 : 2);
  }
  const std::vector<std::string> list = names(nameCount, statementCount);

  long oursSum = 0, refSum = 0;
  auto ours = [&] {
    long sum = 0;
    double ns = bench::timeNs([&] {
      Attrib a{};
      for (const std::string& n : list) {
        pbFileBind(po, n.c_str(), &a, PB_KIND_INCREMENTAL);
        sum += attrGetBindResult(&a);
      }
    });
    oursSum = sum;
    return ns / static_cast<double>(list.size());
  };
  auto ref = [&] {
    long sum = 0;
    double ns = bench::timeNs([&] {
      for (const std::string& n : list) {
        int result = 2;
        for (size_t k = 0; k < fn.size(); k++)
          if (fnmatch(fn[k].c_str(), n.c_str(), 0) == 0) {
            result = mode[k] == 1 ? 1 : 0;
            break;
          }
        sum += result;
      }
    });
    refSum = sum;
    return ns / static_cast<double>(list.size());
  };
  bench::Pair p = bench::sideBySide(7, ours, ref);
  std::printf("%4d statements, %d names, median of 7 rounds:\n", statementCount, nameCount);
  std::printf("  pbFileBind     %9.0f files/s  (%7.1f ns/file, results %ld)\n", 1e9 / p.ours, p.ours, oursSum);
  std::printf("  fnmatch loop   %9.0f files/s  (%7.1f ns/file, results %ld)\n", 1e9 / p.ref, p.ref, refSum);
  std::printf("  ratio pbFileBind/fnmatch time = %.2f\n", p.ratio);

  delete_PolicyObject(po);
  delete_optionObject(obj);
  optionObjectP = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (count <= 0) count = 100000;
  if (zqCoreInit() != 0) return 1;
  gRecord = policySet();
  static const optSessionSeams seams{
      nullptr,
      nullptr,
      [](Sess_o*, const char*) { return 0; },
      [](Sess_o*, const unsigned char** r, uint32_t* n) {
        *r = gRecord.data();
        *n = static_cast<uint32_t>(gRecord.size());
        return 0;
      },
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
  optSetSessionSeams(&seams);
  run(50, count);
  run(500, count);
  zqCoreCleanUp();
  return 0;
}
