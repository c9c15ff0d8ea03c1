// Bytes from the system's cryptographically strong random source, for
// session keys, challenges and generated passwords.
#pragma once

#include <cstddef>

extern "C" {

// Fills length bytes. Without a strong source the process stops: a
// predictable key or password would be worse than no session at all.
void sessRandomBytes(unsigned char* buffer, size_t length);

}
