// The AdmCmd verb and the receipt of AdmCmdResp.
#include "admverbs.h"

#include <cstring>
#include <string>

#include "admmask.h"
#include "cipher.h"
#include "session.h"
#include "trace.h"
#include "verbio.h"
#include "verbstring.h"
#include "zqtypes.h"

// Sends one administrator command as a verb and receives the verbs that answer it. The command is
// built in the session's verb buffer, converted to the server's code set and, once the session is
// authenticated, enciphered before it goes out. An answer lands in the caller's buffer and is
// handed back as a pointer into it, so its bytes last only until that buffer is filled again.
static const char trSrcFile[] = "admverbs.cpp";

namespace {

enum AdmCmdField : uint32_t { kText = 4, kCommit = 8, kConfirm = 9 };
constexpr size_t kTracePiece = 80;

// The command as the trace shows it, in pieces of 80 characters, its
// passwords masked.
void traceCommand(const char* command) {
  std::string shown = admMaskCommand(command);
  // The test for 0 gives an empty command one line too. A text of 170 characters prints as pieces
  // of 80, 80 and 10.
  for (size_t at = 0; at < shown.size() || at == 0; at += kTracePiece) {
    std::string piece = shown.substr(at, kTracePiece);
    trPrintf(trSrcFile, __LINE__, at == 0 ? "cuAdmCmd:  %s\n" : "        +  %s\n", piece.c_str());
    if (shown.empty()) break;
  }
}

// The command's bytes enciphered in place under the session key.
int encipher(Sess_o* s, unsigned char* text, int length) {
  CryptObj* c = new_CryptObj();
  if (!c) return RC_NO_MEMORY;
  int rc = c->desCipherData(c, 1, s->sessGetSessKey(s), desInitVector, text, length);
  // The cipher object serves this one call and is freed whether or not the enciphering succeeded.
  delete_CryptObj(c);
  return rc;
}

}  // namespace

extern "C" {

int cuAdmCmd(Sess_o* s, const char* command, uint8_t commitFlag, uint8_t confirmFlag) {
  size_t n = std::strlen(command);
  if (Trace[TR_VERBINFO])
    trPrintf(trSrcFile, __LINE__, "cuAdmCmd: commit %s, confirmation %s\n", commitFlag ? "TRUE" : "FALSE",
             confirmFlag ? "REQUESTED" : "NONE");
  if (Trace[TR_VERBADMIN]) traceCommand(command);
  // Tested before the verb is begun, so a command that is too long leaves the verb buffer
  // untouched.
  if (n > ADMCMD_TEXT_MAX) return RC_VERB_TOO_LONG;
  verbBuilder_t b;
  cuBeginVerb(&b, s->sessGetBufferP(s), s->scb->verbBufferSize, VB_AdmCmd, ADMCMD_FIXED_LEN);
  if (b.rc == 0) {
    b.buf[kCommit] = commitFlag;
    b.buf[kConfirm] = confirmFlag;
  }
  unsigned char* text = cuReserveField(&b, kText, static_cast<uint32_t>(n));
  if (text) {
    std::memcpy(text, command, n);
    // Conversion has to come before enciphering, since enciphered bytes can no longer be
    // translated. Both work in place on the n bytes reserved.
    Cvt2ServerCS(s->sessGetUint8(s, sfServerCodeSet), text, static_cast<int>(n));
    if (s->sessGetUint8(s, sfAuthenticated) == 1) {
      int rc = encipher(s, text, static_cast<int>(n));
      if (rc != 0) return rc;
    }
  }
  int rc = cuSendBuilt(s, &b);
  if (rc != 0) trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20705, rc);
  return rc;
}

int cuGetAdmCmdResp(Sess_o* s, unsigned char* buffer, uint32_t capacity, const unsigned char** bytes,
                    uint32_t* length) {
  *bytes = nullptr;
  *length = 0;
  uint32_t code = 0;
  int rc = cuReceive(s, buffer, capacity, &code);
  if (rc != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20707, rc);
    return rc;
  }
  verbHeader_t hdr{};
  // The verb code is compared first, so the header is taken apart only for the expected verb.
  if (code != VB_AdmCmdResp || cuVerbInfo(buffer, &hdr) != 0) {
    trNlsLogPrintf(trSrcFile, __LINE__, TR_SESSION, 20708, static_cast<int>(code));
    trLogVerb(trSrcFile, __LINE__, TR_SESSION, buffer);
    return RC_PROTOCOL_ERROR;
  }
  *bytes = buffer + hdr.headerLen;
  *length = hdr.length - hdr.headerLen;
  return 0;
}

}
