// Trace facility: flags, destinations, the wrapping trace file and the
// routines that write trace lines and error-log lines.
#include "trace.h"

#include "fdutil.h"
#include "heap.h"
#include "log.h"
#include "nls.h"
#include "date.h"
#include "strutil.h"
#include "switchprocess.h"
#include "zqtypes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

static const char trSrcFile[] = "trace.cpp";

// Indexed by the TR_ constants, nonzero meaning on. The flags live outside the trace object, so
// they can be set before it exists.
unsigned char Trace[TR_NUM_FLAGS];
// Each entry holds a set mark and the number given behind the colon in trProcTestFlags.
trTestEntry trTestVec[TT_NUM_FLAGS];

namespace {

struct ClassEntry {
  const char* name;
  bool comm;
};

// The position of an entry is its flag number: resolve stores into Trace at the index where it
// found the name. Moving or inserting a name without the matching TR_ constant would switch the
// wrong flag. Names must be in capitals because words are upper-cased before the search.
constexpr std::array<ClassEntry, TR_NUM_FLAGS> ClassTable = {{
    {"3270COMM", true}, {"3270ERROR", true}, {"ADMIN", false}, {"API", false},
    {"AUDIT", false}, {"COMM", true}, {"COMMDETAIL", true}, {"COMMFULL", true},
    {"COMPRESS", false}, {"CONFIG", false}, {"DIRDETAIL", false}, {"DIROPS", false},
    {"EHLLAPI", true}, {"ENTER", false}, {"ERROR", false}, {"EXIT", false},
    {"FILELISTS", false}, {"FILEOPS", false}, {"FIOATTRIBS", false}, {"FS", false},
    {"GENERAL", false}, {"INCR", false}, {"INSTR", false}, {"INSTR_CLIENT", false},
    {"INSTR_VERBOSE", false}, {"INSTR_CLIENT_DETAIL", false}, {"LINK", false},
    {"MEMDETAIL", false}, {"MEMORY", false}, {"MESSAGES", false}, {"NLS", false},
    {"NTREGISTRY", false}, {"PID", false}, {"POLICY", false}, {"PREFIX", false},
    {"SESSION", false}, {"SESSVERB", false}, {"SM", false}, {"SMSDEBUG", false},
    {"SMVERBOSE", false}, {"TIMESTAMP", false}, {"TRUSTED", false}, {"TXN", false},
    {"VERBADMIN", false}, {"VERBINFO", false}, {"WINUAETRAP", false}, {"INSTR_API", false},
    {"FSPS", false}, {"TEST", false}, {"STATS", false}, {"CONFIRM", false}, {"EVENT", false},
    {"SMLOG", false}, {"DMI", false}, {"THREAD", false}, {"95REGISTRY", false},
    {"EVENTLOG", false}, {"TID", false}, {"DFS", false}, {"API_DETAIL", false},
}};

struct AggrEntry {
  const char* name;
  const char* expansion;
};

// An expansion is a word list that goes through resolve again, so it may name other groups. Words
// apply from left to right, so an exclusion must follow what it cuts, as -NLS follows ALL. A group
// must not lead back to itself, or resolve would recurse without end.
constexpr AggrEntry AggrTable[] = {
    {"ALLCOMM", "COMM 3270COMM EHLLAPI 3270ERROR"},
    {"ALLSESS", "SESSION VERBINFO SESSVERB VERBADMIN"},
    {"ALLFILE", "DIROPS FILEOPS FIOATTRIBS"},
    {"ALLBACK", "INCR TXN POLICY"},
    {"ALLPROC", "ALLBACK ALLFILE ALLSESS"},
    {"NETWARE", "SMSDEBUG"},
    {"SERVICE", "ALL -NLS -COMMDETAIL -COMMFULL -DIRDETAIL -MEMORY -MEMDETAIL"},
    {"DEVELOP", "SERVICE -TIMESTAMP"},
    {"OPTIONS", "CONFIG"},
    {"PERFORM", "CONFIG STATS INSTR_CLIENT_DETAIL"},
};

// Test flag names by entry; entry 36 has none.
constexpr const char* TestClassTable[TT_NUM_FLAGS] = {
    "NONE", "NODATA", "BUMPDAYS", "ZQTASTOP", "CLIENTSTOP", "RC2FILE", "ENDTXN", "NODETACH",
    "RETURNRC", "DISABLENQR", "CONFIRMBYTES", "CONFIRMREADS", "CONFIRMINIT", "CONFIRMOBJTIME",
    "CONFIRMTXNTIME", "NOREADBUFF", "PERFORMANCE", "RANDOM", "CONTINUERESTORE", "NOSIGMASK",
    "WEBEVENTLOG", "DISPLAYNATIVECP", "DISABLENONBLOCKING", "POLLDELAYTIME", "USESPX",
    "ALLOWNETBIOS", "ALLOWNAMEDPIPES", "MAXTCPRECVSIZE", "AGENTTIMEOUT", "USEOEMCODEPAGE",
    "EXCLUDENETWORKFS", "EXCLUDEREMOVABLEFS", "CADTCPPORT", "ASCIIOBJNAMES", "EBCDICOBJNAMES",
    "SENDVERBSIZE", nullptr, "IGNORESOCKETS", "DIAGENTTCPPORT", "INSTALLCONSOLE", "OEMNLSREPOS",
    "ANSINLSREPOS", "OEMLOGMSGS", "ANSILOGMSGS", "OEMDISPLAY", "ANSIDISPLAY", "PERFMON",
    "LONGNAME",
};

// The header is 35 bytes: the tag and two blanks fill 0 to 11, the next write position 12 to 23,
// the maximum size 24 to 33, and a line end sits at 34. ckwrap and openTraceFile rewrite the
// fields in place by these offsets.
constexpr char kHeaderTag[] = "TAVO trace";
constexpr long kHeaderLen = 35;
constexpr long kWrapStart = 36;
// The marker is 14 bytes without its NUL and must stay within the 17 bytes that ckwrap keeps free
// behind a piece.
constexpr char kEndMarker[] = "\nend of data\n\n";
constexpr long kEndMarkerLen = sizeof kEndMarker - 1;
constexpr char kCloseMarker[] = "end of data - close\n\n";
// A wrapping file whose header states a smaller maximum is not continued but started again.
constexpr unsigned long kMinStoredMax = 10240;
constexpr size_t kLineMax = 4096;

// The one trace object, made by new_TraceObject and freed by delete_TraceObject. It is NULL
// outside that span, so the routines here test it first.
TraceObject* traceObj = nullptr;
bool everEnabled = false;  // before a trace object exists
bool everTestFlags = false;
std::string createdFile;  // the trace file this process created, which it may start again

using fdutil::ErrnoGuard;

bool isStandard(FILE* s) { return s == stdout || s == stderr; }

// A destination exists and output is possible.
bool canWrite() {
  return traceObj && (traceObj->stream || traceObj->consoleMode) && trCanOutPut();
}

std::string upper(std::string_view w) {
  std::string s(w);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> words(std::string_view list) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && std::isspace(static_cast<unsigned char>(list[i]))) ++i;
    size_t b = i;
    while (i < list.size() && !std::isspace(static_cast<unsigned char>(list[i]))) ++i;
    if (i > b) out.emplace_back(list.substr(b, i - b));
  }
  return out;
}

// The first word of a name, which may be quoted.
std::string firstWord(const char* text) {
  char word[1024];
  const char* cursor = text;
  GetQuotedToken(&cursor, word, sizeof word);
  return word;
}

// Applies the words from left to right, straight into Trace. An unknown word ends the run with -1,
// but the words before it stay in effect.
int resolve(std::string_view list, bool setting) {
  for (const std::string& raw : words(list)) {
    std::string w = upper(raw);
    bool neg = !w.empty() && w[0] == '-';
    if (neg) w.erase(0, 1);
    // Inside a group that is being switched off every word clears its flag, even one with a minus:
    // -SERVICE clears NLS as well.
    bool value = setting && !neg;
    if (w == "ALL") {
      for (int i = 0; i < TR_NUM_FLAGS; ++i)
        if (i != TR_PREFIX && i != TR_TIMESTAMP) Trace[i] = value;
      // ALL clears the INSTR range whether it switches on or off. INSTR must therefore come after
      // it: "ALL INSTR" keeps the flag, "INSTR ALL" loses it.
      for (int i = TR_INSTR; i <= TR_INSTR_CLIENT_DETAIL; ++i) Trace[i] = 0;
      continue;
    }
    const AggrEntry* ag = std::find_if(std::begin(AggrTable), std::end(AggrTable),
                                       [&](const AggrEntry& a) { return w == a.name; });
    if (ag != std::end(AggrTable)) {
      if (resolve(ag->expansion, value) != 0) return -1;
      continue;
    }
    auto it = std::find_if(ClassTable.begin(), ClassTable.end(),
                           [&](const ClassEntry& c) { return w == c.name; });
    if (it == ClassTable.end()) {
      nlprintf(1823, raw.c_str());
      return -1;
    }
    Trace[it - ClassTable.begin()] = value;
  }
  return 0;
}

trTimeOfDay now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return {tv.tv_sec, tv.tv_usec};
}

std::string makeStamp() {
  std::string s;
  char buf[96];
  if (Trace[TR_TIMESTAMP]) {
    char date[32] = {}, time[32] = {};
    nfDate today;
    dateLocal(&today);
    dateFmt(&today, date, time);
    if (char* blank = std::strchr(time, ' ')) *blank = '\0';
    std::snprintf(buf, sizeof buf, "%s %s.%04lu ", date, time,
                  static_cast<unsigned long>(now().microseconds / 1000));
    s += buf;
  }
  if (Trace[TR_PID]) {
    std::snprintf(buf, sizeof buf, "[%.6u] ", static_cast<unsigned>(getpid()));
    s += buf;
  }
  if (Trace[TR_TID]) s += "[0] ";
  // The colon appears only when some part was written, so with all three flags off the stamp is
  // empty.
  if (Trace[TR_TIMESTAMP] || Trace[TR_PID] || Trace[TR_TID]) s += ": ";
  return s;
}

// Positions a wrapping file for a piece of `length` bytes: when it would
// not fit with its end marker, the rest of the file is blanked and writing
// starts again behind the header. Returns the end marker's position.
long ckwrap(long length) {
  FILE* f = traceObj->stream;
  long p = std::ftell(f);
  // The lower bound keeps a piece from being written over the header.
  if (p < kHeaderLen) p = kHeaderLen;
  long max = static_cast<long>(traceObj->maxSize);
  // With a maximum of 10240, position 10200 and 30 bytes, 10247 is too much: bytes 10200 to 10239
  // are blanked, the piece goes to 36 and the header gets 66 as the next position. Blanking also
  // removes the old end marker, so a reader finds only the current one.
  if (max < p + length + 17) {
    if (p < max) {
      std::fseek(f, p, SEEK_SET);
      std::string blanks;
      for (long i = p; i < max; ++i) {
        SwitchProcess(0);
        blanks.push_back(' ');
      }
      std::fwrite(blanks.data(), 1, blanks.size(), f);
    }
    p = kWrapStart;
  }
  char field[16];
  // Padded to exactly 12 bytes so that it replaces the old number completely and leaves the
  // maximum behind it alone.
  std::snprintf(field, sizeof field, "%-12lu", static_cast<unsigned long>(p + length));
  std::fseek(f, 12, SEEK_SET);
  std::fwrite(field, 1, 12, f);
  // Writing the header field moved the file position, so it is set back to where the piece
  // belongs.
  std::fseek(f, p, SEEK_SET);
  return p + length;
}

void writeFailed() {
  // The name is copied first because trReset clears it, and the stream is detached before it is
  // closed so that nothing can write to a closed file. Afterwards trReset has cleared the class
  // flags and made stderr the destination.
  std::string name = traceObj->fileName;
  FILE* f = traceObj->stream;
  traceObj->stream = nullptr;
  if (f && !isStandard(f)) std::fclose(f);
  trReset();
  nlprintf(1830, name.c_str());
}

// Delivers the stamp and the text to the destination.
void deliver(const std::string& stampText, std::string text) {
  TraceObject* t = traceObj;
  if (t->consoleMode && t->console) {
    // Console mode goes before the stream. The text is handed over only if the callback returned 0
    // for the stamp.
    if (t->console(1, stampText.c_str(), t->consoleData) == 0) t->console(1, text.c_str(), t->consoleData);
    return;
  }
  FILE* f = t->stream;
  if (!f) return;
  if (isStandard(f)) {
    // The switch covers stderr as well as stdout.
    if (t->stdoutAllowed) {
      std::fputs(stampText.c_str(), f);
      std::fputs(text.c_str(), f);
      std::fflush(f);
    }
    return;
  }
  std::string piece = stampText + text;
  bool ok = true;
  if (t->wrap) {
    // A line never makes the file pass its maximum: cut what cannot fit.
    long room = static_cast<long>(t->maxSize) - kWrapStart - 17;
    if (room <= 0) return;
    // With a maximum of 10240 a piece, stamp included, is cut to 10240 - 36 - 17 = 10187 bytes.
    if (static_cast<long>(piece.size()) > room) piece.resize(static_cast<size_t>(room));
    long marker = ckwrap(static_cast<long>(piece.size()));
    ok = std::fwrite(piece.data(), 1, piece.size(), f) == piece.size() &&
         std::fwrite(kEndMarker, 1, kEndMarkerLen, f) == static_cast<size_t>(kEndMarkerLen);
    // fflush stands first so that it runs even after a failed write.
    ok = std::fflush(f) == 0 && ok;
    // Goes back to the start of the end marker, so the next piece overwrites it and just one
    // marker follows the newest data.
    std::fseek(f, marker, SEEK_SET);
  } else {
    ok = std::fwrite(piece.data(), 1, piece.size(), f) == piece.size();
    ok = std::fflush(f) == 0 && ok;
  }
  if (!ok) writeFailed();
}

__attribute__((format(printf, 1, 0))) std::string vformat(const char* format, va_list ap) {
  char buf[kLineMax];
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  if (n < 0) return std::string();
  // vsnprintf returns the length the text would have had, so it is limited to the 4095 bytes
  // really stored.
  return std::string(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

std::string prefix(const char* file, int line) {
  char buf[256];
  // The name is padded to 10 and the number to 4 places: "timer.cpp (  12): ".
  std::snprintf(buf, sizeof buf, "%-10s(%4u): ", file ? file : "", static_cast<unsigned>(line));
  return buf;
}

// The INSTR time line ahead of a traced line.
void timeLine(bool nls) {
  TraceObject* t = traceObj;
  double elapsed = 0, diff = 0;
  trTimeOfDay tod = now();
  // The first sample only sets the base and shows zeros. Later ones show the time since that base
  // and since the line before, both kept in microseconds and divided for display: 1200000 is shown
  // as 1.200 sec.
  if (t->firstSamplePending) {
    t->clockBase = tod;
    t->firstSamplePending = 0;
    t->prevElapsed = 0;
  } else {
    elapsed = static_cast<double>(tod.microseconds - t->clockBase.microseconds) +
              1e6 * static_cast<double>(tod.seconds - t->clockBase.seconds);
    diff = elapsed - t->prevElapsed;
    t->prevElapsed = elapsed;
  }
  std::string text;
  if (nls) {
    char buf[kLineMax];
    if (nlsnprintf(buf, sizeof buf, 20279, elapsed / 1e6, diff / 1e3) > 0) text = buf;
  } else {
    char buf[128];
    std::snprintf(buf, sizeof buf, "Time: %9.3lf sec  Diff: %9.1lf msec,\n", elapsed / 1e6, diff / 1e3);
    text = buf;
  }
  if (!text.empty()) deliver(makeStamp(), text);
}

// One traced line: the time line, the prefix, the stamp and the text.
int traceLine(const char* file, int line, const std::string& text, bool nls) {
  if (!canWrite()) return 0;
  if (Trace[TR_INSTR]) timeLine(nls);
  // Tested again because delivering the time line may have failed and changed the destination.
  if (!canWrite()) return 0;
  std::string body = Trace[TR_PREFIX] ? prefix(file, line) + text : text;
  deliver(makeStamp(), body);
  // Counts the message text alone, without stamp, prefix or time line.
  return static_cast<int>(text.size());
}

std::string nlsText(int msgNum, va_list ap) {
  char buf[kNlsMsgBufSize];
  va_list cp;
  // Formatting uses up an argument list, so it works on a copy and the caller's list stays usable.
  va_copy(cp, ap);
  int n = nlvformat(buf, sizeof buf, static_cast<unsigned>(msgNum), cp);
  va_end(cp);
  return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

// A link given as the trace file is removed and the program stops.
[[noreturn]] void refuseLink(const char* name) {
  char target[1024];
  ssize_t n = readlink(name, target, sizeof target - 1);
  if (n < 0) {
    std::string t = std::string("Error reading symbolic link to trace file '") + name + "'\n";
    nlShowText(NLS_SEV_E, t.c_str());
    zqCoreCleanUp();
    std::exit(1);
  }
  // readlink does not terminate its result; the size passed above leaves room for this byte.
  target[n] = '\0';
  std::string text = std::string("Error writing to trace file '") + name +
                     "' - file is a symbolic link to '" + target + "'\n";
  nlShowText(NLS_SEV_E, text.c_str());
  // unlink removes the link itself; the file it points to is not touched.
  if (unlink(name) != 0) {
    std::string t = std::string("Error deleting symbolic link '") + name + "'\n";
    nlShowText(NLS_SEV_E, t.c_str());
    zqCoreCleanUp();
    std::exit(1);
  }
  LogMsg(text.c_str());
  std::string del = std::string("Deleting symlink ") + name + "\n";
  nlShowText(NLS_SEV_E, del.c_str());
  LogMsg(del.c_str());
  zqCoreCleanUp();
  std::exit(1);
}

std::string header(unsigned long next, unsigned long max) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s  %-12lu%-10lu\n", kHeaderTag, next, max);
  return std::string(buf, static_cast<size_t>(kHeaderLen));
}

// Opens the trace file; the file is never reached through a link and must
// be a regular file. NULL when it cannot be opened or is not ours to wrap.
FILE* openTraceFile(const char* name, bool wrap) {
  // A wrapping file is opened for reading and writing without O_APPEND, because append mode would
  // send the header updates and the wrapped pieces to the end of the file.
  int flags = O_CLOEXEC | O_NOFOLLOW | (wrap ? O_RDWR : O_WRONLY | O_APPEND);
  // O_EXCL makes this succeed only for a new file, which is how createdFile knows what this
  // process made. An existing name gives EEXIST and is opened below without O_CREAT.
  int fd = open(name, flags | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    createdFile = name;
  } else if (errno == EEXIST) {
    fd = open(name, flags);
  }
  if (fd < 0) {
    struct stat st;
    // The second open fails with ELOOP on a link because of O_NOFOLLOW. refuseLink does not
    // return.
    if (errno == ELOOP && lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) refuseLink(name);
    return nullptr;
  }
  struct stat st;
  // Asks about the open descriptor, not the name, so the answer holds for the very file that will
  // be written. Pipes and devices are turned down.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, wrap ? "r+" : "a");
  if (!f) {
    close(fd);
    return nullptr;
  }
  if (!wrap) return f;

  const unsigned long max = traceObj->maxSize;
  long start = kHeaderLen;
  bool fresh = true;
  if (st.st_size > 0) {
    char head[kHeaderLen + 1] = {};
    size_t got = std::fread(head, 1, kHeaderLen, f);
    bool tagged = got >= sizeof kHeaderTag - 1 && std::memcmp(head, kHeaderTag, sizeof kHeaderTag - 1) == 0;
    if (!tagged && createdFile != name) {
      // Not a trace file and not one this process made: somebody's data, left alone.
      std::fclose(f);
      return nullptr;
    }
    if (tagged && got == static_cast<size_t>(kHeaderLen)) {
      unsigned long next = std::strtoul(std::string(head + 12, 12).c_str(), nullptr, 10);
      unsigned long stored = std::strtoul(std::string(head + 24, 10).c_str(), nullptr, 10);
      // The old contents are continued only if the stored maximum is at least 10240 and not above
      // the new one, and the file itself is within the new one. A file made for 20480 is started
      // again under 10240, but continued under 40960 with the new maximum written into its header.
      if (!(stored > max || stored < kMinStoredMax || static_cast<unsigned long>(st.st_size) > max)) {
        fresh = false;
        start = std::max<long>(kHeaderLen, static_cast<long>(next));
        char field[16];
        std::snprintf(field, sizeof field, "%-10lu", max);
        // Besides finding the field, this seek is required by C between reading and writing on the
        // same stream.
        std::fseek(f, 24, SEEK_SET);
        std::fwrite(field, 1, 10, f);
      }
    }
  }
  if (fresh) {
    if (ftruncate(fd, 0) != 0) {
      std::fclose(f);
      return nullptr;
    }
    std::string h = header(static_cast<unsigned long>(kHeaderLen), max);
    std::fseek(f, 0, SEEK_SET);
    std::fwrite(h.data(), 1, h.size(), f);
  }
  std::fflush(f);
  std::fseek(f, start, SEEK_SET);
  return f;
}

}  // namespace

int new_TraceObject(void) {
  // A second call keeps the existing object with its settings and reports success.
  if (traceObj) return 0;
  auto* t = static_cast<TraceObject*>(ZQV_CALLOC(1, sizeof(TraceObject)));
  if (!t) return RC_NO_MEMORY;
  t->firstSamplePending = 1;
  t->firstEnablePending = 1;
  t->stdoutAllowed = 1;
  traceObj = t;
  return 0;
}

void delete_TraceObject(void) {
  // Clears every flag, PREFIX and TIMESTAMP included, which trReset leaves alone; it does so even
  // without a trace object.
  std::memset(Trace, 0, sizeof Trace);
  if (!traceObj) return;
  // stdout and stderr belong to the program and stay open.
  if (traceObj->stream && !isStandard(traceObj->stream)) std::fclose(traceObj->stream);
  ZQV_FREE(traceObj);
  traceObj = nullptr;
}

TraceObject* getGlobalTraceObject(void) { return traceObj; }

int trEnable(const char* list) {
  ErrnoGuard keep;
  bool first = traceObj ? traceObj->firstEnablePending != 0 : !everEnabled;
  // The two defaults are set before the list is applied, so a first list with -PREFIX or
  // -TIMESTAMP can still switch them off.
  if (first) {
    Trace[TR_TIMESTAMP] = 1;
    Trace[TR_PREFIX] = 1;
  }
  everEnabled = true;
  if (traceObj) traceObj->firstEnablePending = 0;
  int rc = resolve(list ? list : "", true);
  if (traceObj) {
    // Worked out again from the complete flag table, so it also drops to 0 when a list switches
    // off the last communication class.
    traceObj->commTracing = 0;
    for (int i = 0; i < TR_NUM_FLAGS; ++i)
      if (ClassTable[i].comm && Trace[i]) traceObj->commTracing = 1;
    traceObj->active = 1;
  }
  return rc;
}

int trProcTestFlags(const char* list) {
  ErrnoGuard keep;
  if (!everTestFlags) {
    everTestFlags = true;
    std::memset(trTestVec, 0, sizeof trTestVec);
  }
  for (const std::string& raw : words(upper(list ? list : ""))) {
    size_t colon = raw.find(':');
    std::string name = raw.substr(0, colon);
    // "CADTCPPORT:1500" stores 1500; a name without a colon stores 0. An unknown name ends the
    // list with -1, but earlier names stay set.
    uint32_t value = colon == std::string::npos
                         ? 0
                         : static_cast<uint32_t>(std::atoi(raw.c_str() + colon + 1));
    if (name == "ALL") {
      for (trTestEntry& e : trTestVec) e = {1, value};
      continue;
    }
    int k = -1;
    // Entries without a name are skipped, so only ALL reaches them.
    for (int i = 0; i < TT_NUM_FLAGS; ++i)
      if (TestClassTable[i] && name == TestClassTable[i]) k = i;
    if (k < 0) {
      std::fprintf(stderr, "Trace flag: '%s' not a valid trace flag\n", raw.c_str());
      return -1;
    }
    trTestVec[k] = {1, value};
  }
  return 0;
}

// Picks the destination from the first word: CONSOLE in either case, STDOUT in capitals only,
// nothing for stderr, else a file. A file that cannot be opened is reported and tracing falls back
// to stderr, still with a result of 0; -1 means no trace object or a name over 1023 bytes.
int trBegin(const char* name) {
  ErrnoGuard keep;
  if (!traceObj) return -1;
  if (!name) name = "";
  if (std::strlen(name) > 1023) {
    nlprintf(1824);
    return -1;
  }
  TraceObject* t = traceObj;
  std::string word = firstWord(name);
  std::string stored = word;
  auto closeFile = [t]() {
    if (t->stream && !isStandard(t->stream)) std::fclose(t->stream);
    t->stream = nullptr;
  };
  if (upper(word) == "CONSOLE") {
    stored.clear();
    // Console mode starts only if a callback is installed and accepts op 0 by returning 0.
    if (t->console) t->consoleMode = t->console(0, "", t->consoleData) == 0;
  } else if (word == "STDOUT") {
    closeFile();
    t->wrap = 0;
    t->stream = stdout;
    t->active = 1;
    trNlsPrintf(trSrcFile, __LINE__, 11287);
    stored.clear();
  } else if (word.empty()) {
    closeFile();
    t->stream = stderr;
    t->active = 1;
    trNlsPrintf(trSrcFile, __LINE__, 11286);
  } else {
    // Closed before opening because the name may be the file already in use, as when trMaxLen
    // switches it to wrapping; its data must be on file before the header is read.
    closeFile();
    FILE* f = openTraceFile(word.c_str(), t->wrap != 0);
    if (!f) {
      nlprintf(1826, word.c_str());
      trReset();
      return 0;
    }
    t->stream = f;
    if (t->maxFixed) {
      t->active = 1;
      Trace[TR_TIMESTAMP] = 1;
      Trace[TR_PREFIX] = 1;
    }
    t->active = 1;
    trNlsPrintf(trSrcFile, __LINE__, 11288, word.c_str());
    trNlsPrintf(trSrcFile, __LINE__, 11339, t->maxSize / 1024);
    char date[32] = {}, time[32] = {};
    nfDate today;
    dateLocal(&today);
    dateFmt(&today, date, time);
    trNlsPrintf(trSrcFile, __LINE__, 11289, date, time);
  }
  t->active = 1;
  trNlsPrintf(trSrcFile, __LINE__, 21335, 3, 1, 0, 8, " ");
  std::snprintf(t->fileName, sizeof t->fileName, "%s", stored.c_str());
  return 0;
}

void trMaxLen(int bytes) {
  // The first positive size holds: maxFixed is not cleared by trReset, so later calls change
  // nothing while this object lives.
  if (!traceObj || traceObj->maxFixed) return;
  if (bytes <= 0) return;
  traceObj->maxSize = static_cast<unsigned long>(bytes);
  traceObj->wrap = 1;
  traceObj->maxFixed = 1;
  // A file that is already open was opened for appending, so it goes through trBegin again to be
  // opened as a wrapping file.
  if (traceObj->stream && !isStandard(traceObj->stream) && traceObj->fileName[0]) {
    std::string name = traceObj->fileName;
    trBegin(name.c_str());
  }
}

void trReset(void) {
  for (int i = 0; i < TR_NUM_FLAGS; ++i) {
    SwitchProcess(0);
    if (i != TR_PREFIX && i != TR_TIMESTAMP) Trace[i] = 0;
  }
  if (!traceObj) return;
  // The old stream is replaced, not closed. A caller that has a file open must take it beforehand,
  // as trClose and writeFailed do.
  traceObj->stream = stderr;
  traceObj->fileName[0] = '\0';
  traceObj->wrap = 0;
  traceObj->maxSize = 0;
}

void trClose(void) {
  ErrnoGuard keep;
  if (!traceObj) return;
  TraceObject* t = traceObj;
  FILE* f = t->stream;
  bool wrapped = t->wrap != 0;
  std::string name = t->fileName;
  // Runs after stream, wrap and name have been saved, since it clears them, and before the file is
  // closed, so later output no longer goes there.
  trReset();
  if (t->console) t->console(2, "", t->consoleData);
  t->consoleMode = 0;
  if (f && !isStandard(f)) {
    // deliver left the position at the start of the end marker, so this text replaces it.
    if (wrapped) std::fwrite(kCloseMarker, 1, sizeof kCloseMarker - 1, f);
    bool ok = std::fflush(f) == 0;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) nlprintf(1825, name.c_str());
  }
}

void trStartTracing(void) {
  if (traceObj) traceObj->active = 1;
}
void trStopTracing(void) {
  if (traceObj) traceObj->active = 0;
}
int trGetTraceState(void) { return traceObj ? traceObj->active : 0; }
void trSetNoStdout(void) {
  if (traceObj) traceObj->stdoutAllowed = 0;
}
void trInstallConsoleCallback(trConsoleCallback_t fn, void* userData) {
  if (!traceObj) return;
  // Only stores the callback; output goes to it once trBegin is called with CONSOLE.
  traceObj->console = fn;
  traceObj->consoleData = userData;
}
int trIsCommTracingEnabled(void) { return traceObj ? traceObj->commTracing : 0; }
FILE* trGet(void) { return traceObj ? traceObj->stream : nullptr; }
void trSet(FILE* stream) {
  // The previous stream is not closed; that remains with the caller.
  if (traceObj) traceObj->stream = stream;
}
void trInstrReset(void) {
  if (traceObj) traceObj->firstSamplePending = 1;
}

int trCanOutPut(void) {
  TraceObject* t = traceObj;
  // Needs active tracing and a usable destination: stdout and stderr count only while they are
  // allowed, a console or a trace file counts regardless.
  return t && t->active && (t->stdoutAllowed || t->consoleMode || (t->stream && !isStandard(t->stream)));
}

int trPrintf(const char* file, int line, const char* format, ...) {
  ErrnoGuard keep;
  // Tested before formatting so that a call with tracing off costs little.
  if (!canWrite()) return 0;
  va_list ap;
  va_start(ap, format);
  std::string text = vformat(format, ap);
  va_end(ap);
  return traceLine(file, line, text, false);
}

namespace {
int nlsTraceLine(const char* file, int line, int msgNum, va_list ap) {
  if (!canWrite()) return 0;
  return traceLine(file, line, nlsText(msgNum, ap), true);
}
}  // namespace

int trNlsPrintf(const char* file, int line, int msgNum, ...) {
  ErrnoGuard keep;
  va_list ap;
  va_start(ap, msgNum);
  int n = nlsTraceLine(file, line, msgNum, ap);
  va_end(ap);
  return n;
}

int trNlsTracePoint(const char* file, int line, int flag, int msgNum, ...) {
  ErrnoGuard keep;
  // The range is tested first because flag is used as an index.
  if (flag < 0 || flag >= TR_NUM_FLAGS || !Trace[flag]) return 0;
  va_list ap;
  va_start(ap, msgNum);
  int n = nlsTraceLine(file, line, msgNum, ap);
  va_end(ap);
  return n;
}

namespace {
int logAndTrace(const char* file, int line, int cls, const std::string& text, int* logRc) {
  std::string full = Trace[TR_PREFIX] ? prefix(file, line) + text : text;
  *logRc = LogMsg(full.c_str());
  // The message is in the log by now, so a result of 0 says only that it could not be traced.
  if (!canWrite()) return 0;
  // The 0x8000 bit is taken off before the class is used as a flag number: 0x8005 becomes 5. With
  // TR_ERROR on, the line is traced whatever its class.
  int flag = cls & ~0x8000;
  if (Trace[TR_ERROR] || (flag >= 0 && flag < TR_NUM_FLAGS && Trace[flag])) {
    if (Trace[TR_INSTR]) timeLine(false);
    if (canWrite()) deliver(makeStamp(), full);
  }
  return static_cast<int>(full.size());
}
}  // namespace

int trLogPrintf(const char* file, int line, int cls, const char* format, ...) {
  ErrnoGuard keep;
  va_list ap;
  va_start(ap, format);
  std::string text = vformat(format, ap);
  va_end(ap);
  int logRc;
  return logAndTrace(file, line, cls, text, &logRc);
}

int trNlsLogPrintf(const char* file, int line, int cls, int msgNum, ...) {
  ErrnoGuard keep;
  va_list ap;
  va_start(ap, msgNum);
  std::string text = nlsText(msgNum, ap);
  va_end(ap);
  // Messages above 9999 go to the log as well as the trace. Their result is 0 when tracing is
  // impossible, the negated log code when logging failed, else the text length.
  if (msgNum > 9999) {
    int logRc = 0;
    int n = logAndTrace(file, line, cls, text, &logRc);
    if (n == 0) return 0;
    return logRc != 0 ? -logRc : static_cast<int>(text.size());
  }
  // User messages are shown by their callers, so they are only traced here.
  int flag = cls & ~0x8000;
  // The finished text is passed as an argument to "%s", so a percent sign in it is not formatted
  // again.
  if (Trace[TR_ERROR] || (flag >= 0 && flag < TR_NUM_FLAGS && Trace[flag]))
    trPrintf(file, line, "%s", text.c_str());
  return static_cast<int>(text.size());
}

int trPrint(const char* format, ...) {
  ErrnoGuard keep;
  if (!canWrite()) return 0;
  va_list ap;
  va_start(ap, format);
  std::string text = vformat(format, ap);
  va_end(ap);
  deliver(std::string(), text);
  return static_cast<int>(text.size());
}

int trPrintStamped(const char* text) {
  ErrnoGuard keep;
  if (!canWrite()) return 0;
  deliver(makeStamp(), text);
  return static_cast<int>(std::strlen(text));
}

void trPrintStr(const void* buffer, int length, int type) {
  ErrnoGuard keep;
  if (!canWrite() || !buffer || length <= 0) return;
  char* mem = nullptr;
  size_t size = 0;
  // PrintStr can write only to a stream, so the dump is collected in memory and delivered as one
  // piece, which gives it the same console and wrapping treatment as other output.
  FILE* f = open_memstream(&mem, &size);
  if (!f) return;
  PrintStr(f, buffer, length, type);
  // Closing completes the buffer and its size, so it has to come before mem is read. The buffer
  // then belongs to this routine, which frees it.
  std::fclose(f);
  std::string dump(mem, size);
  std::free(mem);
  deliver(std::string(), dump);
}

void trLogVerb(const char*, int, int, const void*) {}

// Writes to stdout, not to the trace: e lists the flags that are on, f those that are off, and g
// shows all of them, two to a line.
void trStatus(char kind) {
  if (!trCanOutPut()) return;
  char text[kNlsMsgBufSize];
  if (kind == 'e' || kind == 'f') {
    nlprintf(kind == 'e' ? 11230 : 11231);
    for (int i = 0; i < TR_NUM_FLAGS; ++i)
      if ((Trace[i] != 0) == (kind == 'e')) std::printf("          %s\n", ClassTable[i].name);
  } else if (kind == 'g') {
    nlprintf(11232);
    for (int i = 0; i < TR_NUM_FLAGS; ++i) {
      const char* nm = ClassTable[i].name ? ClassTable[i].name : "UNKNOWN";
      if (nlsnprintf(text, sizeof text, Trace[i] ? 11233 : 11234, nm) > 0) std::fputs(text, stdout);
      std::fputs(i % 2 == 0 ? "        " : "\n", stdout);
    }
    std::fputs("\n", stdout);
  }
  std::fflush(stdout);
}

void trQuery(void) {
  ErrnoGuard keep;
  if (!canWrite()) return;
  char text[kNlsMsgBufSize];
  if (nlsnprintf(text, sizeof text, 11284) > 0) trPrintStamped(text);
  std::string names;
  // Builds one list such as "\n  COMM, ERROR": the first name brings the line start, the others a
  // comma.
  for (int i = 0; i < TR_NUM_FLAGS; ++i)
    if (Trace[i]) names += std::string(names.empty() ? "\n  " : ", ") + ClassTable[i].name;
  if (names.empty()) {
    if (nlsnprintf(text, sizeof text, 11285) > 0) trPrint("%s", text);
    return;
  }
  trPrint("%s\n\n", names.c_str());
  FILE* s = traceObj->stream;
  // The message number follows the stream in use: stderr, stdout or a file.
  int n = s == stderr ? 11286 : s == stdout ? 11287 : 11288;
  if (nlsnprintf(text, sizeof text, static_cast<unsigned>(n), traceObj->fileName) > 0) trPrint("%s", text);
}
