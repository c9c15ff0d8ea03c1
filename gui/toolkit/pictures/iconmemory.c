/* The built-in copy of the icon library, generated at build time from the
   pictures in this folder, and its size. */
#include <stddef.h>

#include "icon_memory_datei.c"

const size_t icon_memory_datei_size = sizeof icon_memory_datei;
