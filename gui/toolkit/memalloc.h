// Allocation for the widget toolkit and the graphical program. Two promises
// hold for every object and buffer made with these operators:
//   - the storage comes back filled with zero bytes, and
//   - a failed allocation makes the new-expression yield null: no
//     constructor runs and nothing is thrown.
//
// The promises are given class by class (MotifStorage, the empty base of
// every toolkit class) and by the tagged form below, so that libstdc++'s own
// global operators stay as they are for the rest of the program. Every
// toolkit field also has a member initialiser, and the toolkit's users are
// built with -fno-lifetime-dse, so that fields a constructor leaves alone
// read as the zero the storage holds.
//
// Tagged form: new ("where", "type", "comment") T(...) or T[n]. The three
// tags document the allocation site only; nothing stores or reads them.
// Objects and arrays made with the operators are released with plain delete
// and delete[]; the Mem* functions pair with MemFree.
#pragma once

#include <cstddef>
#include <new>

// Empty base of the toolkit's classes: its class-level operators are found
// before the global ones for every class derived from it.
struct MotifStorage {
  static void* operator new(std::size_t size) noexcept;
  static void* operator new[](std::size_t size) noexcept;
  static void* operator new(std::size_t size, const char* where, const char* type, const char* comment) noexcept;
  static void* operator new[](std::size_t size, const char* where, const char* type, const char* comment) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete[](void* p) noexcept;
  // Only reached when a constructor throws, which no toolkit constructor does.
  static void operator delete(void* p, const char*, const char*, const char*) noexcept;
  static void operator delete[](void* p, const char*, const char*, const char*) noexcept;
};

// The tagged form for what has no class of its own (pointer tables, text
// buffers). Storage comes from the C++ heap, so plain delete[] frees it.
void* operator new(std::size_t size, const char* where, const char* type, const char* comment) noexcept;
void* operator new[](std::size_t size, const char* where, const char* type, const char* comment) noexcept;
void operator delete(void* p, const char*, const char*, const char*) noexcept;
void operator delete[](void* p, const char*, const char*, const char*) noexcept;

// Called by owners right before they delete an owned member; does nothing.
void MemCheckForDelete(const void* p, const char* label);

// The allocation library, on the C heap.
// MemAlloc: size x count zero-filled bytes; null when the product overflows,
// count is negative, the single-allocation ceiling is exceeded (with a line
// on standard error) or the heap is exhausted. Free with MemFree.
void* MemAlloc(std::size_t size, int count, const char* where, const char* type, const char* comment);
void MemFree(void* p, const char* label);
// MemFree(*pp) and *pp = null; a null pp is ignored.
void MemFreeZero(void** pp, const char* label);
// realloc under the ceiling; added bytes are not zero-filled; on failure p
// stays valid.
void* MemRealloc(void* p, std::size_t size, const char* label);
// Copy of s (null for a null s or on failure).
char* MemStrdup(const char* s, const char* type, const char* comment);
// Copy of s; a null s gives an empty string; null on failure.
char* NewString(const char* s, const char* comment);
// Zero-filled malloc and copy without the ceiling.
void* MemAllocSimple(std::size_t size);
char* MemStringDuplicate(const char* s);

// Ceilings: 0 (or less) means none. Only the single ceiling is applied.
void MemSetSingleMaximum(int n);
void MemSetTotalMaximum(int n);
// Bytes, blocks and serial number in use: the counters are never advanced.
void MemMemoryConsumption(int* bytes, int* blocks, int* serial);

// Diagnostic entry points; memory checking is disabled in this system.
void MemPrintAll();
void MemStatisticByProcedure(const char*);
void MemStatisticByName(const char*);
void MemStatisticBySelection(const char*, const char*, int, int, int, int);
int MemWatchPointSet(void*, const char*, const char*, int, int, int, int);
void MemWatchPointDelete(int number);
int MemCheckIfInvalid(const void*);
int MemCheckIfInvalidOffset(const void*, unsigned long);
int MemCheckIfInvalidAddress(const void* from, const void* to);
void* MemGetMemoryForAddress(const void*);
int MemGetMemoryInformation(const void*, int*, int*, int*, char*, char*, char*, int*);
int MemPrintInformation(const void*);
void MemEntireTest();
void time_to_time_memory_check();
