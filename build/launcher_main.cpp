// The programs' main: HALVORN_PSP_M and HALVORN_PSP are this file, the
// program entry and the libraries, and differ only by their build variant.
#include "build/program_entry.h"

int main(int argc, char** argv)
{
    return ProgramEntry(argc, argv);
}
