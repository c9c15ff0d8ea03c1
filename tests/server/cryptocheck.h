// The stand-in's DES comes from OpenSSL's libcrypto, so that the client's own
// cipher always meets an independent one.
#pragma once

namespace zqs {

// Enciphers the classic single-DES example block and compares it with the
// published result; false means the library cannot be trusted.
bool desSelfCheck();

}  // namespace zqs
