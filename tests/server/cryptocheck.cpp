/*
 * Enciphers one known block with libcrypto's single DES in ECB mode and compares all eight output
 * bytes, so a fault in the key schedule or the block step gives false.
 */
#include "cryptocheck.h"

#include <openssl/des.h>

#include <cstring>

namespace zqs {

bool desSelfCheck() {
  // Key 0123456789ABCDEF enciphers "Now is t" to 3FA40E8A984D4815.
  DES_cblock key = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const_DES_cblock in = {'N', 'o', 'w', ' ', 'i', 's', ' ', 't'};
  const DES_cblock want = {0x3F, 0xA4, 0x0E, 0x8A, 0x98, 0x4D, 0x48, 0x15};
  DES_key_schedule ks;
  DES_set_key_unchecked(&key, &ks);
  DES_cblock out;
  DES_ecb_encrypt(&in, &out, &ks, DES_ENCRYPT);
  return std::memcmp(out, want, sizeof out) == 0;
}

}  // namespace zqs
