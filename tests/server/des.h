// The stand-in's DES, from OpenSSL's libcrypto, so that the client's own
// cipher always meets an independent one. CBC as the protocol uses it: a
// final partial block is masked with the encipherment of the last complete
// ciphertext block (or of the vector when there is none), the same in both
// directions.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zqs {

using DesBlock = std::array<std::uint8_t, 8>;

// The two fixed values both sides share, from the build settings.
const DesBlock& desKeyDerivationKey();
const DesBlock& desVector();

// Enciphers or deciphers data in place under key with the fixed vector.
void desCbc(bool encipher, const DesBlock& key, std::span<std::uint8_t> data);

// The key of a text: the last block of the zero-padded text enciphered
// under the key-derivation key. text must not be empty.
DesBlock desKeyFromText(std::span<const std::uint8_t> text);

// Enciphers the classic single-DES example block and compares it with the
// published result; false means the library cannot be trusted.
bool desSelfCheck();

// Overwrites a secret so that the compiler cannot leave it out.
void desForget(std::span<std::uint8_t> secret);

}  // namespace zqs
