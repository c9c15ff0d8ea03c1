// The process-wide object slots, made here until the program's own start-up
// code (which defines them) is part of the library.
void* gSoup[5];
