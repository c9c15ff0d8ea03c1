/*
 * Maps verb codes to names and back through one constant table. Going from code to name is a
 * binary search and needs the table in ascending order, which is checked at compile time; going
 * from name to code is a plain scan. The names are string literals, so a returned pointer stays
 * valid for the whole run.
 */
#include "verbnames.h"

#include <algorithm>
#include <iterator>

namespace zqs {
namespace {

struct VerbName {
  std::uint32_t code;
  const char* name;
};

// The named verb codes, ascending; every other code is "(Unknown)".
constexpr VerbName kVerbNames[] = {
  {3, "AuthDel"},
  {4, "AuthQry"},
  {7, "Data"},
  {9, "Confirm"},
  {10, "ConfirmResp"},
  {13, "ArchQryResp"},
  {14, "BackQryResp"},
  {15, "ArchDescQryResp"},
  {17, "AuthResult"},
  {18, "BeginTxn"},
  {19, "EndTxn"},
  {20, "SignOff"},
  {22, "SignOnAuth"},
  {24, "Ping"},
  {26, "SignOn"},
  {27, "SignOnEnhanced"},
  {28, "SignOnResp"},
  {29, "Identify"},
  {30, "IdentifyResp"},
  {31, "SignOnEResp"},
  {32, "CSQryPending"},
  {33, "CSQryPendResp"},
  {34, "CSStartOp"},
  {35, "CSResults"},
  {36, "CSQrySchedules"},
  {37, "CSQrySchedResp"},
  {39, "SignOnAsAdmin"},
  {40, "SignOnAsAdminResp"},
  {48, "MigrIns"},
  {49, "MigrUpd"},
  {50, "MigrRebind"},
  {51, "MigrDel"},
  {52, "MigrQryAll"},
  {53, "MigrQryItem"},
  {54, "MigrQryResp"},
  {55, "MigrRtrv"},
  {56, "MigrBeginData"},
  {57, "MigrEndData"},
  {70, "ArchQry"},
  {71, "BackQry"},
  {72, "ObjRtrv"},
  {73, "ObjRtrvPartial"},
  {80, "BeginObjData"},
  {81, "EndObjData"},
  {82, "PartialObjData"},
  {83, "NoQueryRestore"},
  {84, "EndTxnResp"},
  {85, "EndNoQueryRestore"},
  {86, "ConfirmRespNum"},
  {87, "MediaMount"},
  {88, "MediaMountResp"},
  {89, "BackQryRespEnhanced2"},
  {96, "BackActiveQry"},
  {97, "BackActiveQryResp"},
  {98, "VB_RestoreQry"},
  {99, "VB_RestoreQryResp"},
  {100, "CancelRestore"},
  {112, "XIArchive"},
  {113, "XIBackup"},
  {114, "XISpaceMg"},
  {115, "XIAuth"},
  {116, "XIFSImport"},
  {117, "XIInsertResp"},
  {118, "XIPrepExport"},
  {119, "XIPrepExportResp"},
  {120, "XIQryDefn"},
  {121, "XIQryDefnResp"},
  {122, "XIQryObject"},
  {123, "XIQryObjectResp"},
  {136, "ArchDel"},
  {137, "ArchIns"},
  {138, "ArchUpd"},
  {139, "ArchMigr"},
  {140, "BackDel"},
  {141, "BackIns"},
  {142, "BackMigr"},
  {143, "BackInsNorm"},
  {144, "BackRebind"},
  {145, "BackUpd"},
  {146, "ArchInsNorm"},
  {147, "MigrInsNorm"},
  {148, "BackUpdAttr"},
  {150, "BackRename"},
  {160, "PSQry"},
  {161, "PSQryResp"},
  {162, "OptQry"},
  {163, "OptQryResp"},
  {176, "FSAdd"},
  {177, "FSUpd"},
  {178, "FSDel"},
  {179, "FSQry"},
  {180, "FSQryResp"},
  {193, "AuthDef"},
  {194, "AuthQryResp"},
  {195, "ArchQryRespEnhanced2"},
  {196, "BeginTxnEnhanced"},
  {218, "VerUpd"},
  {221, "OpenReg"},
  {224, "EventLog"},
  {240, "AdmCmd"},
  {241, "AdmCmdResp"},
  {256, "ExtendedData"},
};
// Pins the number of rows, so a line lost or added by accident fails the build. Change it together
// with the table.
static_assert(std::size(kVerbNames) == 102);

constexpr bool ascending() {
  // Comparing with >= also rejects a repeated code, of which the search could only ever find the
  // first row.
  for (std::size_t i = 1; i < std::size(kVerbNames); i++)
    if (kVerbNames[i - 1].code >= kVerbNames[i].code) return false;
  return true;
}
static_assert(ascending(), "the name table is searched by halves");

}  // namespace

const char* verbName(std::uint32_t code) {
  // Finds the first row whose code is not below the one asked for, which need not be a match: 25
  // lands on SignOn (26), and 300 runs to the end.
  auto it = std::lower_bound(std::begin(kVerbNames), std::end(kVerbNames), code,
                             [](const VerbName& v, std::uint32_t c) { return v.code < c; });
  // The end must be ruled out before the row is read.
  return it != std::end(kVerbNames) && it->code == code ? it->name : "(Unknown)";
}

// The match is exact and case-sensitive. "Ping" gives 24, while "(Unknown)" gives none because it
// is not in the table.
std::optional<std::uint32_t> verbCode(std::string_view name) {
  auto it = std::find_if(std::begin(kVerbNames), std::end(kVerbNames), [&](const VerbName& v) { return name == v.name; });
  return it == std::end(kVerbNames) ? std::nullopt : std::optional(it->code);
}

}  // namespace zqs
