// Main of every test program: maps the console memory (which may re-execute
// the program once with address randomisation off), then runs the tests.
#include "platform/host/host_memory.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    host::MemoryInit(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
