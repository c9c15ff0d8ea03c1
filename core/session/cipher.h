// The cipher object: DES in cipher-block-chaining mode for the session
// layer, the password file and the programming interface, with keys
// derived from a text and random keys.
#pragma once

#include <cstdint>

#include "zqtypes.h"

struct CryptObj;
struct psSessionHooks_t;

typedef int (*desCipherData_t)(CryptObj* obj, int encipher, const unsigned char* key,
                               const unsigned char* iv, unsigned char* buffer, int length);
typedef int (*desUtEncKey_t)(CryptObj* obj, const unsigned char* text, int length,
                             unsigned char* key);
typedef void (*desUtRandKey_t)(CryptObj* obj, unsigned char* key);

// Callers reach the three routines through the slots only.
struct CryptObj {
  desCipherData_t desCipherData;
  desUtEncKey_t desUtEncKey;
  desUtRandKey_t desUtRandKey;

  // Round keys for lastKey, as eight 6-bit groups per round, enciphering
  // order; deciphering walks them backwards.
  unsigned char roundKeys[16][8];
  unsigned char lastKey[8];
  int haveKey;
};

extern "C" {

CryptObj* new_CryptObj(void);
void delete_CryptObj(CryptObj* obj);

// The two fixed values of the cipher layer; both must be the server's.
// They are build settings (ZQ_DES_KDK and ZQ_DES_IV in core/session/CMakeLists.txt).
extern const unsigned char desKeyDerivationKey[8];
extern const unsigned char desInitVector[8];

// Fills the cipher slots of the platform layer's session hooks, through
// which the stored password file enciphers its records.
void desFillPlatformHooks(psSessionHooks_t* hooks);

}
