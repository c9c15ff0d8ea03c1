/* The library maker runs before there is a built-in copy: it reads and
   writes the library file only. */
#include <stddef.h>

char icon_memory_datei[] = {0};
const size_t icon_memory_datei_size = sizeof icon_memory_datei;
