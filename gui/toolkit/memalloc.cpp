// Zero-filling, non-throwing allocation of the toolkit, and the small
// allocation library beside it.

#include "memalloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Process-wide settings. Only the single ceiling is ever consulted; the
// counters are reported but never advanced.
int single_max_bytes = 0;
int total_max_bytes = 0;
int used_bytes = 0;
int used_counter = 0;
int serial_number_counter = 0;

// The limit itself is still allowed: with a ceiling of 100, 100 bytes pass and 101 are refused.
// The sign test comes first, so a negative setting never reaches the cast, where it would turn
// into a huge limit.
bool overCeiling(std::size_t n) {
  return single_max_bytes > 0 && n > static_cast<std::size_t>(single_max_bytes);
}

// The C++ heap's non-throwing form, so that plain delete pairs with it.
void* cxxRaw(std::size_t n) { return ::operator new(n, std::nothrow); }
// Kept apart from the single-object form because storage from new[] has to be released by
// delete[].
void* cxxRawArray(std::size_t n) { return ::operator new[](n, std::nothrow); }
void* cRaw(std::size_t n) { return std::malloc(n); }

// Both promises in one place: null instead of an exception, zero bytes.
void* zeroed(std::size_t n, void* (*raw)(std::size_t), const char* ceilingText) {
  // A null ceilingText switches off the ceiling test as well as the message; MemAllocSimple relies
  // on this.
  if (ceilingText && overCeiling(n)) {
    std::fputs(ceilingText, stderr);
    return nullptr;
  }
  // A request for zero bytes still goes to the allocator, and its result is returned as it is;
  // only the clearing is skipped.
  void* p = raw(n);
  if (p && n) std::memset(p, 0, n);
  return p;
}

constexpr const char* kAllocCeiling = "MemAlloc: Allocation of maximum-size\n";
constexpr const char* kDisabled = "MemAlloc: memory-check disabled\n";

void* cxxZeroed(std::size_t n) { return zeroed(n, cxxRaw, kAllocCeiling); }
void* cxxZeroedArray(std::size_t n) { return zeroed(n, cxxRawArray, kAllocCeiling); }

// n must count the terminator, since nothing here adds one. A failed allocation passes through as
// null.
char* copyInto(char* to, const char* s, std::size_t n) {
  if (to) std::memcpy(to, s, n);
  return to;
}

}  // namespace

// Being noexcept makes the new-expression test the result for null before it runs the constructor.
// Without it, a failed allocation would be constructed on a null address.
void* MotifStorage::operator new(std::size_t size) noexcept { return cxxZeroed(size); }
void* MotifStorage::operator new[](std::size_t size) noexcept { return cxxZeroedArray(size); }
void* MotifStorage::operator new(std::size_t size, const char*, const char*, const char*) noexcept {
  return cxxZeroed(size);
}
void* MotifStorage::operator new[](std::size_t size, const char*, const char*, const char*) noexcept {
  return cxxZeroedArray(size);
}
// The :: is essential: inside the class an unqualified call would find this same operator and
// recurse without end.
void MotifStorage::operator delete(void* p) noexcept { ::operator delete(p); }
void MotifStorage::operator delete[](void* p) noexcept { ::operator delete[](p); }
void MotifStorage::operator delete(void* p, const char*, const char*, const char*) noexcept { ::operator delete(p); }
void MotifStorage::operator delete[](void* p, const char*, const char*, const char*) noexcept {
  ::operator delete[](p);
}

// Plain delete and delete[] release these through libstdc++'s operators.
void* operator new(std::size_t size, const char*, const char*, const char*) noexcept { return cxxZeroed(size); }
void* operator new[](std::size_t size, const char*, const char*, const char*) noexcept {
  return cxxZeroedArray(size);
}
// The language calls this form only when a constructor throws after the tagged new. An ordinary
// delete-expression uses the untagged operator.
void operator delete(void* p, const char*, const char*, const char*) noexcept { ::operator delete(p); }
void operator delete[](void* p, const char*, const char*, const char*) noexcept { ::operator delete[](p); }

void MemCheckForDelete(const void*, const char*) {}

void* MemAlloc(std::size_t size, int count, const char*, const char*, const char*) {
  // The product is checked: a wrapped size would hand out a short block.
  std::size_t n = 0;
  // count is tested for a negative value before the cast, because -1 would become the largest
  // size_t. A size of 8 and a count of 3 give n = 24; a count of 0 gives n = 0 and goes on to the
  // allocator.
  if (count < 0 || __builtin_mul_overflow(size, static_cast<std::size_t>(count), &n)) return nullptr;
  return zeroed(n, cRaw, kAllocCeiling);
}

void MemFree(void* p, const char*) { std::free(p); }

void MemFreeZero(void** pp, const char* label) {
  if (!pp) return;
  // A null *pp is harmless, as free ignores null, so a second call on the same pointer does
  // nothing.
  MemFree(*pp, label);
  *pp = nullptr;
}

// The ceiling is tested against the whole new size, not the growth, and before realloc touches the
// block. Callers should keep the old pointer until they have seen a non-null result, or a refusal
// would leak the block.
void* MemRealloc(void* p, std::size_t size, const char*) {
  if (overCeiling(size)) {
    std::fputs("MemRealloc: allocation over maximum size\n", stderr);
    return nullptr;
  }
  return std::realloc(p, size);
}

char* MemStrdup(const char* s, const char* type, const char* comment) {
  if (!s) return nullptr;
  // One byte more for the terminator: "abc" asks for 4 bytes, and it is this sum that the ceiling
  // is compared with.
  std::size_t n = std::strlen(s) + 1;
  return copyInto(static_cast<char*>(MemAlloc(n, 1, "MemStrdup", type, comment)), s, n);
}

char* NewString(const char* s, const char* comment) {
  // A null s becomes a one-byte block holding just the terminator, which the caller still has to
  // free.
  return MemStrdup(s ? s : "", "char", comment);
}

// Passing no ceiling text lets this request through whatever MemSetSingleMaximum was given, and
// without a message.
void* MemAllocSimple(std::size_t size) { return zeroed(size, cRaw, nullptr); }

char* MemStringDuplicate(const char* s) {
  if (!s) return nullptr;
  std::size_t n = std::strlen(s) + 1;
  return copyInto(static_cast<char*>(MemAllocSimple(n)), s, n);
}

// Takes effect from the next request on, for the tagged and class operators as well as for
// MemAlloc and MemRealloc; blocks already handed out are not affected.
void MemSetSingleMaximum(int n) { single_max_bytes = n; }
void MemSetTotalMaximum(int n) { total_max_bytes = n; }

// Each pointer may be null when the caller does not want that figure.
void MemMemoryConsumption(int* bytes, int* blocks, int* serial) {
  if (bytes) *bytes = used_bytes;
  if (blocks) *blocks = used_counter;
  if (serial) *serial = serial_number_counter;
}

void MemPrintAll() { std::fputs("MemPrintAll: memory check disabled\n", stderr); }
void MemStatisticByProcedure(const char*) { std::fputs(kDisabled, stderr); }
void MemStatisticByName(const char*) { std::fputs(kDisabled, stderr); }
void MemStatisticBySelection(const char*, const char*, int, int, int, int) { std::fputs(kDisabled, stderr); }
// The arguments are ignored and -1 is returned after the notice, so the caller gets no usable
// watch-point number.
int MemWatchPointSet(void*, const char*, const char*, int, int, int, int) {
  std::fputs(kDisabled, stderr);
  return -1;
}
// There is no watch-point list while checking is disabled.
void MemWatchPointDelete(int) {}
int MemCheckIfInvalid(const void*) { return -1; }
int MemCheckIfInvalidOffset(const void*, unsigned long) { return -1; }
// The addresses are subtracted as integers because subtracting pointers into unrelated objects is
// undefined. From 0x1000 to 0x1010 the offset is 16; if to lies below from, the unsigned
// difference wraps around.
int MemCheckIfInvalidAddress(const void* from, const void* to) {
  auto a = reinterpret_cast<unsigned long>(from), b = reinterpret_cast<unsigned long>(to);
  return MemCheckIfInvalidOffset(from, b - a);
}
void* MemGetMemoryForAddress(const void*) { return nullptr; }
// None of the output arguments is written, so callers must not read them after the 0 result.
int MemGetMemoryInformation(const void*, int*, int*, int*, char*, char*, char*, int*) { return 0; }
int MemPrintInformation(const void*) { return 0; }
void MemEntireTest() {}
void time_to_time_memory_check() {}
