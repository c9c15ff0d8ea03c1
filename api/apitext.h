// Texts into the fixed fields of the caller's records: cut to the field
// and always terminated, whatever the source holds.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

inline void apiCopyText(char* field, size_t size, std::string_view text) {
  if (size == 0) return;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  if (n) std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// A text that may be none (an empty field then).
inline void apiCopyText(char* field, size_t size, const char* text) {
  apiCopyText(field, size, text ? std::string_view(text, strnlen(text, size)) : std::string_view());
}
