// Instrumentation sample points: where the time of an operation goes.
#include "trace.h"

#include <cstdio>
#include <string>
#include <sys/time.h>

namespace {

// Microseconds since the epoch are held in a double, which represents present-day values exactly,
// so subtracting two samples loses nothing.
double nowUs() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return 1e6 * static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec);
}

// A bucket of accumulated time; an average is total divided by count, so both must be cleared
// together.
struct Section {
  const char* name;
  double total;  // microseconds
  // Set and read by the detailed points alone; SimpleInstr measures from its own prev instead.
  double start;
  unsigned count;
};

// Names longer than width are kept whole, so they push the later columns right rather than being
// cut.
std::string pad(const char* s, size_t width) {
  std::string out(s);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

const std::string kDashes = "\n" + std::string(66, '-') + "\n";

void heading() {
  trPrint("\nTimes (sec) and difference from previous time (msec):\n");
  trPrint("Sample                   Current   Difference  Updated Section  Updated Time\n");
  trPrint("%s", kDashes.c_str());
  trPrint("Entry\n");
}

// Prints sections first to last inclusive. lineFmt must take a string, two doubles and an unsigned
// in that order, since the compiler's format check is switched off around its use.
void summary(const char* title, double elapsedUs, const Section* s, int first, int last,
             const char* lineFmt) {
  trPrint("%s", kDashes.c_str());
  trPrint("%s: %9.3lf sec\n", title, elapsedUs / 1e6);
  trPrint("\nSection      Total Time(sec)  Average Time(msec)  Frequency used\n");
  trPrint("%s", kDashes.c_str());
  for (int i = first; i <= last; ++i) {
    // A section never charged has count 0 and shows 0.0 instead of dividing by zero. A total of
    // 3000 microseconds over 2 charges gives 1.5 msec.
    double avg = s[i].count ? s[i].total / 1e3 / s[i].count : 0.0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    trPrint(lineFmt, pad(s[i].name, 14).c_str(), s[i].total / 1e6, avg, s[i].count);
#pragma GCC diagnostic pop
  }
  trPrint("%s", kDashes.c_str());
}

// The state arrives as unsigned, so -1 is reported as 4294967295.
void wrongState(unsigned state, const char* flag) {
  char text[96];
  std::snprintf(text, sizeof text, "wrong state: %u for trace %s\n", state, flag);
  trPrintStamped(text);
}

// Sample points charged to one section each (client and interface routines).
struct SimpleInstr {
  const char* const* states;
  // Indexed by state: the section that receives the time since the previous sample. It needs
  // nStates entries, each below nSections.
  const int* charge;
  int nStates;
  Section* sections;
  int nSections;
  size_t width;
  const char* flagName;
  double base = 0, prev = 0;

  void sample(int state) {
    // Tested before either table is indexed. A rejected state leaves prev alone, so its time falls
    // into the next valid sample.
    if (state < 0 || state >= nStates) {
      wrongState(static_cast<unsigned>(state), flagName);
      return;
    }
    double t = nowUs();
    // State 0 must come first: it sets the base for all later differences and clears totals left
    // from an earlier run. It charges nothing itself, so charge[0] is not used.
    if (state == 0) {
      base = prev = t;
      for (int i = 0; i < nSections; ++i) sections[i].total = 0, sections[i].count = 0;
      if (Trace[TR_INSTR_VERBOSE]) heading();
      return;
    }
    Section& s = sections[charge[state]];
    double diff = t - prev;
    prev = t;
    s.total += diff;
    ++s.count;
    if (Trace[TR_INSTR_VERBOSE])
      trPrint("%s: %9.3lf   %9.1lf    %s   %9.3lf\n", pad(states[state], width).c_str(),
              (t - base) / 1e6, diff / 1e3, pad(s.name, 14).c_str(), s.total / 1e6);
    // The summary depends only on reaching the last state, not on INSTR_VERBOSE, which governs the
    // heading and the line per sample.
    if (state == nStates - 1)
      summary("\n\nFinal Instrumentation statistics\n\nElapsed time", t - base, sections, 0,
              nSections - 1, "%s  %9.3lf      %9.1lf       %9u\n");
  }
};

const char* const kClientStates[] = {"Entry", "Before Network Send", "After Network Send",
                                     "Before Network Recv", "After Network Recv", "Exit"};
// Client state 2, After Network Send, charges the stretch since state 1 to section 2, Network
// Send; state 3 then charges the wait before receiving to section 1, Server.
const int kClientCharge[] = {0, 0, 2, 1, 3, 0};
Section clientSections[] = {{"Client", 0, 0, 0}, {"Server", 0, 0, 0}, {"Network Send", 0, 0, 0},
                            {"Network Recv", 0, 0, 0}};
SimpleInstr clientInstr{kClientStates, kClientCharge, 6, clientSections, 4, 20, "INSTR_CLIENT"};

const char* const kApiStates[] = {"Session init", "Start txn",      "End txn",   "Start send obj",
                                  "End send obj", "Start query",    "End query", "Start get data",
                                  "End get data", "Start get obj",  "End get obj", "Terminate"};
const int kApiCharge[] = {0, 1, 0, 2, 1, 3, 0, 4, 0, 5, 4, 0};
Section apiSections[] = {{"In session", 0, 0, 0},  {"In transaction", 0, 0, 0},
                         {"In send object", 0, 0, 0}, {"In query", 0, 0, 0},
                         {"In get data", 0, 0, 0}, {"In get object", 0, 0, 0}};
SimpleInstr apiInstr{kApiStates, kApiCharge, 12, apiSections, 6, 19, "INSTR_API"};

// The detailed client points: Before and After pairs around named sections,
// the time between them charged to the transaction.
enum { kClient, kSetup, kFirstNamed, kTransaction = 5, kCleanup = 12, kDetailSections };
// The order must match the enum above and pairSection, which compute indexes into this table.
Section detailSections[kDetailSections] = {
    {"Client", 0, 0, 0},      {"Client Setup", 0, 0, 0},  {"Process Dirs", 0, 0, 0},
    {"Solve Tree", 0, 0, 0},  {"Compute", 0, 0, 0},       {"Transaction", 0, 0, 0},
    {"BeginTxn Verb", 0, 0, 0}, {"File I/O", 0, 0, 0},    {"Compression", 0, 0, 0},
    {"Data Verb", 0, 0, 0},   {"Confirm Verb", 0, 0, 0},  {"EndTxn Verb", 0, 0, 0},
    {"Client Cleanup", 0, 0, 0}};
// Indexed by (state - 1) / 2, so states 1 and 2 are the first pair and 17 and 18 the last.
const char* const kPairNames[] = {"Process Dirs", "Solve Tree", "Compute", "BeginTxn Verb", "File I/O",
                                  "Compression", "Data Verb", "Confirm Verb", "EndTxn Verb"};
double detailBase = 0, detailPrev = 0;
bool detailSetupOpen = false;

// Skips the Transaction slot in the middle of the table: pairs 0 to 2 map to sections 2 to 4,
// pairs 3 to 8 to sections 6 to 11.
int pairSection(int pair) { return pair < 3 ? kFirstNamed + pair : kTransaction + 1 + (pair - 3); }

void endSection(int k, double t) {
  detailSections[k].total += t - detailSections[k].start;
  ++detailSections[k].count;
}

}  // namespace

void trPrintInstr(int state) {
  if (Trace[TR_INSTR_CLIENT]) clientInstr.sample(state);
}

void trPrintInstrAPI(int state) {
  if (Trace[TR_INSTR_API]) apiInstr.sample(state);
}

// Splits the run into setup, named sections, the transaction time between them, and cleanup. With
// state 0 at 0, state 9 at 500, state 10 at 800 and state 19 at 1000 microseconds, Setup gets 500,
// File I/O 300, Cleanup 200 and Transaction 0 with a count of 1.
void trPrintInstrDetail(int state) {
  if (!Trace[TR_INSTR_CLIENT_DETAIL]) return;
  if (state < 0 || state > 19) {
    wrongState(static_cast<unsigned>(state), "INSTR_CLIENT_DETAIL");
    return;
  }
  TraceObject* obj = getGlobalTraceObject();
  // The trace object may not exist yet; the timing goes on without it.
  if (obj) obj->lastDetailState = state;
  double t = nowUs();
  if (state == 0) {
    detailBase = detailPrev = t;
    for (Section& s : detailSections) s.total = 0, s.start = t, s.count = 0;
    detailSetupOpen = true;
    if (Trace[TR_INSTR_VERBOSE]) heading();
    return;
  }
  // The first sample after state 0, whichever it is, ends setup and opens the transaction stretch
  // at the same instant.
  if (detailSetupOpen) {
    endSection(kSetup, t);
    detailSetupOpen = false;
    detailSections[kTransaction].start = t;
  }
  std::string name;
  int shown;
  if (state == 19) {
    name = "Exit";
    // The stretch open since the last After sample is handed to cleanup, so it is not counted as
    // transaction time.
    detailSections[kCleanup].start = detailSections[kTransaction].start;
    endSection(kCleanup, t);
    shown = kCleanup;
  } else {
    int pair = (state - 1) / 2;
    int k = pairSection(pair);
    bool before = (state % 2) == 1;
    name = std::string(before ? "Before " : "After ") + kPairNames[pair];
    // Before closes the transaction stretch and After reopens it, so pairs must not nest or
    // overlap, or the same time would be charged twice.
    if (before) {
      endSection(kTransaction, t);
      detailSections[k].start = t;
      shown = kTransaction;
    } else {
      endSection(k, t);
      detailSections[kTransaction].start = t;
      shown = k;
    }
  }
  double diff = t - detailPrev;
  detailPrev = t;
  if (Trace[TR_INSTR_VERBOSE])
    trPrint("%s  %9.3lf   %9.1lf    %s   %9.3lf\n", pad(name.c_str(), 20).c_str(), (t - detailBase) / 1e6,
            diff / 1e3, pad(detailSections[shown].name, 14).c_str(), detailSections[shown].total / 1e6);
  // The range starts at kSetup because no detailed point charges the Client entry.
  if (state == 19)
    summary("\n\nFinal Detailed Instrumentation statistics\n\nElapsed time", t - detailBase, detailSections,
            kSetup, kCleanup, "%s  %9.3lf      %9.1lf      %9u\n");
}
