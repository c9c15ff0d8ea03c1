// The interface library's readers of query answers.
//
// Input: one received verb; its first byte picks the reader (even:
// object answer to the backup reader, odd: to the archive reader; a
// multiple of 3: the file-space reader), the rest is the verb.
// Oracles: the result is 0, 122 or 136; on 0 the names and texts are
// terminated inside their fields and the information length is at most
// 255; nothing is read or written outside the buffers (the sanitizers).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "apiqresp.h"
#include "verbstring.h"
#include "zqvapi.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void objectAnswer(const unsigned char* v, uint32_t n, bool archive) {
  uint32_t fsID = 0;
  char hl[ZQV_FSNAME_SIZE], ll[ZQV_LLNAME_SIZE], descr[kApiDescrSize];
  std::vector<char> info(kApiObjInfoMax);
  ApiQueryObjInfo objInfo{0, info.data(), {0, 0}};
  ServerAttrib sAttr{};
  ApiQueryAttrib qAttr{};
  int rc = apiParseObjQryResp(v, n, CU_CS_ASCII, archive, &fsID, hl, ll, &objInfo, &sAttr, archive ? descr : nullptr,
                              &qAttr);
  check(rc == 0 || rc == ZQV_RC_BAD_OBJINFO_HEADER || rc == RC_PROTOCOL_ERROR);
  if (rc != 0) return;
  check(memchr(hl, 0, sizeof hl) && memchr(ll, 0, sizeof ll) && memchr(qAttr.owner, 0, sizeof qAttr.owner));
  check(!archive || memchr(descr, 0, sizeof descr));
  check(objInfo.objInfoLen <= kApiObjInfoMax);
}

void fsAnswer(const unsigned char* v, uint32_t n) {
  char name[ZQV_FSNAME_SIZE], type[kApiFsTypeSize];
  std::vector<unsigned char> info(kApiFsInfoRawMax);
  uint32_t id = 0, infoLen = 0;
  zqUint64_t occ{}, cap{};
  zqDate_t a{}, b{};
  int rc = apiParseFSQryResp(v, n, CU_CS_EBCDIC, name, &id, type, info.data(), &infoLen, &occ, &cap, &a, &b);
  check(rc == 0 || rc == RC_PROTOCOL_ERROR);
  if (rc == 0) check(memchr(name, 0, sizeof name) && memchr(type, 0, sizeof type) && infoLen <= kApiFsInfoRawMax);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The verb in a buffer of its own size, so that any read past it shows.
  std::vector<unsigned char> verb(data + 1, data + size);
  auto n = static_cast<uint32_t>(verb.size());
  if (data[0] % 3 == 0)
    fsAnswer(verb.data(), n);
  else
    objectAnswer(verb.data(), n, data[0] % 2 == 1);
  return 0;
}
