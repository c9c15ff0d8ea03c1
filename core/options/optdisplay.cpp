// Diagnostic dumps of the option object: the block, the private data, table
// rows and the sectioned option display.  The password never appears in
// clear: every path that shows a value goes through optFormatValue or
// optPrintToScreen, which mask it.
#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

#include "fdutil.h"
#include "optcommmethod.h"
#include "optobject.h"
#include "optfiles.h"
#include "optinclexcl.h"
#include "optspecial.h"
#include "trace.h"

// Formats the option object as readable lines, sent to a given stream or, where the stream is
// null, to the trace. Both dumps of the option block turn a table row into text with
// optFormatValue; optDisplay then groups the rows into titled sections and hands each one to the
// object's printToScreen, while optPrintOptions walks the fields in memory order and adds some
// that no row names. The lines written here pass through emit, which builds the text before it
// picks the destination. optDisplay also switches tracing on for its run and restores the earlier
// state.
static const char trSrcFile[] = "optdisplay.cpp";

namespace {

// Both optFormatValue and optPrintToScreen compare against this id, so it has to agree with the
// password's row in the option table.
constexpr int kPasswordId = 302;
// The mask has a fixed length, so the output does not show how long the password is.
constexpr const char kMask[] = "********";

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments against the format string.
void emit(FILE* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Formats twice, first to measure and then to write, so a line of any length fits without a fixed
// buffer.
void emit(FILE* stream, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list copy;
  // The measuring pass uses up the argument list it is given, so it runs on a copy and ap stays
  // fresh for the second pass.
  va_copy(copy, ap);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // Leaves room for the terminator that vsnprintf writes; for "abc" that is 4 bytes, cut back to 3
  // below. A length of zero or a formatting error ends as an empty line.
  std::string line(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
  if (n > 0) vsnprintf(line.data(), line.size(), format, ap);
  va_end(ap);
  line.resize(n > 0 ? static_cast<size_t>(n) : 0);
  // The finished line is passed as data, so a percent sign in an option value is not taken for a
  // format.
  if (stream) fputs(line.c_str(), stream);
  else trPrintf(trSrcFile, __LINE__, "%s", line.c_str());
}

// Joins the list with single blanks; a null list gives an empty text. An entry without a name
// still gets its separator, so a, null, b becomes "a", two blanks, "b".
std::string domainNames(const DomainEntry* e) {
  std::string s;
  for (; e; e = e->next) {
    if (!s.empty()) s += ' ';
    s += e->name ? e->name : "";
  }
  return s;
}

// A charType row with arraySize 0 is a single character, not a text, and is printed without the >
// < marks.
bool isTextValue(const optionTableEntry* row) {
  return (row->type == charType && row->arraySize > 0) ||
         row->type == charPtrType;
}

// The option display's sections; every option not named below is general.
enum Section { kComm, kSched, kGeneral, kFileSpace, kDomain, kHsm, kCad, kPriv, kSections };

// The tests run in order and the first hit decides, so an option gets exactly one section. A new
// option shows up under the general heading until its id is added to one of the lists.
Section sectionOf(int id) {
  static constexpr int comm[] = {OID_3270BUFFERSIZE, OID_3270CHECKSUM, OID_3270BRANTIX, OID_3270HOSTCMDPAUSE,
                                 OID_3270HOSTCOMMAND, OID_3270HOSTENDCOMMAND, OID_3270HOSTTIMEOUT,
                                 OID_3270LOGICALTERMINALID, OID_JQWCOMMBUFFERBYTES, OID_JQWPARTNERLUNAME,
                                 OID_JQWSENDBUFFERBYTES, OID_JQWTPNAME, OID_COMMMETHOD,
                                 OID_COMMRESTARTDURATION, OID_COMMRESTARTINTERVAL, OID_COMPORT,
                                 OID_CPICBUFFERSIZE, OID_CPICMODENAME, OID_DIALMODE, OID_DTESPEED,
                                 OID_QWSSNAME, OID_IPXBUFFERSIZE, OID_IPXSERVERADDRESS, OID_IPXSOCKET,
                                 OID_LANADAPTER, OID_LARGECOMMBUFFERS, OID_MODEMTYPE, OID_NAMEDPIPENAME,
                                 OID_NETBIOSBUFFERSIZE, OID_NETBIOSNAME, OID_NETBIOSSERVERNAME,
                                 OID_NETBIOSTIMEOUT, OID_PARTNERLUNAME, OID_PHONENUMBER, OID_QVTGATEWAYNAME,
                                 OID_QVTHOSTNODE, OID_SHMPORT, OID_SHMQUEUENAME, OID_SLIPDESTADDRESS,
                                 OID_SLIPHOSTADDRESS, OID_SLIPINTERFACE, OID_SYMBOLICDESTINATION,
                                 OID_TCPBUFFSIZE, OID_TCPCLIENTADDRESS, OID_TCPCLIENTPORT, OID_TCPDEBUG,
                                 OID_TCPNODELAY, OID_TCPPORT, OID_TCPSERVERADDRESS, OID_TCPWINDOWSIZE,
                                 OID_TPNAME, OID_USELARGEBUFFERS};
  static constexpr int sched[] = {OID_MAXCMDRETRIES, OID_POSTNSCHEDULECMD, OID_POSTSCHEDULECMD,
                                  OID_PRENSCHEDULECMD, OID_PRESCHEDULECMD, OID_QUERYSCHEDPERIOD,
                                  OID_RETRYPERIOD, OID_SCHEDCOMPLETEACTION, OID_SCHEDLOGNAME,
                                  OID_SCHEDLOGRETENTION, OID_SCHEDMODE, OID_SCHEDRUNS};
  static constexpr int fileSpace[] = {OID_AUTOMOUNT, OID_FILESPACE, OID_FSTYPES, OID_VIRTUALMOUNTPOINT};
  static constexpr int hsm[] = {OID_CHECKTHRESHOLDS, OID_ERRORPROG, OID_KERNELMESSAGES, OID_MAXRECALLDAEMONS,
                                OID_MAXRECONCILEPROC, OID_MAXTHRESHOLDPROC, OID_MIGFILEEXPIRATION,
                                OID_MIGRATESERVER, OID_MINRECALLDAEMONS, OID_OPTIONFORMAT,
                                OID_RECONCILEINTERVAL, OID_RESTOREMIGSTATE, OID_MINMIGFILESIZE,
                                OID_OVERLAPRECALL};
  static constexpr int cad[] = {OID_HTTPPORT, OID_HTTPSPORT};
  auto in = [id](const auto& list) {
    return std::find(std::begin(list), std::end(list), id) != std::end(list);
  };
  if (in(comm)) return kComm;
  if (in(sched)) return kSched;
  if (in(fileSpace)) return kFileSpace;
  if (id == OID_DOMAIN) return kDomain;
  if (in(hsm)) return kHsm;
  if (in(cad)) return kCad;
  if (id == OID_REVOKEREMOTEACCESS) return kPriv;
  return kGeneral;
}

// Indexed by Section, so the titles must keep the order of the enum. A section added without a
// title would leave a null pointer that optDisplay passes to a %s.
const char* const kSectionTitles[kSections] = {
    "##### COMMUNICATIONS OPTIONS #####\n",
    "##### SCHEDULE OPTIONS #####\n",
    "##### GENERAL OPTIONS #####\n",
    "##### FILE SPACE OPTIONS #####\n",
    "##### DOMAIN OPTIONS #####\n",
    "##### HSM OPTIONS #####\n",
    "##### CAD/DIAGENT OPTIONS #####\n",
    "##### PRIVILEGE CLASSES ALLOWED REMOTE CLIENT ACCESS #####\n"};

// Fields of the block that no option row names, shown after the rows' fields.
struct ExtraField {
  const char* name;
  uint32_t offset;
  // For a text this is the most that may be read, for a number the width to load.
  uint32_t size;
  bool text;
};
// Name, offset and size all come from the member itself, so a change in the block's layout carries
// over. XT suits character arrays inside the block only: the reader takes the bytes at the offset
// as the text and would not follow a pointer.
#define XN(m) {#m, static_cast<uint32_t>(offsetof(clientOptions, m)), sizeof(clientOptions::m), false}
#define XT(m) {#m, static_cast<uint32_t>(offsetof(clientOptions, m)), sizeof(clientOptions::m), true}
const ExtraField kExtraFields[] = {
    XT(langAbbrev),        XT(zq_dir),          XT(zq_log),
    XT(zq_config),         XT(traceFileName),   XN(virtualMachine),
    XN(tcpOverSLIP),       XN(waitforPreCmd),   XN(waitforPostCmd),
    XN(blockCmd),          XN(schedLogDisposition), XN(errorLogDisposition),
    XN(allLocal),          XN(allLofs),         XN(mfsDevFd),
    XN(mfsDataSize),       XN(migfsck),         XN(recalldSlave),
    XN(stubNotify),        XN(LargeCommBufSize), XN(S_waitforPreCmd),
    XN(S_waitforPostCmd),  XN(S_PreCmd),        XN(S_PostCmd),
};
#undef XN
#undef XT

}  // namespace

// Labels are padded to seven characters so that the columns behind them line up. The byte has to
// equal one source exactly; a combination of bits, or a value not listed, is shown as Multi.
const char* optSourceLabel(uint8_t byte) {
  switch (byte) {
    case SRC_DEFAULT: return "Default";
    case SRC_FILE: return "File   ";
    case SRC_SERVER: return "Server ";
    case SRC_SERVER_FORCED: return "SrvFrce";
    case SRC_APPL: return "Appl   ";
    case SRC_EDITOR: return "Editor ";
    case SRC_UPD_USER: return "Upd Usr";
    case SRC_UPD_SYSTEM: return "Upd Sys";
    case SRC_ANY: return "Any    ";
    default: return "Multi  ";
  }
}

// Writes the field's value as text, cut to outSize with its terminator. Success with an empty text
// covers an unset value as well as a field that has no printable form, so a caller cannot tell
// them apart.
int optFormatValue(optionObject* obj, const optionTableEntry* row, char* out,
                   int outSize) {
  if (!obj || !obj->optP || !row || !out || outSize <= 0) return RC_BAD_ARG;
  // Cleared before any further return, because callers reuse one buffer for many rows and would
  // otherwise show the previous value again.
  out[0] = '\0';
  void* f = optFieldP(obj->optP, row);
  if (!f) return 0;
  std::string text;
  // Tested before the type, which alone would print the bare number; method 6 appears as "SNA
  // LU6.2".
  if (row->rule == ruleCommMethod) {
    // The method by its display name rather than its number.
    snprintf(out, static_cast<size_t>(outSize), "%s",
             optCommMethodName(obj->optP->commMethod));
    return 0;
  }
  switch (row->type) {
    case charType:
      if (row->arraySize == 0) {
        // A zero character counts as not set and leaves the text empty.
        char c = *static_cast<char*>(f);
        if (c) text.assign(1, c);
      } else {
        // Some text fields are blank-padded or hex digits without a terminator.
        const char* t = static_cast<char*>(f);
        text.assign(t, strnlen(t, row->arraySize));
      }
      break;
    case charPtrType:
      // A charPtrType row describes either one pointer or an array of them, told apart by the
      // field size. With 8-byte pointers a 32-byte field has four slots; empty slots are skipped,
      // so "a", null, "b" gives "a b".
      if (row->arraySize == 0 && row->fieldSize == sizeof(char*)) {
        const char* t = *static_cast<char**>(f);
        if (t) text = t;
      } else {
        char* const* slots = static_cast<char* const*>(f);
        for (size_t i = 0; i < row->fieldSize / sizeof(char*); ++i) {
          if (!slots[i]) continue;
          if (!text.empty()) text += ' ';
          text += slots[i];
        }
      }
      break;
    case DomainEntryPtrType:
      text = domainNames(*static_cast<DomainEntry**>(f));
      break;
    case OptInclExclPtrType:
    case OptDirExclPtrType:
    case FSnameEntryPtrType:
    case OptionErrorNodePtrType:
    case pmMgmtClassPtrType:
    case nwPasswordEntryPtrType:
      // Only tells whether the list has entries; the entries themselves are not formatted here.
      text = *static_cast<void**>(f) ? "(list)" : "";
      break;
    default:
      // Wider fields are not loaded and stay empty.
      if (row->fieldSize <= 4)
        text = std::to_string(fdutil::loadField(f, row->fieldSize, row->fieldSigned));
      break;
  }
  // Placed after the switch so that it covers the value whichever type produced it. An empty
  // password stays empty, which shows that none is set.
  if (row->id == kPasswordId && !text.empty()) text = kMask;
  snprintf(out, static_cast<size_t>(outSize), "%s", text.c_str());
  return 0;
}

// Writes one option to the trace; the value comes from the caller and is not read from the block.
// An id without a keyword is shown as BOGUS, in capitals because only known keywords are lowered.
// With detailed set, the line also tells where the value came from and whether the option is
// administered.
int optPrintToScreen(optionObject* obj, int id, const char* valueText,
                     int detailed) {
  if (!obj || !obj->privateData) return RC_BAD_ARG;
  const char* kw = optSTGetKeyWord(obj->sharedTable, id);
  std::string keyword = kw ? kw : "BOGUS";
  if (kw)
    for (char& c : keyword) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  const char* value = valueText ? valueText : "";
  // Masked here too, since a caller may pass a value that did not come from optFormatValue. Text
  // that is already masked comes out the same.
  if (id == kPasswordId && *value) value = kMask;
  if (!detailed) {
    emit(nullptr, "%20s %s\n", keyword.c_str(), value);
    return 0;
  }
  uint8_t src = 0;
  optGetSourceEntry(obj, id, &src);
  // The longest text is 12 characters, four for the hex byte, the equals sign and a
  // seven-character label, so 16 leaves room.
  char srcText[16];
  snprintf(srcText, sizeof(srcText), "0x%.2x=%s", src, optSourceLabel(src));
  emit(nullptr, "SrvCanOvrRde(%s) Src(%s) %20s %s\n",
       optSTGetAdministered(obj->sharedTable, id) ? "Yes" : "No", srcText,
       keyword.c_str(), value);
  return 0;
}

// Goes through the whole table once per section, which keeps the rows of a section in table order.
// Arguments are checked before the trace state is touched, so a refused call leaves tracing as it
// was.
int optDisplay(optionObject* obj) {
  if (!obj || !obj->optP || !obj->privateData) return RC_BAD_ARG;
  // The display goes to the trace even while tracing is stopped.
  int wasTracing = trGetTraceState();
  trStartTracing();
  std::vector<char> value(2048);
  for (int s = 0; s < kSections; ++s) {
    emit(nullptr, "%s", kSectionTitles[s]);
    for (const auto& row : optionTable) {
      // Leaves out rows that have no field to show or that are valid in no mode.
      if (row.fieldOffset == optNoField || row.validModes == 0) continue;
      // Apart from ENV_ANY, a row is shown when it shares at least one environment bit with this
      // client.
      if (row.environment != ENV_ANY &&
          !(row.environment & obj->privateData->environment))
        continue;
      if (row.rule == ruleIncludeExclude) continue;   // their own listing
      if (sectionOf(row.id) != s) continue;
      optFormatValue(obj, &row, value.data(), static_cast<int>(value.size()));
      // Goes through the object's function pointer, so a replacement printer receives the values;
      // the pointer must be set before this call.
      obj->printToScreen(obj, row.id, value.data(), 0);
    }
  }
  // Stops tracing only if it was off on entry, so a trace already running goes on.
  if (!wasTracing) trStopTracing();
  return 0;
}

// Unlike optDisplay, it does not filter by environment or mode and so shows each field that a row
// names. A null stream sends the dump to the trace.
int optPrintOptions(optionObject* obj, FILE* stream) {
  if (!obj || !obj->optP) return RC_BAD_ARG;
  emit(stream, "Client Options: \n");
  // Each field once, in the order of the block.
  std::vector<const optionTableEntry*> rows;
  for (const auto& row : optionTable)
    if (row.fieldOffset != optNoField) rows.push_back(&row);
  // Several rows can share a field. The stable sort keeps those in table order, so the first of
  // them names the field: offsets 40, 12, 40 print as 12 and then the earlier 40.
  std::stable_sort(rows.begin(), rows.end(), [](auto* a, auto* b) {
    return a->fieldOffset < b->fieldOffset;
  });
  std::vector<char> value(2048);
  // Rows with this offset were left out above, so the first row can never pass for a repeat.
  uint32_t lastOffset = optNoField;
  for (const optionTableEntry* row : rows) {
    if (row->fieldOffset == lastOffset) continue;
    lastOffset = row->fieldOffset;
    optFormatValue(obj, row, value.data(), static_cast<int>(value.size()));
    // The marks make leading and trailing blanks of a text visible.
    if (isTextValue(row)) emit(stream, "%-24s >%s<\n", row->fieldName, value.data());
    else emit(stream, "%-24s %s\n", row->fieldName, value.data());
  }
  const char* base = reinterpret_cast<const char*>(obj->optP);
  for (const auto& x : kExtraFields) {
    if (x.text) {
      const char* t = base + x.offset;
      // The precision limits the read to the field, so a text that fills it without a terminator
      // is printed correctly.
      emit(stream, "%-24s >%.*s<\n", x.name, static_cast<int>(strnlen(t, x.size)), t);
    } else {
      // Loaded as signed, so the default of -1 in mfsDevFd prints as -1. Single characters appear
      // as numbers too: the default log disposition 'D' reads 68.
      emit(stream, "%-24s %" PRId64 "\n", x.name, fdutil::loadField(base + x.offset, x.size, true));
    }
  }
  // The listing is optional, and its routine is not given the stream, so its output need not land
  // beside the rest.
  if (obj->dispInclExclList) obj->dispInclExclList(obj, "");
  return 0;
}

// Prints bit masks in hex and flags and counts in decimal. It needs only the private data, so it
// also works while the object has no option block.
int optPrintPrivateData(optionObject* obj, FILE* stream) {
  if (!obj || !obj->privateData) return RC_BAD_ARG;
  const optPrivateData* pd = obj->privateData;
  emit(stream, "Option Private Data: \n");
  emit(stream, "%-24s %d\n", "clitype", pd->clitype);
  emit(stream, "%-24s 0x%x\n", "clientType", static_cast<unsigned>(pd->clientType));
  emit(stream, "%-24s 0x%x\n", "validMode", static_cast<unsigned>(pd->validMode));
  emit(stream, "%-24s 0x%x\n", "environment", pd->environment);
  emit(stream, "%-24s 0x%x\n", "fileSource", pd->fileSource);
  emit(stream, "%-24s %d\n", "optionsAllocated", pd->optionsAllocated);
  emit(stream, "%-24s %d\n", "GetAllLocal", pd->GetAllLocal);
  emit(stream, "%-24s %d\n", "gotSpecChars", pd->gotSpecChars);
  emit(stream, "%-24s %d\n", "hitInclExcl", pd->hitInclExcl);
  emit(stream, "%-24s %d\n", "gotAllLocal", pd->gotAllLocal);
  // Both the entry and its name may be null, and either case prints as an empty text.
  emit(stream, "%-24s %s\n", "LastNotAllLocal",
       pd->LastNotAllLocal && pd->LastNotAllLocal->name ? pd->LastNotAllLocal->name : "");
  emit(stream, "%-24s %d\n", "refreshLocal", pd->refreshLocal);
  emit(stream, "%-24s %d\n", "tableEntries", pd->tableEntries);
  emit(stream, "%-24s %d\n", "nodeNameSet", pd->nodeNameSet);
  emit(stream, "%-24s %d\n", "preparsedNodename", pd->preparsedNodename);
  emit(stream, "%-24s %d\n", "preparsedClusterNode", pd->preparsedClusterNode);
  return 0;
}

// Describes the row itself, not a value, so no option object is needed.
int optPrintTableEntry(FILE* stream, const optionTableEntry* row) {
  if (!row) return RC_BAD_ARG;
  emit(stream,
       "id %u field %s type %s size %u env 0x%08x clients 0x%04x modes 0x%02x "
       "rule %s(%" PRId64 ",%" PRId64 ") transform %s\n",
       row->id, row->fieldName, optTypeName(row->type), row->arraySize,
       row->environment, row->clientTypes, row->validModes,
       optRuleName(row->rule), row->parm1, row->parm2,
       optTransformName(row->transform));
  return 0;
}
