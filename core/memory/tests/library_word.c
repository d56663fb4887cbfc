/* A shared library's own static word, for the restart check's test: a value
   in a library's data that looks like an engine-heap address is reported,
   not halted on. */
void* GLibraryWord = 0;
