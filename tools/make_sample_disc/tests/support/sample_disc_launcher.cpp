// The program's launcher, compiled once for the sample-disc tests that run
// its entry in-process; its main is SampleDiscProgramEntry.
#include "tools/make_sample_disc/tests/support/sample_disc_launcher.h"

#define main SampleDiscProgramEntry
#include "platform/psp/launcher_main.cpp"
#undef main
