// The rows of the option table.
#include "opttable.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "fdutil.h"
#include "optids.h"
#include "optlang.h"
#include "optobject.h"
#include "optfiles.h"
#include "optinclexcl.h"
#include "optspecial.h"

namespace {

// Tells F whether a member holds signed numbers, so that the row can record it. Array extents are
// stripped first, so an array of any depth answers for its innermost element. Signed integers give
// true and bool gives false, while plain char answers as the platform defines it.
template <typename T>
constexpr bool fieldIsSigned() {
  using E = std::remove_all_extents_t<T>;
  // Enums are not arithmetic types, even when their underlying type is signed, so they fall
  // through to the false below together with pointers and structs.
  if constexpr (std::is_arithmetic_v<E>) return std::is_signed_v<E>;
  return false;
}

// Width of a text field: the extent of a char array, 0 for anything else.
template <typename T>
constexpr uint32_t textExtent() {
  // Both tests have to hold: the member is an array and its element is exactly char. A char[65]
  // gives 65, the place for the terminator included. An unsigned char[65], a char pointer and a
  // single char give 0, and so does char[3][65], because its element is char[65] and not char.
  if constexpr (std::is_array_v<T> &&
                std::is_same_v<std::remove_extent_t<T>, char>)
    return static_cast<uint32_t>(std::extent_v<T>);
  // Zero marks a member without a text buffer. optApplyRowDefaults tests for it before it copies a
  // text default, so text is never laid over a pointer or a number.
  return 0;
}

// A mask from the letters of a row: each letter names one bit, '*' all.
constexpr uint32_t letterMask(const char* s, const char* letters,
                              const uint32_t* bits, uint32_t all) {
  // An empty string leaves the mask at 0, which equals the plain 0 that some rows write in the
  // modes column to say that no source may set them.
  uint32_t m = 0;
  // Bits are only ever added, so the order of the letters and a repeated letter make no
  // difference: "bgd", "dgb" and "bgdd" give the same mask.
  for (; *s; ++s) {
    // The star ends the scan at once and returns the full mask, whatever was collected before it
    // and whatever follows it. It is tested ahead of the letter search because it is not in either
    // letter set.
    if (*s == '*') return all;
    // Letters and bits are parallel lists: position i in one belongs to position i in the other,
    // and only the end of the letters stops the loop. The bits array therefore needs at least as
    // many entries as there are letters. A letter that is not in the set adds nothing and raises
    // no error, so a mistyped one shows only as a missing bit in the mask.
    for (int i = 0; letters[i]; ++i)
      if (letters[i] == *s) m |= bits[i];
  }
  return m;
}

// One bit for each letter of "bagGshpcd", in the same order. For example 's' stands at index 4 and
// so selects CLIENT_GUISCHED. A new client kind needs its letter in CL and its bit here at the
// same position; inserting only one of them shifts the meaning of the letters behind it.
constexpr uint32_t kClientBits[] = {CLIENT_BACKUP,   CLIENT_ADMIN,    CLIENT_GUIBACKUP,
                                    CLIENT_GUIADMIN, CLIENT_GUISCHED, CLIENT_SPACEMGT,
                                    CLIENT_API,      CLIENT_DICAD,    CLIENT_DIAGENT};
// One bit for each letter of "CSUID", in the same order: 'U' at index 2 selects VALID_USER and 'D'
// at index 4 selects VALID_DFSINCLEXCL. The string in MD and this list have to change together.
constexpr uint32_t kModeBits[] = {VALID_COMBINED, VALID_SYSTEM, VALID_USER, VALID_INCLEXCL,
                                  VALID_DFSINCLEXCL};

// Client letters: b backup, a admin, g GUI backup, G GUI admin, s GUI
// scheduler, h space management, p API, c DICAD, d DIAGENT.
constexpr uint16_t CL(const char* s) {
  // The mask is built in 32 bits and narrowed to the 16 of the row's client column. The cast drops
  // higher bits silently, so client constants must stay within 16 bits.
  return static_cast<uint16_t>(letterMask(s, "bagGshpcd",
                                          kClientBits, CLIENT_ANY));
}

// Mode letters: C combined, S system file, U client file and command line,
// I include/exclude file, D DFS include/exclude file.
constexpr uint8_t MD(const char* s) {
  // Modes are narrowed to 8 bits, half the width of the client mask. A mode constant above 0x80
  // would vanish here without a warning, and rows using its letter would look as if they did not
  // accept that source.
  return static_cast<uint8_t>(letterMask(s, "CSUID", kModeBits, VALID_ANY));
}

// These checks run at compile time and tie the letters to the constants. This one covers 'd', the
// last client letter, so a bit list that has slipped against the letters fails the build. It also
// shows that these four bits survive the narrowing.
static_assert(CL("bgsd") == (CLIENT_BACKUP | CLIENT_GUIBACKUP | CLIENT_GUISCHED | CLIENT_DIAGENT));
// The star stands last here on purpose: two bits are already collected when it is met, and the
// result must still be the full mask. Equality also proves that CLIENT_ANY fits in 16 bits.
static_assert(CL("Gh*") == CLIENT_ANY);
// All mode letters except 'U' are named, so the check would fail if one of these four picked up
// the user bit or lost its own.
static_assert(MD("CSID") == (VALID_COMBINED | VALID_SYSTEM | VALID_INCLEXCL | VALID_DFSINCLEXCL));

}  // namespace

// Expands to the five field columns of a row: the member's name as text, its offset, its size, its
// signedness and its text width. Everything is taken from the declaration in clientOptions, so
// reordering or resizing a member there needs no edit in the table. A nested member works too:
// archMC.mcName is recorded under that whole name with its offset from the start of the block.
// declval stands only in unevaluated operands, so no clientOptions object is ever created.
#define F(m)                                                                \
  #m, static_cast<uint32_t>(offsetof(clientOptions, m)),                    \
      static_cast<uint32_t>(sizeof(std::declval<clientOptions&>().m)),      \
      fieldIsSigned<decltype(std::declval<clientOptions&>().m)>(),          \
      textExtent<decltype(std::declval<clientOptions&>().m)>()
// Fills the same five columns as F, in the same order, for a row that stores nothing. The offset
// has to be the special optNoField and not 0, because 0 is the genuine offset of the first member.
// optFieldP turns it into a null pointer.
#define NOF "-", optNoField, 0, false, 0
// DN, DT and DX each fill the same three columns: the kind of default, its number and its text.
// The number also serves for single characters, as in DN('A') or DN('*'), which are stored by
// value and not as a string.
#define DN(n) defNumber, (n), nullptr
// The text must outlive the table, since the row keeps only the pointer; the string literals used
// below last for the whole run. DT("") is a real default that clears the field, unlike DX, which
// leaves it alone.
#define DT(t) defText, 0, (t)
// With no default the member keeps whatever the block held before optApplyRowDefaults ran. Pointer
// and list members use this, and so do rows without a field.
#define DX defNone, 0, nullptr
// The callback for rows that need no code of their own. Every row with ruleFunction names a
// special callback instead, and REVOKEREMOTEACCESS does so as well although its rule is ruleNone.
#define GEN optGeneralCallBack
#define NOCB nullptr

// Rows of command options and library settings: no file or command line may
// set them (valid modes 0).
#define NOMODE(id, field, type, def) \
  {id, field, type, ENV_ANY, CL("*"), 0, ruleNone, 0, 0, transformNone, GEN, def}

// Defaults go into the block as they stand, without rule or transform, so they are in stored
// units: IPXBUFFERSIZE takes 1 to 16 kilobytes, but its default is 16384, which is 16 * 1024
// bytes. They may also lie outside the accepted range, as HTTPSPORT does with 0 against 1000 to
// 32767. Several rows can share a member, such as QUIET and VERBOSE with msgMode; keep their
// defaults equal, since the later row wins. Adding or removing a row means changing
// optOptTableEntries too; with too few rows the rest of the array is zero-filled.
const optionTableEntry optionTable[optOptTableEntries] = {
    // id, field, type, environment, clients, modes, rule, parm1, parm2, transform, callback, default
    {OID_3270BUFFERSIZE, F(d3270BufSize), zqInt32Type, ENV_ANY, CL("*"), MD("C"), ruleDefMinMax, 512, 65508, transformNone, GEN, DN(0)},
    {OID_3270CHECKSUM, F(d3270CheckSum), zqBoolType, ENV_ANY, CL("*"), MD("C"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {OID_3270BRANTIX, F(d3270BRANTIX), zqBoolType, ENV_ANY, CL("*"), MD("C"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_3270HOSTCMDPAUSE, F(d3270HostCmdPause), zqInt32Type, ENV_ANY, CL("*"), MD("C"), ruleMinMax, 0, 60, transformNone, GEN, DN(1)},
    {OID_3270HOSTCOMMAND, F(d3270HostCmd), charType, ENV_ANY, CL("*"), MD("C"), ruleHostCommand, 0, 64, transformNone, GEN, DT("LOGON APPLID ZQV")},
    {OID_3270HOSTENDCOMMAND, F(d3270TermCmd), charType, ENV_ANY, CL("*"), MD("C"), ruleHostCommand, 0, 64, transformNone, GEN, DT("")},
    {OID_3270HOSTTIMEOUT, F(d3270HostTimeout), zqInt32Type, ENV_ANY, CL("*"), MD("C"), ruleMinimum, 1, 0, transformNone, GEN, DN(10)},
    {OID_3270LOGICALTERMINALID, F(d3270LogTerm), charType, ENV_ANY, CL("*"), MD("C"), ruleAlphaNumeric, 0, 0, transformNone, GEN, DN('A')},
    {OID_JQWCOMMBUFFERBYTES, F(dJQWCommBufSize), zqUint16Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 271, 32767, transformNone, GEN, DN(31744)},
    {OID_JQWPARTNERLUNAME, F(dJQWPartnerLu), charType, ENV_ANY, CL("*"), MD("CS"), ruleQuotedStringLength, 1, 17, transformNone, GEN, DT("")},
    {OID_JQWSENDBUFFERBYTES, F(dJQWSendBufSize), zqUint16Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 271, 32767, transformNone, GEN, DN(31744)},
    {OID_JQWTPNAME, F(dJQWTpname), charType, ENV_ANY, CL("*"), MD("CS"), ruleNotNull, 0, 64, transformNone, GEN, DT("")},
    {OID_ACTIVATEKEY, F(bActivateKey), zqBoolType, ENV_WINNT, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_ADMINPROMPTNL, F(adminPromptNl), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_AFSBACKUPMNTPNT, F(afsBackUpMntPnt), zqBoolType, ENV_QP7000 | ENV_AFSACL, CL("*"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    NOMODE(OID_ALL, NOF, zqInt32Type, DX),
    NOMODE(OID_ALLOWWILDCARDCH, F(allowWildcardCh), zqInt32Type, DN(2)),
    {OID_ARCHIVESERVER, F(archiveServerName), charType, ENV_ANY, CL("*"), MD("*"), ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    NOMODE(OID_ARCHMC, F(archMC.mcName), charPtrType, DX),
    {OID_AUTOMOUNT, F(automountList), DomainEntryPtrType, ENV_SVR4, CL("bgd"), MD("CS"), ruleFunction, 0, 0, transformNone, optMountPointCallBack, DX},
    {OID_BACKUPEVENTLOG, F(bBackupEventLog), zqBoolType, ENV_WINNT, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_BACKUPREGISTRY, F(bBackupReg), zqBoolType, ENV_WINNT, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {OID_BACKUPSERVER, F(backupServerName), charType, ENV_ANY, CL("*"), MD("*"), ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    {OID_BOOKS, F(booksCmd), charType, ENV_ANY, CL("gGsh"), MD("CSU"), ruleQuotedStringLength, 0, 1279, transformNone, GEN, DT("")},
    {OID_CHANGINGRETRIES, F(maxRetries), zqInt32Type, ENV_ANY, CL("bgsd"), MD("CS"), ruleMinMax, 0, 4, transformNone, GEN, DN(4)},
    {OID_CHECKTHRESHOLDS, F(checkThresholds), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleMinMax, 1, 9999, transformNone, GEN, DN(5)},
    {OID_CLIENTUSE, F(client_use), charType, ENV_ANY, CL("*"), MD("*"), ruleStringLength, 1, 1023, transformNone, GEN, DT("")},
    {OID_CLUSTERNODE, F(bClusterNode), zqBoolType, ENV_WINNT, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DX},
    {OID_COMMMETHOD, F(commMethod), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleCommMethod, 0, 0, transformNone, GEN, DN(1)},
    {OID_COMMRESTARTDURATION, F(commRestartDuration), zqUint16Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 0, 9999, transformNone, GEN, DN(60)},
    {OID_COMMRESTARTINTERVAL, F(commRestartInterval), zqUint16Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 0, 65535, transformNone, GEN, DN(15)},
    {OID_COMPORT, F(comPort), zqUint16Type, ENV_RBS, CL("*"), MD("CS"), ruleMinMax, 1, 8, transformNone, GEN, DN(1)},
    {OID_COMPRESSALWAYS, F(compressal), zqBoolType, ENV_ANY, CL("bgspd"), MD("CU"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {OID_COMPRESSION, F(compression), zqBoolType, ENV_ANY, CL("bgshpd"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_CONFIRMBTWDATAVERB, F(confirmBtwDataVerb), zqUint16Type, ENV_ANY, CL("bgshd"), MD("CS"), ruleIsDigit, 0, 0, transformNone, GEN, DN(0)},
    {OID_CONFIRMFILESIZE, F(comfirmFileSize), zqInt32Type, ENV_ANY, CL("bgshd"), MD("CS"), ruleIsDigit, 0, 0, transformFileSize, GEN, DN(2097152)},
    {OID_CPICBUFFERSIZE, F(dCPICBufSize), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 1, 31, transformKilobyteToByte, GEN, DN(31744)},
    {OID_CPICMODENAME, F(modeName), charType, ENV_ANY, CL("*"), MD("CS"), ruleStringLength, 1, 8, transformNone, GEN, DT("")},
    {OID_DATEFORMAT, F(date_format), zqInt32Type, ENV_ANY, CL("*"), MD("CU"), ruleFormat, 0, 0, transformDateFormat, GEN, DN(0)},
    {OID_DEFAULTSERVER, F(defaultServerName), charType, ENV_ANY, CL("*"), MD("*"), ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    NOMODE(OID_DELETEFILES, NOF, zqInt32Type, DX),
    NOMODE(OID_DESCRIPTION, NOF, zqInt32Type, DX),
    // DETAIL is valid everywhere, but its type has no rule: any value is refused.
    {OID_DETAIL, NOF, zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleNone, 0, 0, transformNone, GEN, DX},
    {OID_DFSBACKUPMNTPNT, F(dfsBackUpMntPnt), zqBoolType, ENV_QP7000 | ENV_DFS, CL("*"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {OID_DFSINCLEXCL, F(dfsInclExcl), charPtrType, ENV_QP7000 | ENV_DFS, CL("bghpd"), MD("CS"), ruleNone, 0, 0, transformNone, GEN, DX},
    {OID_DIALMODE, F(dialMode), zqUint16Type, ENV_RBS, CL("*"), MD("CS"), ruleDialMode, 0, 0, transformDialMode, GEN, DN(0)},
    {OID_DIRMC, F(dirMC.mcName), charPtrType, ENV_ANY, CL("bgspd"), MD("CS"), ruleNone, 0, 0, transformNone, GEN, DX},
    NOMODE(OID_DIRSONLY, NOF, zqInt32Type, DX),
    {OID_DOMAIN, F(domainList), DomainEntryPtrType, ENV_ANY, CL("bgsd"), MD("CSU"), ruleFunction, 0, 0, transformNone, optDomainCallBack, DX},
    {OID_DOTDIRCHECK, F(dotDirCheck), zqBoolType, ENV_ANY, CL("bgd"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {OID_ZQVCDEFAULTCOMMAND, F(zqvcDefaultCommand), charType, ENV_ANY, CL("b"), MD("*"), ruleStringLength, 1, 20, transformNone, GEN, DT("LOOP")},
    {OID_DTESPEED, F(dteSpeed), zqUint16Type, ENV_RBS, CL("*"), MD("CS"), ruleMinMax, 9600, 38400, transformBaudRate, GEN, DN(19200)},
    NOMODE(OID_E2AOBJNAME, F(e2aObjName), zqInt32Type, DN(2)),
    {OID_EDITOR, F(editor), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {OID_ENDTXNWAIT, F(endTxnWait), zqInt32Type, ENV_ANY, CL("bgsd"), MD("CU"), ruleIsDigit, 0, 0, transformNone, GEN, DN(0)},
    {OID_ERRORLOGNAME, F(error_log), charType, ENV_ANY, CL("*"), MD("CS"), ruleErrorLogName, 0, 0, transformNone, GEN, DX},
    {OID_ERRORLOGRETENTION, F(errorLogRetDays), zqUint16Type, ENV_ANY, CL("*"), MD("CS"), ruleFunction, 0, 9999, transformNone, optLogRetentionCallBack, DN(10000)},
    {OID_ERRORPROG, F(errorprog), charType, ENV_ANY, CL("h"), MD("*"), ruleAbsolutePath, 0, 127, transformNone, GEN, DT("")},
    {OID_EVENTBACKUPDIR, F(eventBackupRootDir), charPtrType, ENV_WINNT, CL("*"), MD("CSU"), ruleNone, 0, 0, transformNone, GEN, DX},
    {OID_EVENTLOGGING, F(bEventLogging), zqBoolType, ENV_ANY, CL("bd"), MD("CU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_EVENTRESTOREDIR, F(eventRestoreRootDir), charPtrType, ENV_WINNT, CL("*"), MD("CSU"), ruleNone, 0, 0, transformNone, GEN, DX},
    {OID_EXCLUDE, F(fileInExList), zqInt32Type, ENV_ANY, CL("bgshpd"), MD("CSID"), ruleIncludeExclude, 2, 1, transformNone, GEN, DX},
    {OID_EXCLUDE_BACKUP, F(fileInExList), zqInt32Type, ENV_ANY, CL("bgshpd"), MD("CSID"), ruleIncludeExclude, 2, 3, transformNone, GEN, DX},
    {OID_EXCLUDE_DIR, F(dirExList), OptDirExclPtrType, ENV_ANY, CL("bgshd"), MD("CSID"), ruleIncludeExclude, 0, 0, transformNone, GEN, DX},
    {OID_EXCLUDE_FILE, F(fileInExList), zqInt32Type, ENV_ANY, CL("bgshpd"), MD("CSID"), ruleIncludeExclude, 2, 1, transformNone, GEN, DX},
    {OID_EXCLUDE_FILE_BACKUP, F(fileInExList), zqInt32Type, ENV_ANY, CL("bgshpd"), MD("CSID"), ruleIncludeExclude, 2, 3, transformNone, GEN, DX},
    {OID_EXCLUDE_FILE_SPACEMGMT, F(fileInExList), zqInt32Type, ENV_ANY, CL("bgshd"), MD("CSID"), ruleIncludeExclude, 2, 4, transformNone, GEN, DX},
    {OID_EXCLUDE_FS, F(fsExList), OptDirExclPtrType, ENV_ANY, CL("bgshd"), MD("CSID"), ruleIncludeExclude, 0, 0, transformNone, GEN, DX},
    {OID_EXCLUDE_SPACEMGMT, F(fileInExList), zqInt32Type, ENV_ANY, CL("bgshd"), MD("CSID"), ruleIncludeExclude, 2, 4, transformNone, GEN, DX},
    NOMODE(OID_FASTQUERYBACKUP, F(fastQueryBackup), zqInt32Type, DN(2)),
    NOMODE(OID_FILESONLY, NOF, zqInt32Type, DX),
    {OID_FILESPACE, F(fileSpaceList), DomainEntryPtrType, ENV_SVR4, CL("bgd"), MD("CS"), ruleFunction, 0, 0, transformNone, optMountPointCallBack, DX},
    {OID_FILTERFS, F(filterFS), zqBoolType, ENV_DOS, CL("*"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_FOLLOWSYMBOLIC, F(followsym), zqInt32Type, ENV_ANY, CL("*"), MD("CU"), ruleToggle, 1, 2, transformNone, GEN, DN(2)},
    {OID_ARCHSYMLINKASFILE, F(archSymLinkAsFile), zqInt32Type, ENV_ANY, CL("*"), MD("CU"), ruleToggle, 1, 2, transformNone, GEN, DN(1)},
    NOMODE(OID_FROMDATE, NOF, zqInt32Type, DX),
    {OID_FROMNODE, F(fromNode), charType, ENV_ANY, CL("*"), 0, ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    {OID_FROMOWNER, F(fromOwner), charType, ENV_ANY, CL("*"), 0, ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    NOMODE(OID_FROMTIME, NOF, zqInt32Type, DX),
    {OID_FSTYPES, F(FSTypes), charPtrType, ENV_SVR4, CL("bgsd"), MD("CU"), ruleFunction, 0, 0, transformNone, optFsTypeCallBack, DX},
    {OID_GROUPS, F(groups), charPtrType, ENV_SVR4, CL("bgd"), MD("CS"), ruleFunction, 0, 0, transformNone, optUserGroupCallBack, DX},
    {OID_GUIFILESYSINFO, F(guiStatistics), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleAllLocal, 0, 0, transformNone, GEN, DN(0)},
    {OID_GUITREEVIEWAFTERBACKUP, F(guiTreeViewAfterBackup), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_HTTPPORT, F(httpPort), zqInt32Type, ENV_ANY, CL("c"), MD("CS"), ruleMinMax, 1000, 32767, transformNone, GEN, DN(1581)},
    {OID_HTTPSPORT, F(httpsPort), zqInt32Type, ENV_ANY, CL("c"), MD("CS"), ruleMinMax, 1000, 32767, transformNone, GEN, DN(0)},
    {OID_QWSSNAME, F(qwsServerName), charType, ENV_QWS, CL("*"), MD("CS"), ruleStringLength, 1, 8, transformQwsServerName, GEN, DX},
    NOMODE(OID_IFNEWER, NOF, zqInt32Type, DX),
    NOMODE(OID_INACTIVE, NOF, zqInt32Type, DX),
    {OID_INCLEXCL, F(inclExcl), charPtrType, ENV_ANY, CL("bghpd"), MD("CS"), ruleNone, 0, 0, transformNone, GEN, DX},
    {OID_INCLUDE, F(fileInExList), zqInt32Type, ENV_ANY, CL("bgshpd"), MD("CSID"), ruleIncludeExclude, 1, 1, transformNone, GEN, DX},
    {OID_INCLUDE_FILE, F(fileInExList), zqInt32Type, ENV_ANY, CL("bgshpd"), MD("CSID"), ruleIncludeExclude, 1, 1, transformNone, GEN, DX},
    NOMODE(OID_INCRBYDATE, NOF, zqInt32Type, DX),
    {OID_IPXBUFFERSIZE, F(ipxBuffSize), zqUint32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 1, 16, transformKilobyteToByte, GEN, DN(16384)},
    {OID_IPXSERVERADDRESS, F(ipxServerAddress), charType, ENV_ANY, CL("*"), MD("CS"), ruleIpxAddress, 0, 20, transformNone, GEN, DT("")},
    {OID_IPXSOCKET, F(ipxSocket), charType, ENV_ANY, CL("*"), MD("CS"), ruleIpxSocket, 0, 4, transformNone, GEN, DT("")},
    {OID_KERNELMESSAGES, F(kernelMessages), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {OID_LANADAPTER, F(lanAdapter), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 0, 1, transformNone, GEN, DN(0)},
    // Every environment but ENV_SVR4: this build takes it through ENV_LARGEBUFFERS.
    {OID_LANGUAGE, F(language), charType, ENV_ANY & ~ENV_SVR4, CL("*"), MD("CU"), ruleFunction, 0, 1023, transformNone, optLanguageCallBack, DX},
    NOMODE(OID_LATEST, NOF, zqInt32Type, DX),
    {OID_LOGO, F(displayLogo), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {OID_LARGECOMMBUFFERS, F(useExtendedDataVerb), zqBoolType, ENV_LARGEBUFFERS, CL("*"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_MACHINENAME, F(machineName), charType, ENV_ANY, CL("bgGshpd"), MD("CSU"), ruleFunction, 0, 64, transformNone, optMachineNameCallBack, DX},
    {OID_MAILPROG, F(mailprog), charType, ENV_ANY, CL("bgpd"), MD("CS"), ruleAbsolutePath, 0, 127, transformNone, GEN, DT("")},
    {OID_MAKESPARSEFILE, F(doSparseFile), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {OID_MATCHALLCHAR, F(MatchAllChar), charType, ENV_MACOS, CL("*"), MD("CSU"), ruleFunction, 0, 0, transformNone, optMatchCharCallBack, DN('*')},
    {OID_MATCHONECHAR, F(MatchOneChar), charType, ENV_MACOS, CL("*"), MD("CSU"), ruleFunction, 0, 0, transformNone, optMatchCharCallBack, DN('?')},
    {OID_MAXCMDRETRIES, F(maxCmdRetries), zqInt16Type, ENV_ANY, CL("bgsd"), MD("CS"), ruleMinMax, 0, 9999, transformNone, GEN, DN(2)},
    {OID_MAXRECALLDAEMONS, F(maxRecallDaemons), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleMinMax, 2, 99, transformNone, GEN, DN(20)},
    {OID_MAXRECONCILEPROC, F(maxReconcileProce), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleMinMax, 1, 99, transformNone, GEN, DN(3)},
    {OID_MAXTHRESHOLDPROC, F(maxThresholdProc), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleMinMax, 1, 99, transformNone, GEN, DN(3)},
    {OID_MEMORYEFFICIENTBACKUP, F(slowIncr), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_MIGFILEEXPIRATION, F(migFileExpiration), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleMinMax, 0, 9999, transformNone, GEN, DN(7)},
    {OID_MIGRATESERVER, F(migrateServerName), charType, ENV_ANY, CL("*"), MD("*"), ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    {OID_MINMIGFILESIZE, F(minMigFileSize), zqUint32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 0, 0xFFFFFFFFLL, transformKilobyteToByte, GEN, DN(0)},
    {OID_MINRECALLDAEMONS, F(minRecallDaemons), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleMinMax, 1, 99, transformNone, GEN, DN(3)},
    {OID_MODEMTYPE, F(modemType), charType, ENV_RBS, CL("*"), MD("CS"), ruleStringLength, 1, 10, transformNone, GEN, DT("")},
    {OID_NAMEDPIPENAME, F(pipeName), charType, ENV_ANY, CL("*"), MD("CS"), ruleStringLength, 1, 63, transformNone, GEN, DT("\\PIPE\\ZQVSERV")},
    {OID_NETBIOSBUFFERSIZE, F(netbiosBufSize), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 1, 31, transformKilobyteToByte, GEN, DN(16384)},
    {OID_NETBIOSNAME, F(netbiosName), charType, ENV_ANY, CL("*"), MD("CS"), ruleStringLength, 1, 16, transformNone, GEN, DT("TAVO")},
    {OID_NETBIOSSERVERNAME, F(serverbiosName), charType, ENV_ANY, CL("*"), MD("CS"), ruleStringLength, 1, 16, transformNone, GEN, DT("TAVOSERV1")},
    {OID_NETBIOSTIMEOUT, F(netbiosTimeout), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 0, 120, transformNone, GEN, DN(60)},
    {OID_NFSTIMEOUT, F(NFStimeout), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleMinMax, 0, 120, transformNone, GEN, DN(10)},
    {OID_NODENAME, F(machineName), charType, ENV_ANY, CL("bgshpd"), MD("CS"), ruleFunction, 0, 64, transformNone, optMachineNameCallBack, DX},
    NOMODE(OID_NOPROMPT, NOF, zqInt32Type, DX),
    NOMODE(OID_NOTRACE, NOF, zqInt32Type, DX),
    {OID_NUMBERFORMAT, F(number_format), zqInt32Type, ENV_ANY, CL("*"), MD("CU"), ruleFormat, 0, 0, transformNumberFormat, GEN, DN(0)},
    {OID_NWIGNORECOMPRESSBIT, F(nwIgnoreCompress), zqBoolType, ENV_NETWARE, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNwIgnoreCompressBit, GEN, DN(0)},
    {OID_NWPWFILE, F(nwpwfile), zqBoolType, ENV_NETWARE, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_NWUSER, F(nwPasswords), nwPasswordEntryPtrType, ENV_ANY, CL("*"), MD("*"), ruleFunction, 0, 0, transformNone, optNWUserCallBack, DX},
    {OID_NWWAITONERROR, F(nwWaitOnError), zqBoolType, ENV_NETWARE, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    NOMODE(OID_OFF, NOF, zqInt32Type, DX),
    NOMODE(OID_ON, NOF, zqInt32Type, DX),
    {OID_OPTIONFORMAT, F(ShortOptForm), zqInt32Type, ENV_ANY, CL("h"), MD("CU"), ruleShortOptForm, 0, 0, transformNone, GEN, DN(0)},
    {OID_OPTFILE, F(optFileName), charType, ENV_ANY, CL("*"), MD("CS"), ruleOptFile, 0, 0, transformNone, GEN, DT("")},
    {OID_ZR4DARMOLTACPSUPPORT, F(acpSupport), enumType, ENV_ANY, CL("*"), MD("CU"), ruleFunction, 0, 0, transformNone, optZR4LSACPCallBack, DN(0)},
    {OID_OVERLAPRECALL, F(overlapRecall), zqBoolType, ENV_ANY, CL("*"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_PARTNERLUNAME, F(partner_LU_name), charType, ENV_ANY, CL("*"), MD("CS"), ruleQuotedStringLength, 1, 17, transformNoUpper, GEN, DT("")},
    {OID_PASSWORD, F(curVerifier), charType, ENV_ANY, CL("*"), MD("*"), ruleStringLength, 0, 64, transformNone, GEN, DT("")},
    {OID_PASSWORDACCESS, F(passwordAccess), zqInt32Type, ENV_ANY, CL("bgspd"), MD("*"), rulePasswordAccess, 0, 0, transformNone, GEN, DN(0)},
    {OID_PASSWORDDIR, F(zq_pw), charType, ENV_ANY, CL("*"), MD("CS"), ruleQuotedStringLength, 0, 1022, transformNoUpper, GEN, DT("")},
    {OID_PHONENUMBER, F(phoneNumber), charType, ENV_RBS, CL("*"), MD("CS"), ruleQuotedStringLength, 1, 40, transformPhoneNumber, GEN, DT("")},
    NOMODE(OID_PICK, NOF, zqInt32Type, DX),
    NOMODE(OID_PITDATE, NOF, zqInt32Type, DX),
    NOMODE(OID_PITTIME, NOF, zqInt32Type, DX),
    {OID_POSTNSCHEDULECMD, F(postNScheduleCmd), charType, ENV_ANY, CL("bgsd"), MD("CS"), ruleQuotedStringLength, 0, 1279, transformScheduleCmd, GEN, DT("")},
    {OID_POSTSCHEDULECMD, F(postScheduleCmd), charType, ENV_ANY, CL("bgsd"), MD("CS"), ruleQuotedStringLength, 0, 1279, transformScheduleCmd, GEN, DT("")},
    {OID_PRENSCHEDULECMD, F(preNScheduleCmd), charType, ENV_ANY, CL("bgsd"), MD("CS"), ruleQuotedStringLength, 0, 1279, transformScheduleCmd, GEN, DT("")},
    {OID_PRESCHEDULECMD, F(preScheduleCmd), charType, ENV_ANY, CL("bgsd"), MD("CS"), ruleQuotedStringLength, 0, 1279, transformScheduleCmd, GEN, DT("")},
    NOMODE(OID_PRESERVEPATH, NOF, zqInt32Type, DX),
    {OID_PROCESSORUTILIZATION, F(maxTimeSlice), zqInt32Type, ENV_ANY, CL("bgsd"), MD("CS"), ruleIsDigit, 0, 0, transformNone, GEN, DN(0)},
    {OID_QVTGATEWAYNAME, F(qvtGatewayName), charType, ENV_ANY, CL("*"), MD("C"), ruleStringLength, 1, 16, transformNone, GEN, DT("")},
    {OID_QVTHOSTNODE, F(qvtHostNode), charType, ENV_ANY, CL("*"), MD("C"), ruleStringLength, 1, 8, transformNone, GEN, DT("")},
    {OID_QUERYSCHEDPERIOD, F(querySchedPeriod), zqInt16Type, ENV_ANY, CL("bgsd"), MD("CS"), ruleMinMax, 1, 9999, transformNone, GEN, DN(12)},
    {OID_QUIET, F(msgMode), zqInt32Type, ENV_ANY, CL("bghd"), MD("CU"), ruleNotNull, 0, 0, transformQuietVerbose, GEN, DN(4)},
    {OID_RECONCILEINTERVAL, F(reconcileInterval), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleMinMax, 0, 9999, transformNone, GEN, DN(24)},
    {OID_REGBACKUPDIR, F(regBackupRootDir), charPtrType, ENV_WINNT, CL("*"), MD("CSU"), ruleNone, 0, 0, transformNone, GEN, DX},
    {OID_REGSAVEDIR, F(regSaveRootDir), charPtrType, ENV_WINNT, CL("*"), MD("CSU"), ruleNone, 0, 0, transformNone, GEN, DX},
    {OID_REPLACE, F(replace), zqInt32Type, ENV_ANY, CL("bgd"), MD("CU"), ruleToggle, 2, 3, transformReplace, GEN, DN(1)},
    {OID_RESTOREMIGSTATE, F(restoreMigState), zqBoolType, ENV_SPACEMGT, CL("*"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {OID_RETRYPERIOD, F(retryPeriod), zqInt16Type, ENV_ANY, CL("bgsd"), MD("CS"), ruleMinMax, 1, 9999, transformNone, GEN, DN(20)},
    {OID_REVOKEREMOTEACCESS, F(remoteAccessClasses), zqUint16Type, ENV_ANY, CL("d"), MD("CSU"), ruleNone, 0, 0, transformNone, optRevokeAccessCallBack, DN(0xFFFF)},
    {OID_RUNASSERVICE, F(bRunAsService), zqBoolType, ENV_WINNT, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_SCHEDCOMPLETEACTION, F(schedCompleteAction), zqUint8Type, ENV_ANY, CL("*"), MD("*"), ruleNotNull, 0, 0, transformSchedCompleteAction, GEN, DN(0)},
    {OID_SCHEDLOGNAME, F(schedLogName), charType, ENV_ANY, CL("bgsd"), MD("CS"), ruleQuotedStringLength, 1, 1279, transformNone, GEN, DT("zqvsched.log")},
    {OID_SCHEDLOGRETENTION, F(schedLogRetDays), zqUint16Type, ENV_ANY, CL("*"), MD("CS"), ruleFunction, 0, 0, transformNone, optLogRetentionCallBack, DN(10000)},
    {OID_SCHEDMODE, F(schedMode), zqInt32Type, ENV_ANY, CL("bgspd"), MD("CS"), ruleNotNull, 0, 0, transformSchedMode, GEN, DN(1)},
    {OID_SCHEDRUNS, F(scheduledRuns), zqUint16Type, ENV_ANY, CL("*"), MD("CS"), ruleFunction, 0, 0, transformNone, optSchedRunsCallBack, DN(10000)},
    {OID_SCROLLLINES, F(ScrollLines), zqInt32Type, ENV_ANY, CL("b"), MD("*"), ruleMinMax, 1, 80, transformNone, GEN, DN(20)},
    {OID_SCROLLPROMPT, F(PromptOnScroll), zqBoolType, ENV_ANY, CL("b"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_SERVERNAME, F(serverName), charType, ENV_ANY, CL("*"), MD("CU"), ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    {OID_SHMPORT, F(shmPortNum), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 1000, 32767, transformNone, GEN, DN(1510)},
    {OID_SHMQUEUENAME, F(servqueueName), charType, ENV_ANY, CL("*"), MD("CS"), ruleStringLength, 1, 31, transformNone, GEN, DT("\\QUEUES\\TAVO\\ZQVSERV")},
    {OID_SKIPMOBRELACP, F(skipMobrelACP), zqBoolType, ENV_PQW, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_SKIPNTPERMISSIONS, F(skipNTPermissions), zqBoolType, ENV_WINNT, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_SKIPNTSECURITYCRC, F(skipNTSecurityCRC), zqBoolType, ENV_WINNT, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_SLIPDESTADDRESS, F(slipDestAddress), charType, ENV_RBS, CL("*"), MD("CS"), ruleStringLength, 1, 15, transformNone, GEN, DT("")},
    {OID_SLIPHOSTADDRESS, F(slipHostAddress), charType, ENV_RBS, CL("*"), MD("CS"), ruleStringLength, 1, 15, transformNone, GEN, DT("")},
    {OID_SLIPINTERFACE, F(slipInterface), charType, ENV_RBS, CL("*"), MD("CS"), ruleStringLength, 1, 3, transformNone, GEN, DT("")},
    {OID_SLOWINCREMENTAL, F(slowIncr), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_SUBDIR, F(subdir), zqInt32Type, ENV_ANY, CL("bshd"), MD("CU"), ruleToggle, 1, 2, transformNone, GEN, DN(2)},
    {OID_SYMBOLICDESTINATION, F(sym_dest_name), charType, ENV_ANY, CL("*"), MD("CS"), ruleStringLength, 1, 8, transformFullSpace, GEN, DT("")},
    {OID_TAPEPROMPT, F(tapePrompt), zqBoolType, ENV_ANY, CL("bgshpd"), MD("CU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_TCPBUFFSIZE, F(tcpBuffSize), zqUint32Type, ENV_ANY, CL("*"), MD("CS"), ruleTcpBufferSize, 1, 0, transformNone, GEN, DN(31744)},
    {OID_TCPCLIENTADDRESS, F(tcpClientAddr), charType, ENV_ANY, CL("bgsd"), MD("CS"), ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    {OID_TCPCLIENTPORT, F(tcpClientPortNum), zqInt32Type, ENV_ANY, CL("bgsd"), MD("CS"), ruleMinMax, 1000, 32767, transformNone, GEN, DN(1501)},
    {OID_TCPDEBUG, F(tcpDebug), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_TCPNODELAY, F(tcpDelay), zqBoolType, ENV_WINNT | ENV_QP7000, CL("*"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_TCPPORT, F(tcpPortNum), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 1000, 32767, transformNone, GEN, DN(1500)},
    {OID_TCPSERVERADDRESS, F(tcpServerAddr), charType, ENV_ANY, CL("*"), MD("CS"), ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    {OID_TCPWINDOWSIZE, F(tcpWindowSize), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 1, 2048, transformTcpWindowSize, GEN, DN(32768)},
    {OID_TESTFLAGS, NOF, zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleFunction, 0, 0, transformTestFlag, optFlagCallBack, DX},
    {OID_TFLAGS, NOF, zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleFunction, 0, 0, transformTraceFlag, optFlagCallBack, DX},
    {OID_TIMEFORMAT, F(time_format), zqInt32Type, ENV_ANY, CL("*"), MD("CU"), ruleFormat, 0, 0, transformTimeFormat, GEN, DN(0)},
    NOMODE(OID_TODATE, NOF, zqInt32Type, DX),
    NOMODE(OID_TOTIME, NOF, zqInt32Type, DX),
    {OID_TPNAME, F(TP_name), charType, ENV_ANY, CL("*"), MD("CS"), ruleStringLength, 0, 64, transformNoUpper, GEN, DT("")},
    {OID_TRACEFILE, NOF, zqInt32Type, ENV_ANY, CL("*"), MD("CU"), ruleFunction, 0, 0, transformTraceFile, optFlagCallBack, DX},
    {OID_TRACEFLAGS, NOF, zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleFunction, 0, 0, transformTraceFlag, optFlagCallBack, DX},
    {OID_TRACEMAX, F(maxTraceLength), zqInt32Type, ENV_ANY, CL("*"), MD("CU"), ruleDefMinMax, 10, 10000, transformTraceFileLength, GEN, DN(0)},
    {OID_TXNBYTELIMIT, F(maxTxnByteLimit), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 300, 2097152, transformKilobyteToByte, GEN, DN(2097152)},
    {OID_USELARGEBUFFERS, F(useExtendedDataVerb), zqBoolType, ENV_LARGEBUFFERS, CL("*"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_USERS, F(users), charPtrType, ENV_SVR4, CL("bgd"), MD("CS"), ruleFunction, 0, 0, transformNone, optUserGroupCallBack, DX},
    {OID_USEUNCNAMES, F(bUseUNCNames), zqBoolType, ENV_ANY, CL("bgsd"), MD("CU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_VERBOSE, F(msgMode), zqInt32Type, ENV_ANY, CL("bghd"), MD("CU"), ruleNotNull, 4, 0, transformQuietVerbose, GEN, DN(4)},
    {OID_VIEWERBUFFSIZE, F(ViewerBufferSize), zqInt32Type, ENV_RBSGUI, CL("*"), MD("CSU"), ruleMinMax, 1, 1024, transformKilobyteToByte, GEN, DN(16384)},
    {OID_VIRTUALMOUNTPOINT, F(fileSpaceList), DomainEntryPtrType, ENV_SVR4, CL("bghd"), MD("*"), ruleFunction, 0, 0, transformNone, optMountPointCallBack, DX},
    {OID_VIRTUALNODENAME, F(machineName), charType, ENV_ANY, CL("bgshpd"), MD("CU"), ruleFunction, 0, 64, transformNone, optMachineNameCallBack, DX},
    {OID_VIRTUALROOTUSER, F(virutalRootUser), zqBoolType, ENV_SVR4, CL("bgpd"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    NOMODE(OID_VOLINFORMATION, NOF, zqInt32Type, DX),
    {OID_KVELWINDOWPROB, F(kvelFixpack17), zqBoolType, ENV_PQW, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {OID_USEUNICODEFILENAMES, F(useUnicodeFileNames), zqBoolType, ENV_WINNT, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    // The one row without a keyword: nothing can name it.
    NOMODE(OID_UNNAMED, NOF, zqInt32Type, DX),
    {OID_NONE, NOF, zqInt32Type, ENV_ANY, CL("*"), 0, ruleLast, 0, 0, transformLast, GEN, DX},
};

static_assert(sizeof(optionTable) / sizeof(optionTable[0]) == optOptTableEntries);

// Turns a row into the address of its member inside the given block. The result is untyped, so the
// caller has to take width and kind from the same row, as optApplyRowDefaults does with fieldSize
// and arraySize. The pointer belongs to the block and is valid only as long as the block is.
void* optFieldP(clientOptions* block, const optionTableEntry* row) {
  // Null covers three cases alike: no block, no row, or a row built with NOF. A caller can
  // therefore pass the result of optFindTableRow straight in and test once at the end.
  if (!block || !row || row->fieldOffset == optNoField) return nullptr;
  // The offset counts bytes, hence the step through char*; adding it to a clientOptions* would
  // move by whole blocks. An offset of 0 is valid and gives the address of the block itself.
  return reinterpret_cast<char*>(block) + row->fieldOffset;
}

// Searches the rows from the top and compares ids, so it depends on neither sorted rows nor a link
// between id and position. The returned row lies in the constant table: it stays valid for the
// whole run and must not be freed.
const optionTableEntry* optFindTableRow(int id) {
  // The loop variable must stay a reference. With a copy, &row would be the address of a local
  // that is gone once the function returns. Should an id occur twice, the first row is the one
  // found.
  for (const auto& row : optionTable)
    if (row.id == id) return &row;
  // Ids without a row end here, so callers must be ready for null. OID_NONE does not: it has a row
  // of its own at the end of the table, and a search for it returns that closing row.
  return nullptr;
}

// Resets the members that have a default in the table and then sets passwordAccess by client type.
// That assignment must come after the loop, because the PASSWORDACCESS row stores 0 in the same
// member and would undo it. The block must not be null: the loop would merely skip every row, but
// the final assignment writes through the pointer.
void optApplyRowDefaults(clientOptions* block, int clitype) {
  // Rows are applied in table order whatever their environment, client and mode columns say, so a
  // member gets its default even where no source may set the option. FROMNODE, for instance, has
  // no valid mode and is still cleared to an empty string.
  for (const auto& row : optionTable) {
    void* f = optFieldP(block, &row);
    // Skips rows without a member, such as TESTFLAGS, and the closing row, which therefore needs
    // no special end test.
    if (!f) continue;
    if (row.defaultKind == defNumber) {
      // The size travels with the value because number defaults go to members of different widths,
      // from flags to 32-bit counters. A number must fit its member: 0xFFFF for
      // REVOKEREMOTEACCESS, for example, fills a 16-bit field completely.
      fdutil::storeField(f, row.fieldSize, row.defaultNumber);
    } else if (row.defaultKind == defText && row.arraySize > 0) {
      // The cast is sound because arraySize is above zero only for members declared as char
      // arrays. The same test keeps arraySize - 1 below from dropping under zero. A text default
      // on any other kind of member is passed over and leaves it unchanged.
      char* t = static_cast<char*>(f);
      // Copies at most arraySize - 1 characters and fills the remainder of that length with zeros,
      // so nothing of an older, longer value stays behind. In a 21-byte array "LOOP" becomes 4
      // letters and 16 zeros. An empty text zeroes the same 20 bytes.
      strncpy(t, row.defaultText, row.arraySize - 1);
      // strncpy adds no terminator when the text fills the whole length, so the last byte is set
      // by hand: index 20 in a 21-byte array. A default that is too long is cut there and still
      // ends properly.
      t[row.arraySize - 1] = '\0';
    }
  }
  // The space-management client runs unattended: it generates its password.
  block->passwordAccess = (clitype == ctCLSpaceMGT) ? 1 : 0;
}

// Gives the printable name of a field type as it appears in a row's type column. The argument is a
// plain int, so a value outside the list is possible and gets a fixed text, never null. The
// strings are constants that the caller must not free.
const char* optTypeName(int type) {
  // The position is the value: entry 0 belongs to type 0 and entry 17, the last, to type 17. A
  // type added in the middle of the numbering needs its name at the same place, or the names after
  // it are reported one off, which the range check cannot notice.
  static const char* const names[] = {
      "zqInt8Type", "zqUint8Type", "zqInt16Type", "zqUint16Type",
      "zqInt32Type", "zqUint32Type", "zqBoolType", "charType", "uCharType",
      "charPtrType", "OptInclExclPtrType", "FSnameEntryPtrType",
      "DomainEntryPtrType", "OptDirExclPtrType", "enumType",
      "OptionErrorNodePtrType", "pmMgmtClassPtrType",
      "nwPasswordEntryPtrType"};
  // The limit comes from the array itself, so it follows when names are added. With 18 names 17 is
  // the last valid value, and 18 or -1 gives "unknownType". The cast keeps the comparison between
  // signed numbers.
  if (type < 0 || type >= static_cast<int>(sizeof(names) / sizeof(names[0])))
    return "unknownType";
  return names[type];
}

// Does for the rule column what optTypeName does for the type column, with the same promise of a
// constant, non-null string.
const char* optRuleName(int rule) {
  // The names stand in the numeric order of the rules, 0 to 26. ruleLast is among them because the
  // closing row of the table carries it, so that row can be printed like the others.
  static const char* const names[] = {
      "ruleNone", "ruleToggle", "ruleNotNull", "ruleStringLength",
      "ruleIsDigit", "ruleMinimum", "ruleMinMax", "ruleDefMinMax",
      "ruleQuotedStringLength", "ruleAlphaNumeric", "ruleAbsolutePath",
      "ruleFunction", "ruleDialMode", "ruleCommMethod", "ruleFormat",
      "ruleIpxAddress", "ruleIpxSocket", "ruleHostCommand",
      "ruleTcpBufferSize", "rulePasswordAccess", "ruleIncludeExclude",
      "ruleShortOptForm", "ruleQwsServerName", "ruleAllLocal",
      "ruleErrorLogName", "ruleOptFile", "ruleLast"};
  // The negative test comes first and stops the evaluation, so the index below is reached only
  // with values from 0 to 26.
  if (rule < 0 || rule >= static_cast<int>(sizeof(names) / sizeof(names[0])))
    return "unknownRule";
  return names[rule];
}

// The third of the name lookups, for the transform column. It reports only which conversion a row
// asks for and performs none.
const char* optTransformName(int transform) {
  // Again the index is the transform's number, from 0 for transformNone to 25 for transformLast.
  // transformKilobyteToByte, for example, has to remain at index 4 as long as its number is 4.
  static const char* const names[] = {
      "transformNone", "transformBaudRate", "transformDialMode",
      "transformFileSize", "transformKilobyteToByte", "transformModeName",
      "transformFullSpace", "transformTcpWindowSize", "transformReplace",
      "transformScheduleCmd", "transformNoUpper", "transformTraceFileLength",
      "transformDateFormat", "transformNumberFormat", "transformTimeFormat",
      "transformPhoneNumber", "transformQuietVerbose",
      "transformSchedCompleteAction", "transformSchedMode",
      "transformTestFlag", "transformTraceFlag", "transformTraceFile",
      "transformErrorLog", "transformQwsServerName",
      "transformNwIgnoreCompressBit", "transformLast"};
  // Both ends are checked before the array is touched; 26, one past the last entry, already gives
  // "unknownTransform".
  if (transform < 0 ||
      transform >= static_cast<int>(sizeof(names) / sizeof(names[0])))
    return "unknownTransform";
  return names[transform];
}
