// The program's entry for the sample-disc tests that run it in-process.
#include "tests/support/sample_disc_launcher.h"

int SampleDiscProgramEntry(int argc, char** argv)
{
    return ProgramEntry(argc, argv);
}
