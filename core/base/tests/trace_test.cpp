#include "core/base/trace.h"

#include "core/tests/support/fatal_check.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A fatal error halts with its formatted message; the halt's context names
// the operations in progress, innermost first, and forgets each with its scope.
TEST(TraceTest, FatalErrorsCarryTheirMessageAndTheOperationsInProgress)
{
    ScopedThrowingHalt Halt;
    try
    {
        appFatalError("the package %s cannot be loaded: %s", "Core", "its file Core.u is missing");
        ADD_FAILURE() << "no halt";
    }
    catch (const FFatalCheckFailed& Failed)
    {
        EXPECT_STREQ(Failed.what(), "the package Core cannot be loaded: its file Core.u is missing");
    }

    char Text[256];
    FFailureContext::Describe(Text, sizeof(Text));
    EXPECT_STREQ(Text, "");
    {
        FFailureContext Outer("loading the map", "LvS00A1_Menu.vnt");
        {
            FFailureContext Inner("reading the package", "disc0:/System/Engine.u");
            FFailureContext::Describe(Text, sizeof(Text));
            EXPECT_STREQ(Text, "  while reading the package disc0:/System/Engine.u\n"
                               "  while loading the map LvS00A1_Menu.vnt\n");
            // A short buffer keeps what fits, terminated.
            char Short[16];
            FFailureContext::Describe(Short, sizeof(Short));
            EXPECT_STREQ(Short, "  while reading");
        }
        FFailureContext::Describe(Text, sizeof(Text));
        EXPECT_STREQ(Text, "  while loading the map LvS00A1_Menu.vnt\n");
    }
    FFailureContext::Describe(Text, sizeof(Text));
    EXPECT_STREQ(Text, "");
    EXPECT_THROW(check(1 == 2), FFatalCheckFailed);
}
} // namespace
