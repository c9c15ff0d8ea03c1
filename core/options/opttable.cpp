// The rows of the option table.
#include "opttable.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "fdutil.h"
#include "optlang.h"
#include "optobject.h"
#include "optfiles.h"
#include "optinclexcl.h"
#include "optspecial.h"

namespace {

template <typename T>
constexpr bool fieldIsSigned() {
  using E = std::remove_all_extents_t<T>;
  if constexpr (std::is_arithmetic_v<E>) return std::is_signed_v<E>;
  return false;
}

// Width of a text field: the extent of a char array, 0 for anything else.
template <typename T>
constexpr uint32_t textExtent() {
  if constexpr (std::is_array_v<T> &&
                std::is_same_v<std::remove_extent_t<T>, char>)
    return static_cast<uint32_t>(std::extent_v<T>);
  return 0;
}

// A mask from the letters of a row: each letter names one bit, '*' all.
constexpr uint32_t letterMask(const char* s, const char* letters,
                              const uint32_t* bits, uint32_t all) {
  uint32_t m = 0;
  for (; *s; ++s) {
    if (*s == '*') return all;
    for (int i = 0; letters[i]; ++i)
      if (letters[i] == *s) m |= bits[i];
  }
  return m;
}

constexpr uint32_t kClientBits[] = {CLIENT_BACKUP,   CLIENT_ADMIN,    CLIENT_GUIBACKUP,
                                    CLIENT_GUIADMIN, CLIENT_GUISCHED, CLIENT_SPACEMGT,
                                    CLIENT_API,      CLIENT_DICAD,    CLIENT_DIAGENT};
constexpr uint32_t kModeBits[] = {VALID_COMBINED, VALID_SYSTEM, VALID_USER, VALID_INCLEXCL,
                                  VALID_DFSINCLEXCL};

// Client letters: b backup, a admin, g GUI backup, G GUI admin, s GUI
// scheduler, h space management, p API, c DICAD, d DIAGENT.
constexpr uint16_t CL(const char* s) {
  return static_cast<uint16_t>(letterMask(s, "bagGshpcd",
                                          kClientBits, CLIENT_ANY));
}

// Mode letters: C combined, S system file, U client file and command line,
// I include/exclude file, D DFS include/exclude file.
constexpr uint8_t MD(const char* s) {
  return static_cast<uint8_t>(letterMask(s, "CSUID", kModeBits, VALID_ANY));
}

static_assert(CL("bgsd") == (CLIENT_BACKUP | CLIENT_GUIBACKUP | CLIENT_GUISCHED | CLIENT_DIAGENT));
static_assert(CL("Gh*") == CLIENT_ANY);
static_assert(MD("CSID") == (VALID_COMBINED | VALID_SYSTEM | VALID_INCLEXCL | VALID_DFSINCLEXCL));

}  // namespace

#define F(m)                                                                \
  #m, static_cast<uint32_t>(offsetof(clientOptions, m)),                    \
      static_cast<uint32_t>(sizeof(std::declval<clientOptions&>().m)),      \
      fieldIsSigned<decltype(std::declval<clientOptions&>().m)>(),          \
      textExtent<decltype(std::declval<clientOptions&>().m)>()
#define NOF "-", optNoField, 0, false, 0
#define DN(n) defNumber, (n), nullptr
#define DT(t) defText, 0, (t)
#define DX defNone, 0, nullptr
#define GEN optGeneralCallBack
#define NOCB nullptr

// Rows of command options and library settings: no file or command line may
// set them (valid modes 0).
#define NOMODE(id, field, type, def) \
  {id, field, type, ENV_ANY, CL("*"), 0, ruleNone, 0, 0, transformNone, GEN, def}

const optionTableEntry optionTable[optOptTableEntries] = {
    // id, field, type, environment, clients, modes, rule, parm1, parm2, transform, callback, default
    {101, F(d3270BufSize), zqInt32Type, ENV_ANY, CL("*"), MD("C"), ruleDefMinMax, 512, 65508, transformNone, GEN, DN(0)},
    {102, F(d3270CheckSum), zqBoolType, ENV_ANY, CL("*"), MD("C"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {103, F(d3270BRANTIX), zqBoolType, ENV_ANY, CL("*"), MD("C"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {104, F(d3270HostCmdPause), zqInt32Type, ENV_ANY, CL("*"), MD("C"), ruleMinMax, 0, 60, transformNone, GEN, DN(1)},
    {105, F(d3270HostCmd), charType, ENV_ANY, CL("*"), MD("C"), ruleHostCommand, 0, 64, transformNone, GEN, DT("LOGON APPLID ZQV")},
    {106, F(d3270TermCmd), charType, ENV_ANY, CL("*"), MD("C"), ruleHostCommand, 0, 64, transformNone, GEN, DT("")},
    {107, F(d3270HostTimeout), zqInt32Type, ENV_ANY, CL("*"), MD("C"), ruleMinimum, 1, 0, transformNone, GEN, DN(10)},
    {108, F(d3270LogTerm), charType, ENV_ANY, CL("*"), MD("C"), ruleAlphaNumeric, 0, 0, transformNone, GEN, DN('A')},
    {111, F(dJQWCommBufSize), zqUint16Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 271, 32767, transformNone, GEN, DN(31744)},
    {112, F(dJQWPartnerLu), charType, ENV_ANY, CL("*"), MD("CS"), ruleQuotedStringLength, 1, 17, transformNone, GEN, DT("")},
    {113, F(dJQWSendBufSize), zqUint16Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 271, 32767, transformNone, GEN, DN(31744)},
    {114, F(dJQWTpname), charType, ENV_ANY, CL("*"), MD("CS"), ruleNotNull, 0, 64, transformNone, GEN, DT("")},
    {438, F(bActivateKey), zqBoolType, ENV_WINNT, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {121, F(adminPromptNl), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {122, F(afsBackUpMntPnt), zqBoolType, ENV_QP7000 | ENV_AFSACL, CL("*"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    NOMODE(401, NOF, zqInt32Type, DX),
    NOMODE(437, F(allowWildcardCh), zqInt32Type, DN(2)),
    {123, F(archiveServerName), charType, ENV_ANY, CL("*"), MD("*"), ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    NOMODE(402, F(archMC.mcName), charPtrType, DX),
    {124, F(automountList), DomainEntryPtrType, ENV_SVR4, CL("bgd"), MD("CS"), ruleFunction, 0, 0, transformNone, optMountPointCallBack, DX},
    {130, F(bBackupEventLog), zqBoolType, ENV_WINNT, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {131, F(bBackupReg), zqBoolType, ENV_WINNT, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {132, F(backupServerName), charType, ENV_ANY, CL("*"), MD("*"), ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    {133, F(booksCmd), charType, ENV_ANY, CL("gGsh"), MD("CSU"), ruleQuotedStringLength, 0, 1279, transformNone, GEN, DT("")},
    {141, F(maxRetries), zqInt32Type, ENV_ANY, CL("bgsd"), MD("CS"), ruleMinMax, 0, 4, transformNone, GEN, DN(4)},
    {142, F(checkThresholds), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleMinMax, 1, 9999, transformNone, GEN, DN(5)},
    {143, F(client_use), charType, ENV_ANY, CL("*"), MD("*"), ruleStringLength, 1, 1023, transformNone, GEN, DT("")},
    {440, F(bClusterNode), zqBoolType, ENV_WINNT, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DX},
    {144, F(commMethod), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleCommMethod, 0, 0, transformNone, GEN, DN(1)},
    {145, F(commRestartDuration), zqUint16Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 0, 9999, transformNone, GEN, DN(60)},
    {146, F(commRestartInterval), zqUint16Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 0, 65535, transformNone, GEN, DN(15)},
    {147, F(comPort), zqUint16Type, ENV_RBS, CL("*"), MD("CS"), ruleMinMax, 1, 8, transformNone, GEN, DN(1)},
    {148, F(compressal), zqBoolType, ENV_ANY, CL("bgspd"), MD("CU"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {149, F(compression), zqBoolType, ENV_ANY, CL("bgshpd"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {150, F(confirmBtwDataVerb), zqUint16Type, ENV_ANY, CL("bgshd"), MD("CS"), ruleIsDigit, 0, 0, transformNone, GEN, DN(0)},
    {151, F(comfirmFileSize), zqInt32Type, ENV_ANY, CL("bgshd"), MD("CS"), ruleIsDigit, 0, 0, transformFileSize, GEN, DN(2097152)},
    {152, F(dCPICBufSize), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 1, 31, transformKilobyteToByte, GEN, DN(31744)},
    {153, F(modeName), charType, ENV_ANY, CL("*"), MD("CS"), ruleStringLength, 1, 8, transformNone, GEN, DT("")},
    {161, F(date_format), zqInt32Type, ENV_ANY, CL("*"), MD("CU"), ruleFormat, 0, 0, transformDateFormat, GEN, DN(0)},
    {162, F(defaultServerName), charType, ENV_ANY, CL("*"), MD("*"), ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    NOMODE(403, NOF, zqInt32Type, DX),
    NOMODE(404, NOF, zqInt32Type, DX),
    // DETAIL is valid everywhere, but its type has no rule: any value is refused.
    {405, NOF, zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleNone, 0, 0, transformNone, GEN, DX},
    {163, F(dfsBackUpMntPnt), zqBoolType, ENV_QP7000 | ENV_DFS, CL("*"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {164, F(dfsInclExcl), charPtrType, ENV_QP7000 | ENV_DFS, CL("bghpd"), MD("CS"), ruleNone, 0, 0, transformNone, GEN, DX},
    {165, F(dialMode), zqUint16Type, ENV_RBS, CL("*"), MD("CS"), ruleDialMode, 0, 0, transformDialMode, GEN, DN(0)},
    {166, F(dirMC.mcName), charPtrType, ENV_ANY, CL("bgspd"), MD("CS"), ruleNone, 0, 0, transformNone, GEN, DX},
    NOMODE(406, NOF, zqInt32Type, DX),
    {167, F(domainList), DomainEntryPtrType, ENV_ANY, CL("bgsd"), MD("CSU"), ruleFunction, 0, 0, transformNone, optDomainCallBack, DX},
    {168, F(dotDirCheck), zqBoolType, ENV_ANY, CL("bgd"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {169, F(zqvcDefaultCommand), charType, ENV_ANY, CL("b"), MD("*"), ruleStringLength, 1, 20, transformNone, GEN, DT("LOOP")},
    {170, F(dteSpeed), zqUint16Type, ENV_RBS, CL("*"), MD("CS"), ruleMinMax, 9600, 38400, transformBaudRate, GEN, DN(19200)},
    NOMODE(439, F(e2aObjName), zqInt32Type, DN(2)),
    {181, F(editor), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {182, F(endTxnWait), zqInt32Type, ENV_ANY, CL("bgsd"), MD("CU"), ruleIsDigit, 0, 0, transformNone, GEN, DN(0)},
    {183, F(error_log), charType, ENV_ANY, CL("*"), MD("CS"), ruleErrorLogName, 0, 0, transformNone, GEN, DX},
    {184, F(errorLogRetDays), zqUint16Type, ENV_ANY, CL("*"), MD("CS"), ruleFunction, 0, 9999, transformNone, optLogRetentionCallBack, DN(10000)},
    {185, F(errorprog), charType, ENV_ANY, CL("h"), MD("*"), ruleAbsolutePath, 0, 127, transformNone, GEN, DT("")},
    {195, F(eventBackupRootDir), charPtrType, ENV_WINNT, CL("*"), MD("CSU"), ruleNone, 0, 0, transformNone, GEN, DX},
    {186, F(bEventLogging), zqBoolType, ENV_ANY, CL("bd"), MD("CU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {196, F(eventRestoreRootDir), charPtrType, ENV_WINNT, CL("*"), MD("CSU"), ruleNone, 0, 0, transformNone, GEN, DX},
    {187, F(fileInExList), zqInt32Type, ENV_ANY, CL("bgshpd"), MD("CSID"), ruleIncludeExclude, 2, 1, transformNone, GEN, DX},
    {188, F(fileInExList), zqInt32Type, ENV_ANY, CL("bgshpd"), MD("CSID"), ruleIncludeExclude, 2, 3, transformNone, GEN, DX},
    {189, F(dirExList), OptDirExclPtrType, ENV_ANY, CL("bgshd"), MD("CSID"), ruleIncludeExclude, 0, 0, transformNone, GEN, DX},
    {190, F(fileInExList), zqInt32Type, ENV_ANY, CL("bgshpd"), MD("CSID"), ruleIncludeExclude, 2, 1, transformNone, GEN, DX},
    {191, F(fileInExList), zqInt32Type, ENV_ANY, CL("bgshpd"), MD("CSID"), ruleIncludeExclude, 2, 3, transformNone, GEN, DX},
    {192, F(fileInExList), zqInt32Type, ENV_ANY, CL("bgshd"), MD("CSID"), ruleIncludeExclude, 2, 4, transformNone, GEN, DX},
    {193, F(fsExList), OptDirExclPtrType, ENV_ANY, CL("bgshd"), MD("CSID"), ruleIncludeExclude, 0, 0, transformNone, GEN, DX},
    {194, F(fileInExList), zqInt32Type, ENV_ANY, CL("bgshd"), MD("CSID"), ruleIncludeExclude, 2, 4, transformNone, GEN, DX},
    NOMODE(436, F(fastQueryBackup), zqInt32Type, DN(2)),
    NOMODE(407, NOF, zqInt32Type, DX),
    {201, F(fileSpaceList), DomainEntryPtrType, ENV_SVR4, CL("bgd"), MD("CS"), ruleFunction, 0, 0, transformNone, optMountPointCallBack, DX},
    {202, F(filterFS), zqBoolType, ENV_DOS, CL("*"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {203, F(followsym), zqInt32Type, ENV_ANY, CL("*"), MD("CU"), ruleToggle, 1, 2, transformNone, GEN, DN(2)},
    {205, F(archSymLinkAsFile), zqInt32Type, ENV_ANY, CL("*"), MD("CU"), ruleToggle, 1, 2, transformNone, GEN, DN(1)},
    NOMODE(408, NOF, zqInt32Type, DX),
    {409, F(fromNode), charType, ENV_ANY, CL("*"), 0, ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    {410, F(fromOwner), charType, ENV_ANY, CL("*"), 0, ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    NOMODE(411, NOF, zqInt32Type, DX),
    {204, F(FSTypes), charPtrType, ENV_SVR4, CL("bgsd"), MD("CU"), ruleFunction, 0, 0, transformNone, optFsTypeCallBack, DX},
    {211, F(groups), charPtrType, ENV_SVR4, CL("bgd"), MD("CS"), ruleFunction, 0, 0, transformNone, optUserGroupCallBack, DX},
    {212, F(guiStatistics), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleAllLocal, 0, 0, transformNone, GEN, DN(0)},
    {213, F(guiTreeViewAfterBackup), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {433, F(httpPort), zqInt32Type, ENV_ANY, CL("c"), MD("CS"), ruleMinMax, 1000, 32767, transformNone, GEN, DN(1581)},
    {434, F(httpsPort), zqInt32Type, ENV_ANY, CL("c"), MD("CS"), ruleMinMax, 1000, 32767, transformNone, GEN, DN(0)},
    {221, F(qwsServerName), charType, ENV_QWS, CL("*"), MD("CS"), ruleStringLength, 1, 8, transformQwsServerName, GEN, DX},
    NOMODE(412, NOF, zqInt32Type, DX),
    NOMODE(413, NOF, zqInt32Type, DX),
    {222, F(inclExcl), charPtrType, ENV_ANY, CL("bghpd"), MD("CS"), ruleNone, 0, 0, transformNone, GEN, DX},
    {223, F(fileInExList), zqInt32Type, ENV_ANY, CL("bgshpd"), MD("CSID"), ruleIncludeExclude, 1, 1, transformNone, GEN, DX},
    {224, F(fileInExList), zqInt32Type, ENV_ANY, CL("bgshpd"), MD("CSID"), ruleIncludeExclude, 1, 1, transformNone, GEN, DX},
    NOMODE(414, NOF, zqInt32Type, DX),
    {225, F(ipxBuffSize), zqUint32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 1, 16, transformKilobyteToByte, GEN, DN(16384)},
    {226, F(ipxServerAddress), charType, ENV_ANY, CL("*"), MD("CS"), ruleIpxAddress, 0, 20, transformNone, GEN, DT("")},
    {227, F(ipxSocket), charType, ENV_ANY, CL("*"), MD("CS"), ruleIpxSocket, 0, 4, transformNone, GEN, DT("")},
    {231, F(kernelMessages), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {241, F(lanAdapter), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 0, 1, transformNone, GEN, DN(0)},
    // Every environment but ENV_SVR4: this build takes it through ENV_LARGEBUFFERS.
    {242, F(language), charType, ENV_ANY & ~ENV_SVR4, CL("*"), MD("CU"), ruleFunction, 0, 1023, transformNone, optLanguageCallBack, DX},
    NOMODE(415, NOF, zqInt32Type, DX),
    {243, F(displayLogo), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {244, F(useExtendedDataVerb), zqBoolType, ENV_LARGEBUFFERS, CL("*"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {251, F(machineName), charType, ENV_ANY, CL("bgGshpd"), MD("CSU"), ruleFunction, 0, 64, transformNone, optMachineNameCallBack, DX},
    {252, F(mailprog), charType, ENV_ANY, CL("bgpd"), MD("CS"), ruleAbsolutePath, 0, 127, transformNone, GEN, DT("")},
    {253, F(doSparseFile), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {254, F(MatchAllChar), charType, ENV_MACOS, CL("*"), MD("CSU"), ruleFunction, 0, 0, transformNone, optMatchCharCallBack, DN('*')},
    {255, F(MatchOneChar), charType, ENV_MACOS, CL("*"), MD("CSU"), ruleFunction, 0, 0, transformNone, optMatchCharCallBack, DN('?')},
    {256, F(maxCmdRetries), zqInt16Type, ENV_ANY, CL("bgsd"), MD("CS"), ruleMinMax, 0, 9999, transformNone, GEN, DN(2)},
    {257, F(maxRecallDaemons), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleMinMax, 2, 99, transformNone, GEN, DN(20)},
    {258, F(maxReconcileProce), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleMinMax, 1, 99, transformNone, GEN, DN(3)},
    {259, F(maxThresholdProc), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleMinMax, 1, 99, transformNone, GEN, DN(3)},
    {264, F(slowIncr), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {260, F(migFileExpiration), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleMinMax, 0, 9999, transformNone, GEN, DN(7)},
    {261, F(migrateServerName), charType, ENV_ANY, CL("*"), MD("*"), ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    {431, F(minMigFileSize), zqUint32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 0, 0xFFFFFFFFLL, transformKilobyteToByte, GEN, DN(0)},
    {262, F(minRecallDaemons), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleMinMax, 1, 99, transformNone, GEN, DN(3)},
    {263, F(modemType), charType, ENV_RBS, CL("*"), MD("CS"), ruleStringLength, 1, 10, transformNone, GEN, DT("")},
    {271, F(pipeName), charType, ENV_ANY, CL("*"), MD("CS"), ruleStringLength, 1, 63, transformNone, GEN, DT("\\PIPE\\ZQVSERV")},
    {272, F(netbiosBufSize), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 1, 31, transformKilobyteToByte, GEN, DN(16384)},
    {273, F(netbiosName), charType, ENV_ANY, CL("*"), MD("CS"), ruleStringLength, 1, 16, transformNone, GEN, DT("TAVO")},
    {274, F(serverbiosName), charType, ENV_ANY, CL("*"), MD("CS"), ruleStringLength, 1, 16, transformNone, GEN, DT("TAVOSERV1")},
    {275, F(netbiosTimeout), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 0, 120, transformNone, GEN, DN(60)},
    {282, F(NFStimeout), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleMinMax, 0, 120, transformNone, GEN, DN(10)},
    {276, F(machineName), charType, ENV_ANY, CL("bgshpd"), MD("CS"), ruleFunction, 0, 64, transformNone, optMachineNameCallBack, DX},
    NOMODE(416, NOF, zqInt32Type, DX),
    NOMODE(417, NOF, zqInt32Type, DX),
    {277, F(number_format), zqInt32Type, ENV_ANY, CL("*"), MD("CU"), ruleFormat, 0, 0, transformNumberFormat, GEN, DN(0)},
    {281, F(nwIgnoreCompress), zqBoolType, ENV_NETWARE, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNwIgnoreCompressBit, GEN, DN(0)},
    {278, F(nwpwfile), zqBoolType, ENV_NETWARE, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {279, F(nwPasswords), nwPasswordEntryPtrType, ENV_ANY, CL("*"), MD("*"), ruleFunction, 0, 0, transformNone, optNWUserCallBack, DX},
    {280, F(nwWaitOnError), zqBoolType, ENV_NETWARE, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    NOMODE(418, NOF, zqInt32Type, DX),
    NOMODE(419, NOF, zqInt32Type, DX),
    {291, F(ShortOptForm), zqInt32Type, ENV_ANY, CL("h"), MD("CU"), ruleShortOptForm, 0, 0, transformNone, GEN, DN(0)},
    {292, F(optFileName), charType, ENV_ANY, CL("*"), MD("CS"), ruleOptFile, 0, 0, transformNone, GEN, DT("")},
    {293, F(acpSupport), enumType, ENV_ANY, CL("*"), MD("CU"), ruleFunction, 0, 0, transformNone, optZR4LSACPCallBack, DN(0)},
    {432, F(overlapRecall), zqBoolType, ENV_ANY, CL("*"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {301, F(partner_LU_name), charType, ENV_ANY, CL("*"), MD("CS"), ruleQuotedStringLength, 1, 17, transformNoUpper, GEN, DT("")},
    {302, F(curVerifier), charType, ENV_ANY, CL("*"), MD("*"), ruleStringLength, 0, 64, transformNone, GEN, DT("")},
    {303, F(passwordAccess), zqInt32Type, ENV_ANY, CL("bgspd"), MD("*"), rulePasswordAccess, 0, 0, transformNone, GEN, DN(0)},
    {304, F(zq_pw), charType, ENV_ANY, CL("*"), MD("CS"), ruleQuotedStringLength, 0, 1022, transformNoUpper, GEN, DT("")},
    {305, F(phoneNumber), charType, ENV_RBS, CL("*"), MD("CS"), ruleQuotedStringLength, 1, 40, transformPhoneNumber, GEN, DT("")},
    NOMODE(420, NOF, zqInt32Type, DX),
    NOMODE(426, NOF, zqInt32Type, DX),
    NOMODE(427, NOF, zqInt32Type, DX),
    {306, F(postNScheduleCmd), charType, ENV_ANY, CL("bgsd"), MD("CS"), ruleQuotedStringLength, 0, 1279, transformScheduleCmd, GEN, DT("")},
    {307, F(postScheduleCmd), charType, ENV_ANY, CL("bgsd"), MD("CS"), ruleQuotedStringLength, 0, 1279, transformScheduleCmd, GEN, DT("")},
    {308, F(preNScheduleCmd), charType, ENV_ANY, CL("bgsd"), MD("CS"), ruleQuotedStringLength, 0, 1279, transformScheduleCmd, GEN, DT("")},
    {309, F(preScheduleCmd), charType, ENV_ANY, CL("bgsd"), MD("CS"), ruleQuotedStringLength, 0, 1279, transformScheduleCmd, GEN, DT("")},
    NOMODE(421, NOF, zqInt32Type, DX),
    {310, F(maxTimeSlice), zqInt32Type, ENV_ANY, CL("bgsd"), MD("CS"), ruleIsDigit, 0, 0, transformNone, GEN, DN(0)},
    {311, F(qvtGatewayName), charType, ENV_ANY, CL("*"), MD("C"), ruleStringLength, 1, 16, transformNone, GEN, DT("")},
    {312, F(qvtHostNode), charType, ENV_ANY, CL("*"), MD("C"), ruleStringLength, 1, 8, transformNone, GEN, DT("")},
    {321, F(querySchedPeriod), zqInt16Type, ENV_ANY, CL("bgsd"), MD("CS"), ruleMinMax, 1, 9999, transformNone, GEN, DN(12)},
    {322, F(msgMode), zqInt32Type, ENV_ANY, CL("bghd"), MD("CU"), ruleNotNull, 0, 0, transformQuietVerbose, GEN, DN(4)},
    {331, F(reconcileInterval), zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleMinMax, 0, 9999, transformNone, GEN, DN(24)},
    {332, F(regBackupRootDir), charPtrType, ENV_WINNT, CL("*"), MD("CSU"), ruleNone, 0, 0, transformNone, GEN, DX},
    {333, F(regSaveRootDir), charPtrType, ENV_WINNT, CL("*"), MD("CSU"), ruleNone, 0, 0, transformNone, GEN, DX},
    {334, F(replace), zqInt32Type, ENV_ANY, CL("bgd"), MD("CU"), ruleToggle, 2, 3, transformReplace, GEN, DN(1)},
    {335, F(restoreMigState), zqBoolType, ENV_SPACEMGT, CL("*"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    {336, F(retryPeriod), zqInt16Type, ENV_ANY, CL("bgsd"), MD("CS"), ruleMinMax, 1, 9999, transformNone, GEN, DN(20)},
    {435, F(remoteAccessClasses), zqUint16Type, ENV_ANY, CL("d"), MD("CSU"), ruleNone, 0, 0, transformNone, optRevokeAccessCallBack, DN(0xFFFF)},
    {337, F(bRunAsService), zqBoolType, ENV_WINNT, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {341, F(schedCompleteAction), zqUint8Type, ENV_ANY, CL("*"), MD("*"), ruleNotNull, 0, 0, transformSchedCompleteAction, GEN, DN(0)},
    {342, F(schedLogName), charType, ENV_ANY, CL("bgsd"), MD("CS"), ruleQuotedStringLength, 1, 1279, transformNone, GEN, DT("zqvsched.log")},
    {343, F(schedLogRetDays), zqUint16Type, ENV_ANY, CL("*"), MD("CS"), ruleFunction, 0, 0, transformNone, optLogRetentionCallBack, DN(10000)},
    {344, F(schedMode), zqInt32Type, ENV_ANY, CL("bgspd"), MD("CS"), ruleNotNull, 0, 0, transformSchedMode, GEN, DN(1)},
    {345, F(scheduledRuns), zqUint16Type, ENV_ANY, CL("*"), MD("CS"), ruleFunction, 0, 0, transformNone, optSchedRunsCallBack, DN(10000)},
    {346, F(ScrollLines), zqInt32Type, ENV_ANY, CL("b"), MD("*"), ruleMinMax, 1, 80, transformNone, GEN, DN(20)},
    {347, F(PromptOnScroll), zqBoolType, ENV_ANY, CL("b"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {348, F(serverName), charType, ENV_ANY, CL("*"), MD("CU"), ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    {349, F(shmPortNum), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 1000, 32767, transformNone, GEN, DN(1510)},
    {350, F(servqueueName), charType, ENV_ANY, CL("*"), MD("CS"), ruleStringLength, 1, 31, transformNone, GEN, DT("\\QUEUES\\TAVO\\ZQVSERV")},
    {351, F(skipMobrelACP), zqBoolType, ENV_PQW, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {429, F(skipNTPermissions), zqBoolType, ENV_WINNT, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {430, F(skipNTSecurityCRC), zqBoolType, ENV_WINNT, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {352, F(slipDestAddress), charType, ENV_RBS, CL("*"), MD("CS"), ruleStringLength, 1, 15, transformNone, GEN, DT("")},
    {353, F(slipHostAddress), charType, ENV_RBS, CL("*"), MD("CS"), ruleStringLength, 1, 15, transformNone, GEN, DT("")},
    {354, F(slipInterface), charType, ENV_RBS, CL("*"), MD("CS"), ruleStringLength, 1, 3, transformNone, GEN, DT("")},
    {355, F(slowIncr), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {356, F(subdir), zqInt32Type, ENV_ANY, CL("bshd"), MD("CU"), ruleToggle, 1, 2, transformNone, GEN, DN(2)},
    {357, F(sym_dest_name), charType, ENV_ANY, CL("*"), MD("CS"), ruleStringLength, 1, 8, transformFullSpace, GEN, DT("")},
    {361, F(tapePrompt), zqBoolType, ENV_ANY, CL("bgshpd"), MD("CU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {362, F(tcpBuffSize), zqUint32Type, ENV_ANY, CL("*"), MD("CS"), ruleTcpBufferSize, 1, 0, transformNone, GEN, DN(31744)},
    {363, F(tcpClientAddr), charType, ENV_ANY, CL("bgsd"), MD("CS"), ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    {364, F(tcpClientPortNum), zqInt32Type, ENV_ANY, CL("bgsd"), MD("CS"), ruleMinMax, 1000, 32767, transformNone, GEN, DN(1501)},
    {365, F(tcpDebug), zqBoolType, ENV_ANY, CL("*"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {366, F(tcpDelay), zqBoolType, ENV_WINNT | ENV_QP7000, CL("*"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {367, F(tcpPortNum), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 1000, 32767, transformNone, GEN, DN(1500)},
    {368, F(tcpServerAddr), charType, ENV_ANY, CL("*"), MD("CS"), ruleStringLength, 1, 64, transformNone, GEN, DT("")},
    {369, F(tcpWindowSize), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 1, 2048, transformTcpWindowSize, GEN, DN(32768)},
    {370, NOF, zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleFunction, 0, 0, transformTestFlag, optFlagCallBack, DX},
    {371, NOF, zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleFunction, 0, 0, transformTraceFlag, optFlagCallBack, DX},
    {372, F(time_format), zqInt32Type, ENV_ANY, CL("*"), MD("CU"), ruleFormat, 0, 0, transformTimeFormat, GEN, DN(0)},
    NOMODE(423, NOF, zqInt32Type, DX),
    NOMODE(424, NOF, zqInt32Type, DX),
    {373, F(TP_name), charType, ENV_ANY, CL("*"), MD("CS"), ruleStringLength, 0, 64, transformNoUpper, GEN, DT("")},
    {374, NOF, zqInt32Type, ENV_ANY, CL("*"), MD("CU"), ruleFunction, 0, 0, transformTraceFile, optFlagCallBack, DX},
    {375, NOF, zqInt32Type, ENV_ANY, CL("*"), MD("*"), ruleFunction, 0, 0, transformTraceFlag, optFlagCallBack, DX},
    {376, F(maxTraceLength), zqInt32Type, ENV_ANY, CL("*"), MD("CU"), ruleDefMinMax, 10, 10000, transformTraceFileLength, GEN, DN(0)},
    {377, F(maxTxnByteLimit), zqInt32Type, ENV_ANY, CL("*"), MD("CS"), ruleMinMax, 300, 2097152, transformKilobyteToByte, GEN, DN(2097152)},
    {381, F(useExtendedDataVerb), zqBoolType, ENV_LARGEBUFFERS, CL("*"), MD("CS"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {382, F(users), charPtrType, ENV_SVR4, CL("bgd"), MD("CS"), ruleFunction, 0, 0, transformNone, optUserGroupCallBack, DX},
    {383, F(bUseUNCNames), zqBoolType, ENV_ANY, CL("bgsd"), MD("CU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {391, F(msgMode), zqInt32Type, ENV_ANY, CL("bghd"), MD("CU"), ruleNotNull, 4, 0, transformQuietVerbose, GEN, DN(4)},
    {392, F(ViewerBufferSize), zqInt32Type, ENV_RBSGUI, CL("*"), MD("CSU"), ruleMinMax, 1, 1024, transformKilobyteToByte, GEN, DN(16384)},
    {393, F(fileSpaceList), DomainEntryPtrType, ENV_SVR4, CL("bghd"), MD("*"), ruleFunction, 0, 0, transformNone, optMountPointCallBack, DX},
    {395, F(machineName), charType, ENV_ANY, CL("bgshpd"), MD("CU"), ruleFunction, 0, 64, transformNone, optMachineNameCallBack, DX},
    {394, F(virutalRootUser), zqBoolType, ENV_SVR4, CL("bgpd"), MD("*"), ruleToggle, 1, 0, transformNone, GEN, DN(1)},
    NOMODE(425, NOF, zqInt32Type, DX),
    {399, F(kvelFixpack17), zqBoolType, ENV_PQW, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    {428, F(useUnicodeFileNames), zqBoolType, ENV_WINNT, CL("*"), MD("CSU"), ruleToggle, 1, 0, transformNone, GEN, DN(0)},
    // The one row without a keyword: nothing can name it.
    NOMODE(422, NOF, zqInt32Type, DX),
    {999, NOF, zqInt32Type, ENV_ANY, CL("*"), 0, ruleLast, 0, 0, transformLast, GEN, DX},
};

static_assert(sizeof(optionTable) / sizeof(optionTable[0]) == optOptTableEntries);

void* optFieldP(clientOptions* block, const optionTableEntry* row) {
  if (!block || !row || row->fieldOffset == optNoField) return nullptr;
  return reinterpret_cast<char*>(block) + row->fieldOffset;
}

const optionTableEntry* optFindTableRow(int id) {
  for (const auto& row : optionTable)
    if (row.id == id) return &row;
  return nullptr;
}

void optApplyRowDefaults(clientOptions* block, int clitype) {
  for (const auto& row : optionTable) {
    void* f = optFieldP(block, &row);
    if (!f) continue;
    if (row.defaultKind == defNumber) {
      fdutil::storeField(f, row.fieldSize, row.defaultNumber);
    } else if (row.defaultKind == defText && row.arraySize > 0) {
      char* t = static_cast<char*>(f);
      strncpy(t, row.defaultText, row.arraySize - 1);
      t[row.arraySize - 1] = '\0';
    }
  }
  // The space-management client runs unattended: it generates its password.
  block->passwordAccess = (clitype == ctCLSpaceMGT) ? 1 : 0;
}

const char* optTypeName(int type) {
  static const char* const names[] = {
      "zqInt8Type", "zqUint8Type", "zqInt16Type", "zqUint16Type",
      "zqInt32Type", "zqUint32Type", "zqBoolType", "charType", "uCharType",
      "charPtrType", "OptInclExclPtrType", "FSnameEntryPtrType",
      "DomainEntryPtrType", "OptDirExclPtrType", "enumType",
      "OptionErrorNodePtrType", "pmMgmtClassPtrType",
      "nwPasswordEntryPtrType"};
  if (type < 0 || type >= static_cast<int>(sizeof(names) / sizeof(names[0])))
    return "unknownType";
  return names[type];
}

const char* optRuleName(int rule) {
  static const char* const names[] = {
      "ruleNone", "ruleToggle", "ruleNotNull", "ruleStringLength",
      "ruleIsDigit", "ruleMinimum", "ruleMinMax", "ruleDefMinMax",
      "ruleQuotedStringLength", "ruleAlphaNumeric", "ruleAbsolutePath",
      "ruleFunction", "ruleDialMode", "ruleCommMethod", "ruleFormat",
      "ruleIpxAddress", "ruleIpxSocket", "ruleHostCommand",
      "ruleTcpBufferSize", "rulePasswordAccess", "ruleIncludeExclude",
      "ruleShortOptForm", "ruleQwsServerName", "ruleAllLocal",
      "ruleErrorLogName", "ruleOptFile", "ruleLast"};
  if (rule < 0 || rule >= static_cast<int>(sizeof(names) / sizeof(names[0])))
    return "unknownRule";
  return names[rule];
}

const char* optTransformName(int transform) {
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
  if (transform < 0 ||
      transform >= static_cast<int>(sizeof(names) / sizeof(names[0])))
    return "unknownTransform";
  return names[transform];
}
