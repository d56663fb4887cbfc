// The programs' main: HALVORN_PSP_M and HALVORN_PSP are this file, the
// program entry and the libraries, and differ only by their build variant.
#include "programs/program_entry.h"

#include "platform/host/kernel/psp_kernel.h"

int main(int argc, char** argv)
{
    // The program's own end: the desk's threads stop before the exit
    // handlers run.
    host::EndProgram(ProgramEntry(argc, argv));
}
