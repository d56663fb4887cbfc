#include "core/base/trace.h"

#include <cstdio>
#include <cstdlib>

void appTrace(s32, const char*, ...) {}

static void DefaultHalt(const char* FailedExpression)
{
    std::fprintf(stderr, "fatal check failed: %s\n", FailedExpression);
    std::abort();
}

FHaltHook GHaltHook = DefaultHalt;

void appFailedCheck(const char* FailedExpression)
{
    appTrace(6, "%s", FailedExpression);
    GHaltHook(FailedExpression);
    std::abort();
}
