// The program's launcher, compiled once for the sample-disc tests that run
// its entry in-process; its main is SampleDiscProgramEntry.
#include "tests/support/sample_disc_launcher.h"

#define main SampleDiscProgramEntry
#include "platform/psp/launcher/launcher_main.cpp"
#undef main
