// The option sources of the interface library, its option string, the
// report of option errors into the error log, and the option reports.
#include "apiopts.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "anchor.h"
#include "apisetup.h"
#include "apitext.h"
#include "apitrace.h"
#include "clientoptions.h"
#include "nls.h"
#include "optfiles.h"
#include "optobject.h"
#include "optsharedtable.h"
#include "strutil.h"
#include "trace.h"

static const char trSrcFile[] = "apiopts.cpp";

namespace {

constexpr const char kMask[] = "********";
// FROMNODE and FROMOWNER take fewer characters than this.
constexpr size_t kFromMax = 64;

enum : unsigned {
  kMsgFileNotFound = 1035,
  kMsgLineError = 1036,
  kMsgBeforeStanza = 1037,
  kMsgUnknown = 1038,
  kMsgInclExcl = 1039,
  kMsgPattern = 1040,
  kMsgBadValue = 1041,
  kMsgNoValue = 1042,
  kMsgQuote = 1043,
  kMsgNoMemory = 1098,
  kMsgIeStatement = 1130,
  kMsgIeList = 1131,
  kMsgNoStanza = 1217,
  kMsgNoAddress = 1218,
  kMsgVirtualIsHost = 1219,
  kMsgFileSystem = 1251,
  kMsgSystemOptions = 263,
};

// The error codes of the option layer that the report tells apart.
enum { kRcFileSystem = 162, kRcIeList = 600, kRcIeStatement = 601, kRcBadValue = 148, kRcNoValue = 149 };

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The next token of an option string from pos: [begin, end), or begin ==
// end at the end of the text. Characters run to white space; a quote opens
// a stretch, white space included, that the same quote closes, which ends
// the token.
struct Token {
  size_t begin, end;
};
Token nextToken(std::string_view s, size_t pos) {
  while (pos < s.size() && isBlank(s[pos])) ++pos;
  Token t{pos, pos};
  char quote = 0;
  while (t.end < s.size()) {
    char c = s[t.end];
    if (!quote && isBlank(c)) break;
    ++t.end;
    if (quote) {
      if (c == quote) break;
    } else if (c == '"' || c == '\'') {
      quote = c;
    }
  }
  return t;
}

std::string upper(std::string_view s) {
  std::string u(s);
  StrUpper(u.data());
  return u;
}

// The keyword of a token: before its first '=', without its first character.
std::string keywordOf(std::string_view token) {
  std::string_view key = token.substr(0, token.find('='));
  return key.empty() ? std::string() : upper(key.substr(1));
}

bool isPasswordKeyword(const std::string& keyword) {
  static const int passwordId = optGetOptionId("PASSWORD");
  return !keyword.empty() && optGetOptionId(keyword.c_str()) == passwordId;
}

// A password keyword whose token holds no value: the next token is taken
// for the value wherever the string is shown, as an options file would
// have it.
bool valueFollows(std::string_view token) {
  size_t eq = token.find('=');
  return (eq == std::string_view::npos || eq + 1 == token.size()) && isPasswordKeyword(keywordOf(token));
}

int yesNo(const std::string& value, int32_t* field) {
  if (value == "yes" || value == "YES") {
    *field = 1;
    return 0;
  }
  if (value == "no" || value == "NO") {
    *field = 2;
    return 0;
  }
  return OPT_RC_INVALID;
}

int fromText(const std::string& value, char* field, size_t size) {
  if (value.empty() || value.size() >= kFromMax) return OPT_RC_INVALID;
  apiCopyText(field, size, value);
  return 0;
}

// One option of the string.
int applyOption(optionObject* obj, const std::string& keyword, const std::string& value) {
  clientOptions* o = optGetOptionP(obj);
  if (keyword == "FROMNODE") return fromText(value, o->fromNode, sizeof o->fromNode);
  if (keyword == "FROMOWNER") return fromText(value, o->fromOwner, sizeof o->fromOwner);
  if (keyword == "FASTQUERYBACKUP") return yesNo(value, &o->fastQueryBackup);
  if (keyword == "ALLOWWILDCARDCH") return yesNo(value, &o->allowWildcardCh);
  if (keyword == "E2AOBJNAME") return yesNo(value, &o->e2aObjName);
  return obj->validateOption(obj, value.c_str(), keyword.c_str(), 0, 1, SRC_APPL);
}

// An options-file line that sets the password shows its keyword alone.
void maskFileLine(optError* err) {
  if (std::strcmp(err->fileName, kOptionStringName) == 0) return;  // masked as it was recorded
  std::string keyword = upper(std::string_view(err->token, strnlen(err->token, sizeof err->token)));
  if (!isPasswordKeyword(keyword)) return;
  apiCopyText(err->line, sizeof err->line, keyword + " " + kMask);
}

// Processes one options file; an error is logged (with the file's name)
// and returned, 109 as 400 and, for the system file, 406 as 2230.
int processFile(optionObject* obj, int type, const char* name, optError* err) {
  char path[optPathSize] = "";
  if (name) {
    if (std::strlen(name) >= sizeof path) {
      apiCopyText(err->fileName, sizeof err->fileName, name);
      ApiReportOptionError(OPT_RC_FILE_NOT_FOUND, err);
      return OPT_RC_FILE_NOT_FOUND;
    }
    std::strcpy(path, name);
  }
  int rc = optProcessOptions(obj, type, path, SRC_FILE_LINE, err);
  if (rc == 0) return 0;
  if (rc == RC_BAD_ARG) rc = OPT_RC_INVALID;
  if (type == OPT_FILE_SYSTEM && rc == OPT_RC_FILE_NOT_FOUND) rc = ZQV_RC_SYSTEM_OPTIONS_ERROR;
  apiCopyText(err->fileName, sizeof err->fileName, path);
  ApiReportOptionError(static_cast<int16_t>(rc), err);
  return rc;
}

// What stands for a password value, from value (its offset in the token)
// to the token's end. The quote that ends the token stays, so that the
// masked string falls into the same tokens: one opened before the value is
// closed behind the mask; one opened in the value is kept around the mask
// where the next token follows at once.
std::string maskedValue(std::string_view s, Token t, size_t value) {
  // At most one quote before the value: a closed one would have ended the token.
  const size_t open = s.substr(t.begin, value).find_first_of("\"'");
  if (open != std::string_view::npos) {
    const char quote = s[t.begin + open];
    return t.end > t.begin + value && s[t.end - 1] == quote ? std::string(kMask) + quote : std::string(kMask);
  }
  if (t.end < s.size() && !isBlank(s[t.end])) return std::string(1, s[t.end - 1]) + kMask + s[t.end - 1];
  return kMask;
}

}  // namespace

std::string apiMaskOptionString(const char* optionString) {
  std::string_view s = optionString ? optionString : "";
  std::string out;
  size_t copied = 0;
  bool valueNext = false;
  for (Token t = nextToken(s, 0); t.begin < t.end; t = nextToken(s, t.end)) {
    std::string_view token = s.substr(t.begin, t.end - t.begin);
    size_t value;
    if (valueNext)
      value = 0;  // the token is the value
    else if (isPasswordKeyword(keywordOf(token)) && !valueFollows(token))
      value = token.find('=') + 1;
    else
      value = std::string_view::npos;
    valueNext = !valueNext && valueFollows(token);
    if (value == std::string_view::npos) continue;
    out.append(s.substr(copied, t.begin + value - copied));
    out += maskedValue(s, t, value);
    copied = t.end;
  }
  out.append(s.substr(copied));
  return out;
}

void apiFillOptionReport(ApiOptionReport* r, const clientOptions* o) {
  apiCopyText(r->dir, sizeof r->dir, o->zq_dir);
  apiCopyText(r->config, sizeof r->config, o->zq_config);
  apiCopyText(r->serverName, sizeof r->serverName, o->serverName);
  r->commMethod = static_cast<uint16_t>(o->commMethod);
  switch (o->commMethod) {
    case 1:
    case 12: apiCopyText(r->serverAddress, sizeof r->serverAddress, o->tcpServerAddr); break;
    case 6: apiCopyText(r->serverAddress, sizeof r->serverAddress, o->sym_dest_name); break;
    case 7:  // twenty hex digits without a terminator
      apiCopyText(r->serverAddress, sizeof r->serverAddress,
               std::string_view(o->ipxServerAddress, sizeof o->ipxServerAddress));
      break;
    case 8: apiCopyText(r->serverAddress, sizeof r->serverAddress, o->serverbiosName); break;
    case 9: apiCopyText(r->serverAddress, sizeof r->serverAddress, o->pipeName); break;
    case 11: apiCopyText(r->serverAddress, sizeof r->serverAddress, o->servqueueName); break;
    default: break;
  }
  apiCopyText(r->nodeName, sizeof r->nodeName, o->machineName);
  r->compression = static_cast<uint32_t>(o->compression);
  r->compressAlways = static_cast<uint32_t>(o->compressal);
  r->passwordGenerated = o->passwordAccess != 0 ? 1 : 0;
}

extern "C" {

int ParseOptString(optionObject* obj, const char* optionString, optError* err) {
  if (!obj || !err) return ZQV_RC_INVALID_PARM;
  std::string_view s = optionString ? optionString : "";
  bool valueNext = false;
  for (Token t = nextToken(s, 0); t.begin < t.end; t = nextToken(s, t.end)) {
    std::string_view token = s.substr(t.begin, t.end - t.begin);
    // A password's value written apart is never recorded as a keyword.
    const bool secret = valueNext;
    valueNext = !valueNext && valueFollows(token);
    std::string value;
    size_t eq = token.find('=');
    if (eq != std::string_view::npos) {
      std::string rest(token.substr(eq + 1));
      value.resize(rest.size() + 1);
      const char* cursor = rest.c_str();
      int rc = GetQuotedToken(&cursor, value.data(), value.size());
      if (rc != 0) return rc;
      value.resize(std::strlen(value.c_str()));
    }
    std::string keyword = keywordOf(token);
    if (applyOption(obj, keyword, value) != 0) {
      err->lineNumber = 1;
      apiCopyText(err->line, sizeof err->line, apiMaskOptionString(optionString));
      apiCopyText(err->token, sizeof err->token, secret ? std::string_view(kMask) : std::string_view(keyword));
      return OPT_RC_INVALID;
    }
  }
  return 0;
}

void ApiReportOptionError(int16_t rc, optError* err) {
  if (!err) return;
  maskFileLine(err);
  switch (rc) {
    case OPT_RC_FILE_NOT_FOUND: nlprintf(kMsgFileNotFound, err->fileName); break;
    case ZQV_RC_SYSTEM_OPTIONS_ERROR:
      nlprintf(kMsgFileNotFound, err->fileName);
      nlprintf(kMsgSystemOptions);
      break;
    case OPT_RC_NO_STANZA: nlprintf(kMsgNoStanza); break;
    case OPT_RC_NO_TCPSERVERADDR: nlprintf(kMsgNoAddress); break;
    case RC_NO_MEMORY: nlprintf(kMsgNoMemory); break;
    case kRcIeList: nlprintf(kMsgIeList); break;
    case kRcIeStatement: nlprintf(kMsgIeStatement); break;
    case kRcFileSystem: nlprintf(kMsgFileSystem); break;
    default: {
      nlprintf(kMsgLineError, err->token, err->fileName, static_cast<int>(err->lineNumber), err->line);
      unsigned detail = 0;
      switch (rc) {
        case kRcBadValue: detail = kMsgBadValue; break;
        case kRcNoValue: detail = kMsgNoValue; break;
        case OPT_RC_INVALID: detail = kMsgUnknown; break;
        case OPT_RC_BAD_QUOTES: detail = kMsgQuote; break;
        case OPT_RC_VIRTUAL_IS_HOST: detail = kMsgVirtualIsHost; break;
        case OPT_RC_BEFORE_STANZA: detail = kMsgBeforeStanza; break;
        case OPT_RC_INCLEXCL_411: detail = kMsgInclExcl; break;
        case OPT_RC_INCLEXCL_412: detail = kMsgPattern; break;
        default: break;
      }
      if (detail) nlprintf(detail);
      break;
    }
  }
  delete_optError(err);
}

int SetAPIConfigOptions(optionObject* obj, const char* configFile, const char* optionString) {
  optError* err = new_optError();
  if (!err) return RC_NO_MEMORY;
  int rc = processFile(obj, OPT_FILE_USER, nullptr, err);
  if (rc != 0) return rc;
  if (configFile && configFile[0]) {
    if ((err = new_optError()) == nullptr) return RC_NO_MEMORY;
    if ((rc = processFile(obj, OPT_FILE_UPDATE, configFile, err)) != 0) return rc;
  }
  if (optionString && optionString[0]) {
    if ((err = new_optError()) == nullptr) return RC_NO_MEMORY;
    rc = ParseOptString(obj, optionString, err);
    if (rc != 0) {
      apiCopyText(err->fileName, sizeof err->fileName, kOptionStringName);
      ApiReportOptionError(static_cast<int16_t>(rc), err);
      return rc;
    }
    delete_optError(err);
  }
  if ((err = new_optError()) == nullptr) return RC_NO_MEMORY;
  rc = processFile(obj, OPT_FILE_SYSTEM, nullptr, err);
  if (rc != 0) return rc;
  delete_optError(err);
  return 0;
}

int16_t zqvQuerySessOptions(uint32_t handle, ApiOptionReport* report) {
  static const char kName[] = "zqvQuerySessOptions";
  TRACE(TR_API, "zqvQuerySessoptions: function started\n");
  ApiAnchor* a = nullptr;
  int rc = anFindAnchor(handle, &a);
  if (rc == 0) rc = anRunStateMachine(a, API_EV_QUERYSESSOPTIONS);
  if (rc != 0) return apiExit(kName, rc);
  if (!report || !a->info->options) return apiExit(kName, ZQV_RC_INVALID_PARM);
  apiFillOptionReport(report, optGetOptionP(a->info->options));
  return apiExit(kName, anFinishStateMachine(a));
}

int16_t zqvQueryCliOptions(ApiOptionReport* report) {
  static const char kName[] = "zqvQueryCliOptions";
  if (API_ENTRY("zqvQueryCliOptions ENTRY: report=%p\n", static_cast<void*>(report)) != 0)
    return apiExit(kName, RC_NO_MEMORY);
  if (globalAnchor) return apiExit(kName, ZQV_RC_BAD_CALL_SEQUENCE);
  if (!report) return apiExit(kName, ZQV_RC_INVALID_PARM);
  if (!globalSetup) {
    int rc = ApiSetUp(0, nullptr, nullptr, nullptr);
    if (rc != 0) return apiExit(kName, rc);
  }
  apiFillOptionReport(report, optGetOptionP(optionObjectP));
  uint32_t none = 0;
  ApiCleanUp(&none, 0);
  return apiExit(kName, 0);
}

}
