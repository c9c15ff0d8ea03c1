// The error-log pruner, over a log of lines the input describes.
//
// Input: byte 0 the retention in days (0 to 255), byte 1 bit 0 whether the
// pruned lines are saved; then lines, each a kind byte and its text up to
// the next newline:
//   kind % 4 == 0: dated (kind / 4) % 64 days ago, in the date format of the
//                  run, then the text
//   kind % 4 == 1: the text alone, which may or may not begin with a date
//   kind % 4 == 2: dated as 0, without the line's newline (the last line)
//   kind % 4 == 3: a line of 400 to 1000 bytes dated as 0, so that the pruner
//                  reads it in pieces
// Oracles:
// - nothing is lost: the kept log and the save file, merged in order, give
//   the log line for line, and the counts are the lines read and those
//   saved;
// - of the lines whose age the target wrote, those younger than the
//   retention stay and the older ones go; a text-only line without a digit
//   where a date would be stays exactly when a line of the retention came
//   before it;
// - pruning again the same day changes nothing;
// - the log keeps its permissions.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "date.h"
#include "fuzzsupport.h"
#include "log.h"

namespace {

struct Line {
  std::string text;  // newline included, when it has one
  int age = -1;      // days, -1 when the target did not date it
};

std::string datedPrefix(int daysAgo) {
  nfDate today{}, then{};
  dateLocal(&today);
  dateIncr(&today, -daysAgo, &then);
  char date[DATE_TEXT_SIZE] = {}, time[DATE_TEXT_SIZE] = {};
  dateFmt(&then, date, time);
  return std::string(date) + " " + time + " ";
}

std::vector<Line> describe(fuzz::Params& in) {
  std::vector<Line> lines;
  std::string_view rest = in.rest();
  while (!rest.empty() && lines.size() < 64) {
    const unsigned kind = static_cast<unsigned char>(rest[0]);
    rest.remove_prefix(1);
    size_t nl = rest.find('\n');
    std::string text(rest.substr(0, nl));
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    Line l;
    switch (kind % 4) {
      case 0: l.age = static_cast<int>((kind / 4) % 64); l.text = datedPrefix(l.age) + text + "\n"; break;
      case 1: l.text = text + "\n"; break;
      case 2: l.age = 0; l.text = datedPrefix(0) + text; break;
      default:
        l.age = 0;
        l.text = datedPrefix(0) + std::string(400 + (kind * 37) % 600, 'x') + text + "\n";
        break;
    }
    lines.push_back(std::move(l));
    if (kind % 4 == 2) break;
  }
  return lines;
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  for (size_t at = 0; at < s.size();) {
    size_t nl = s.find('\n', at);
    size_t end = nl == std::string::npos ? s.size() : nl + 1;
    out.push_back(s.substr(at, end - at));
    at = end;
  }
  return out;
}

// Whether log is an order-keeping merge of a and b, and which side each
// line came from (true: a). Lines may repeat, so this is the full search.
bool merge(const std::vector<std::string>& log, const std::vector<std::string>& a, const std::vector<std::string>& b,
           std::vector<bool>* fromA) {
  const size_t n = a.size(), m = b.size();
  if (n + m != log.size()) return false;
  std::vector<std::vector<char>> can(n + 1, std::vector<char>(m + 1, 0));
  can[n][m] = 1;
  for (size_t i = n + 1; i-- > 0;)
    for (size_t j = m + 1; j-- > 0;) {
      if (i == n && j == m) continue;
      const std::string& l = log[i + j];
      can[i][j] = (i < n && a[i] == l && can[i + 1][j]) || (j < m && b[j] == l && can[i][j + 1]);
    }
  if (!can[0][0]) return false;
  fromA->clear();
  for (size_t i = 0, j = 0; i + j < log.size();) {
    bool takeA = i < n && a[i] == log[i + j] && can[i + 1][j];
    fromA->push_back(takeA);
    takeA ? ++i : ++j;
  }
  return true;
}

}  // namespace

FUZZ_START_CORE_ONCE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Params in(data, size);
  const unsigned retention = in.byte();
  const bool save = in.byte() & 1;
  const std::vector<Line> lines = describe(in);
  std::string log;
  for (const Line& l : lines) log += l.text;

  const std::string logName = fuzz::scratchPath("error.log"), saveName = fuzz::scratchPath("error.pru");
  unlink(saveName.c_str());
  fuzz::writeFile(logName, log.data(), log.size(), 0640);
  logPruneCounts_t counts{};
  int rc = logPruneFile(logName.c_str(), 0, retention, save ? saveName.c_str() : nullptr, &counts);
  FUZZ_CHECK(rc == LOG_PRUNE_OK, "prune failed: %d", rc);
  const std::string kept = fuzz::readFile(logName);
  bool saved = false;
  const std::string pruned = fuzz::readFile(saveName, &saved);
  FUZZ_CHECK(save || !saved, "a save file without saving");

  const std::vector<std::string> all = split(log), keptLines = split(kept);
  FUZZ_CHECK(counts.lines == all.size(), "%lu lines counted of %zu", counts.lines, all.size());
  FUZZ_CHECK(counts.pruned + keptLines.size() == all.size(), "%lu pruned and %zu kept of %zu", counts.pruned,
             keptLines.size(), all.size());
  if (save) {
    std::vector<bool> fromKept;
    FUZZ_CHECK(merge(all, keptLines, split(pruned), &fromKept), "the kept and saved lines do not make up the log");
    // Each piece of a long line goes the way of its first, so the lines of
    // the log are the target's lines.
    bool recentSeen = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      const Line& l = lines[i];
      if (l.age >= 0) {
        const bool stays = static_cast<unsigned>(l.age) < retention;
        recentSeen = recentSeen || stays;
        FUZZ_CHECK(fromKept[i] == stays, "line %zu, %d days old, %s with retention %u", i, l.age,
                   fromKept[i] ? "kept" : "pruned", retention);
      } else if (l.text.substr(0, 10).find_first_of("0123456789") == std::string::npos) {
        // Without a digit in the ten characters a date is read from, the line is undated.
        FUZZ_CHECK(fromKept[i] == recentSeen, "undated line %zu %s", i, fromKept[i] ? "kept" : "pruned");
      } else if (fromKept[i]) {
        recentSeen = true;  // a recent date, or undated after one
      }
    }
  } else {
    size_t at = 0;
    for (const std::string& l : all)
      if (at < keptLines.size() && keptLines[at] == l) ++at;
    FUZZ_CHECK(at == keptLines.size(), "the kept lines are not lines of the log in its order");
  }

  struct stat st {};
  FUZZ_CHECK(stat(logName.c_str(), &st) == 0 && (st.st_mode & 07777) == 0640, "the log's mode changed");
  logPruneCounts_t again{};
  rc = logPruneFile(logName.c_str(), 0, retention, nullptr, &again);
  FUZZ_CHECK(rc == LOG_PRUNE_OK && again.pruned == 0 && fuzz::readFile(logName) == kept,
             "a second prune changed the log (%lu pruned)", again.pruned);
  return 0;
}
